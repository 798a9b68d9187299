// The page in headless Chromium: every dump of the table chosen at once through its file
// input, each output offered as a download with the program's bytes under the name it is saved
// by, each problem told as the program tells it, the ZIP of them all, the preview drawn, the
// list managed, and nothing asked of another origin, no console error, no serious
// accessibility fault.
import assert from 'node:assert/strict';
import {createRequire} from 'node:module';
import {existsSync, readFileSync, readdirSync, mkdirSync, rmSync} from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {makeDumps, sha256} from './dumps.mjs';
import {launchChromium, nodeModules, serveSite} from './harness.mjs';

const {unzipSync} = createRequire(path.join(nodeModules, 'index.js'))('fflate');

const screenshots = process.env.DUMP2OBJ_SCREENSHOTS;

// The names a browser would change, and the stems of the outputs' names it saves.
const savedStems = {
  'quote\'s "mark".txt': 'quote\'s _mark__txt', 'a<b>c.txt': 'a_b_c_txt', 'q?.txt': 'q__txt',
  'new\nline.txt': 'new_line_txt', 'rtl\u202etxt.exe.txt': 'rtl_txt_exe_txt',
  ' lead.txt': '_lead_txt',
};

let dumps;
let server;
let browser;
let page;
const consoleErrors = [];
const offOrigin = [];
const pageRequests = [];  // the paths the main page and its workers asked for

// Each row of the list as the page shows it, with each link's first line and a digest of the
// bytes after it.
function readRows(where = page) {
  return where.evaluate(async () => {
    const digest = async (blob) => [...new Uint8Array(
        await crypto.subtle.digest('SHA-256', await blob.arrayBuffer()))]
        .map((byte) => byte.toString(16).padStart(2, '0')).join('');
    const rows = [];
    for (const row of document.querySelectorAll('#files li')) {
      const outputs = [];
      for (const link of row.querySelectorAll('a[download]')) {
        const blob = await (await fetch(link.href)).blob();
        const start = new Uint8Array(await blob.slice(0, 1 << 16).arrayBuffer());
        const lineEnd = start.indexOf(10) + 1;
        outputs.push({name: link.getAttribute('download'), text: link.textContent,
                      head: new TextDecoder().decode(start.subarray(0, lineEnd)),
                      restSha256: await digest(blob.slice(lineEnd))});
      }
      rows.push({
        name: row.querySelector('.name').textContent,
        state: row.dataset.state,
        problems: [...row.querySelectorAll('.problem')].map((p) => p.textContent),
        notes: [...row.querySelectorAll('.note')].map((p) => p.textContent),
        outputs,
      });
    }
    return rows;
  });
}

// The program's outputs of dump as the page offers them: by the names they are saved under,
// the OBJ's mtllib line naming its MTL so, every other byte the program's.
function offered(dump) {
  const stem = savedStems[dump.name];
  return dump.outputs.map(({name, head, restSha256}, i) => {
    const saved = stem ? stem + name.slice(name.lastIndexOf('.')) : name;
    const mtl = stem ? `${stem}.mtl` : dump.outputs[1].name;
    return {name: saved, text: saved, head: i === 0 ? `mtllib ${mtl}\n` : head, restSha256};
  });
}

// What action downloads from a page: count files, saved into folder (emptied first) by the
// names Chromium saves them under. Resolves to the names, sorted.
async function downloads(where, folder, count, action) {
  rmSync(folder, {recursive: true, force: true});
  mkdirSync(folder, {recursive: true});
  const session = await where.createCDPSession();
  try {
    let completed = 0;
    const allDone = new Promise((resolve) => session.on('Browser.downloadProgress', ({state}) => {
      if (state === 'completed' && ++completed === count) resolve();
    }));
    await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: folder,
                                                       eventsEnabled: true});
    await action();
    await allDone;
    return readdirSync(folder).sort();
  } finally {
    await session.detach();
  }
}

// The files that hold large files' outputs in where's origin's private file system, each as
// 'folder/file', sorted, once test(files) holds of them.
async function storedOutputs(where, test) {
  const list = () => where.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    const found = [];
    const outputs = await root.getDirectoryHandle('outputs', {create: true});
    for await (const [name, folder] of outputs.entries()) {
      for await (const file of folder.keys()) found.push(`${name}/${file}`);
    }
    return found.sort();
  });
  // Removed as the page goes on.
  for (const deadline = Date.now() + 10000; ; await new Promise((r) => setTimeout(r, 100))) {
    const files = await list();
    if (test(files) || Date.now() > deadline) return files;
  }
}

// The share of the image's pixels that differ far from its top left corner's colour (the
// background): the model's, as the grid is drawn faint beside them. Decoded in a blank page of
// its own.
async function drawnShare(png) {
  const blank = await browser.newPage();
  try {
    return await blank.evaluate(async (base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const image = await createImageBitmap(new Blob([bytes], {type: 'image/png'}));
      const canvas = new OffscreenCanvas(image.width, image.height);
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const {data} = context.getImageData(0, 0, image.width, image.height);
      let drawn = 0;
      for (let i = 0; i < data.length; i += 4) {
        const far = Math.abs(data[i] - data[0]) + Math.abs(data[i + 1] - data[1]) +
                    Math.abs(data[i + 2] - data[2]);
        if (far > 300) ++drawn;
      }
      return drawn / (image.width * image.height);
    }, Buffer.from(png).toString('base64'));
  } finally {
    await blank.close();
  }
}

before(async () => {
  dumps = makeDumps({withW1: true});
  server = await serveSite(process.env.DUMP2OBJ_SITE, {isolating: true});
  browser = await launchChromium();
  page = await browser.newPage();
  await page.setViewport({width: 1280, height: 960});
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(message.text());
  });
  page.on('pageerror', (error) => consoleErrors.push(String(error)));
  page.on('workercreated', (worker) => worker.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(`worker: ${message.text()}`);
  }));
  page.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(`${server.origin}/`) && !/^(blob|data):/.test(url)) offOrigin.push(url);
  });
  page.on('requestfailed', (request) => {
    consoleErrors.push(`request failed: ${request.url()} ${request.failure()?.errorText}`);
  });
  page.on('request', (request) => pageRequests.push(new URL(request.url()).pathname));
  await page.goto(`${server.origin}/`, {waitUntil: 'load'});
  await convertEveryDump(page);
});

// Chooses every dump at once in page, and waits for them all to be converted.
async function convertEveryDump(page) {
  const input = await page.$('input[type=file]');
  await input.uploadFile(...dumps.map((dump) => dump.file));
  await page.waitForFunction((count) => {
    const rows = document.querySelectorAll('#files li');
    return rows.length === count &&
           [...rows].every((row) => ['done', 'problem'].includes(row.dataset.state)) &&
           !document.getElementById('download-all').hidden;
  }, {timeout: 15 * 60 * 1000, polling: 500}, dumps.length);
}

// The converter's modules among the paths a page asked for, sorted: the workers that ask for
// them start in any order.
function modulesAskedFor(requests) {
  return [...new Set(requests.filter((file) => file.endsWith('.wasm')))].sort();
}

// The rows whose names or outputs are not the program's as the page offers them, in the order
// given.
function rowsDiffering(rows) {
  assert.deepEqual(rows.map((row) => row.name), dumps.map((dump) => dump.name));
  const differing = [];
  rows.forEach((row, i) => {
    const expected = offered(dumps[i]);
    if (JSON.stringify(row.outputs) !== JSON.stringify(expected)) {
      differing.push({name: row.name, page: row.outputs, program: expected});
    }
  });
  return differing;
}

after(async () => {
  await browser?.close();
  await server?.close();
});

describe('every dump chosen at once', () => {
  test('each row, in the order given, offers the program\'s outputs by the names it is saved by',
       async () => {
    assert.deepEqual(rowsDiffering(await readRows()), []);
  });

  // The small files convert on the builds without threads, W1 on those with.
  test('converted by the builds with vectors, W1 with threads too, the page isolated',
       async () => {
    assert.equal(await page.evaluate(() => crossOriginIsolated), true);
    assert.deepEqual(modulesAskedFor(pageRequests),
                     ['/dump2obj-simd-threads.wasm', '/dump2obj-simd.wasm']);
    assert.ok(pageRequests.includes('/dump2obj-simd-threads.worker.js'));
  });

  // The other builds, each in a browser context of its own, given every dump at once: as a
  // browser without WebAssembly's vectors, WebAssembly refuses every module the page
  // validates; as one without shared memory, the page is served by a host without the
  // isolating headers to a browser without service workers, which could add them.
  const otherBuilds = [
    {vectors: false, shared: true, modules: ['/dump2obj-threads.wasm', '/dump2obj.wasm']},
    {vectors: true, shared: false, modules: ['/dump2obj-simd.wasm']},
    {vectors: false, shared: false, modules: ['/dump2obj.wasm']},
  ];
  for (const {vectors, shared, modules} of otherBuilds) {
    test(`${vectors ? 'with' : 'without'} vectors and ${shared ? 'with' : 'without'} shared ` +
         `memory, the page gives the same bytes by ${modules.join(' and ')}`, async () => {
      const host = shared ? server : await serveSite(process.env.DUMP2OBJ_SITE);
      const context = await browser.createBrowserContext();
      const own = await context.newPage();
      const requests = [];
      own.on('request', (request) => requests.push(new URL(request.url()).pathname));
      try {
        await own.evaluateOnNewDocument((withVectors, withShared) => {
          if (!withVectors) WebAssembly.validate = () => false;
          if (!withShared) delete Navigator.prototype.serviceWorker;
        }, vectors, shared);
        await own.goto(`${host.origin}/`, {waitUntil: 'load'});
        assert.equal(await own.evaluate(() => crossOriginIsolated), shared);
        await convertEveryDump(own);
        assert.deepEqual(rowsDiffering(await readRows(own)), []);
        assert.deepEqual(modulesAskedFor(requests), modules);
      } finally {
        await context.close();
        if (!shared) await host.close();
      }
    });
  }

  test('each problem is told as the program tells it, and only those', async () => {
    const rows = await readRows(page);
    const told = rows.map((row) => ({name: row.name, problems: row.problems}));
    assert.deepEqual(told, dumps.map((dump) => ({name: dump.name, problems: dump.problems})));
    // The table holds faults on many lines; each is told with its NAME:LINE.
    const withLines = told.flatMap((row) => row.problems)
        .filter((problem) => /^[^:]+:\d+: expected a (count|number), found /.test(problem));
    assert.ok(withLines.length >= 15, withLines.join('\n'));
    assert.ok(told.find((row) => row.name === 'letter-for-number.txt').problems[0] ===
              'letter-for-number.txt:3: expected a number, found "x"');
    const states = Object.fromEntries(rows.map((row) => [row.name, row.state]));
    dumps.forEach((dump) => assert.equal(states[dump.name],
                                         dump.problems.length ? 'problem' : 'done', dump.name));
  });

  test('a row says when its file holds no model, or does not look like a dump', async () => {
    const notes = Object.fromEntries((await readRows()).map((row) => [row.name, row.notes]));
    const noModel = 'This file holds no model: its OBJ has no vertex.';
    const noDump = 'This file does not look like a dump: nothing in it was read as a model.';
    assert.deepEqual([notes['empty.txt'], notes['only-whitespace.txt'], notes['random-bytes.bin'],
                      notes['count-only.txt'], notes['chair.txt'], notes['letter-for-number.txt']],
                     [[noModel], [noModel], [noDump], [noDump], [], []]);
    assert.equal(await page.$('button[aria-label="Preview random-bytes.bin"]'), null);
  });

  test('the ZIP, saved, holds every output as its link gives it, the later of two with one name',
       async () => {
    const folder = path.join(process.env.DUMP2OBJ_SCRATCH, 'zip-download');
    assert.deepEqual(await downloads(page, folder, 1, () => page.click('#download-all')),
                     ['dump2obj-outputs.zip']);
    const zip = readFileSync(path.join(folder, 'dump2obj-outputs.zip'));
    const entries = Object.entries(unzipSync(zip)).map(([name, bytes]) => [name, sha256(bytes)]);
    rmSync(folder, {recursive: true});
    const links = await page.evaluate(async () => {
      const found = [];
      for (const link of document.querySelectorAll('#files a[download]')) {
        const bytes = await (await fetch(link.href)).arrayBuffer();
        const digest = await crypto.subtle.digest('SHA-256', bytes);
        found.push([link.getAttribute('download'), [...new Uint8Array(digest)]
            .map((byte) => byte.toString(16).padStart(2, '0')).join('')]);
      }
      return found;
    });
    const expected = new Map();
    for (const [name, digest] of links) {
      expected.delete(name);
      expected.set(name, digest);
    }
    assert.deepEqual(entries, [...expected]);
    // twice.txt and twice_txt both give twice_txt.obj: the ZIP has the second's.
    const second = dumps.find((dump) => dump.name === 'twice_txt').outputs[0];
    assert.deepEqual(entries.find(([name]) => name === 'twice_txt.obj'),
                     ['twice_txt.obj', second.sha256]);
  });

  test('outputs saved by clicking their links keep their link: each OBJ names an MTL beside it',
       async () => {
    const folder = path.join(process.env.DUMP2OBJ_SCRATCH, 'link-downloads');
    const names = Object.keys(savedStems);
    const files = await downloads(page, folder, 2 * names.length, async () => {
      for (const name of names) {
        const row = dumps.findIndex((dump) => dump.name === name) + 1;
        for (const link of await page.$$(`#files li:nth-child(${row}) a[download]`)) {
          await link.click();
        }
      }
    });
    assert.equal(files.length, 2 * names.length);
    for (const file of files.filter((each) => each.endsWith('.obj'))) {
      const firstLine = readFileSync(path.join(folder, file), 'utf8').split('\n')[0];
      const mtl = firstLine.slice('mtllib '.length);
      assert.ok(firstLine.startsWith('mtllib ') && files.includes(mtl), `${file}: ${firstLine}`);
      assert.equal(mtl, file.replace(/\.obj$/, '.mtl'));
    }
    rmSync(folder, {recursive: true});
  });
});

describe('the preview', () => {
  test('draws the first converted model, framed, on more than 1% of the canvas', async () => {
    await page.waitForFunction(() => document.getElementById('preview-name').textContent !==
                                     'Nothing converted yet.');
    assert.equal(await page.$eval('#preview-name', (p) => p.textContent), 'Showing chair.txt.');
    await new Promise((resolve) => setTimeout(resolve, 500));
    mkdirSync(screenshots, {recursive: true});
    const canvas = await page.$('#preview-canvas');
    const png = await canvas.screenshot({path: path.join(screenshots, 'preview.png')});
    const share = await drawnShare(png);
    assert.ok(share >= 0.01, `drawn on ${share * 100}% of the canvas`);
    await page.screenshot({path: path.join(screenshots, 'page.png')});
  });

  test('a model picked in the list replaces it, and the keyboard turns it', async () => {
    await page.click('button[aria-label="Preview signpost.txt"]');
    await page.waitForFunction(() => document.getElementById('preview-name').textContent ===
                                     'Showing signpost.txt.');
    await new Promise((resolve) => setTimeout(resolve, 300));
    const canvas = await page.$('#preview-canvas');
    const before = await canvas.screenshot();
    await canvas.focus();
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    await new Promise((resolve) => setTimeout(resolve, 300));
    const turned = await canvas.screenshot();
    assert.notEqual(sha256(before), sha256(turned));
    assert.ok(await drawnShare(turned) >= 0.01);
  });

  test('far-out coordinates, 1e308 and -1e307, are framed and told, with no console error',
       async () => {
    await page.click('button[aria-label="Preview far-out.txt"]');
    await page.waitForFunction(() => document.getElementById('preview-counts').textContent !== '' &&
        document.getElementById('preview-name').textContent === 'Showing far-out.txt.');
    assert.deepEqual(await page.$$eval('#preview-counts, #preview-note', (ps) => ps.map((p) =>
        p.textContent)), ['1 object, 3 vertices, 1 face.',
                          'The model is 1.10e+308 units across, shown scaled to fit.']);
    await new Promise((resolve) => setTimeout(resolve, 300));
    const png = await (await page.$('#preview-canvas')).screenshot(
        {path: path.join(screenshots, 'far-out.png')});
    assert.ok(await drawnShare(png) >= 0.01);
    assert.deepEqual(consoleErrors, []);
  });

  test('a model of two million vertices is drawn as points, the page never held up', async () => {
    // In a page of its own, in a browser context of its own so that it shares no renderer, and
    // so no heap, with the page of the other tests.
    const context = await browser.createBrowserContext();
    const own = await context.newPage();
    try {
      await own.setViewport({width: 1280, height: 960});
      await own.goto(`${server.origin}/`, {waitUntil: 'load'});
      // The longest wait of a timer that asks to run every 10 ms, from choosing W1 until its
      // model is drawn.
      await own.evaluate(() => {
        window.longestWait = 0;
        let last = performance.now();
        window.waitWatch = setInterval(() => {
          const now = performance.now();
          window.longestWait = Math.max(window.longestWait, now - last);
          last = now;
        }, 10);
      });
      await (await own.$('input[type=file]')).uploadFile(
          dumps.find((dump) => dump.name === 'w1.txt').file);
      await own.waitForFunction(() => document.getElementById('preview-counts').textContent !== '',
                                {timeout: 120000});
      const longestWait = await own.evaluate(() => {
        clearInterval(window.waitWatch);
        return window.longestWait;
      });
      assert.ok(longestWait < 1000, `the page waited ${longestWait} ms`);
      assert.equal(await own.$eval('#preview-note', (p) => p.textContent),
                   'A large model: drawn as points, one vertex in every 8.');
      const canvas = await own.$('#preview-canvas');
      const png = await canvas.screenshot({path: path.join(screenshots, 'large-model.png')});
      assert.ok(await drawnShare(png) >= 0.01);
    } finally {
      await context.close();
    }
  });
});

describe('Save beside the originals', () => {
  test('writes each dump\'s outputs beside it in the picked folder, and nothing else; asks ' +
       'before replacing a file and lists what it wrote', async () => {
    // Headless Chromium's folder picker cannot be driven: the page is handed a folder of the
    // origin's private file system in its place, a real folder handle all the same.
    const context = await browser.createBrowserContext();
    const own = await context.newPage();
    try {
      await own.evaluateOnNewDocument(() => {
        window.showDirectoryPicker = async () =>
            (await navigator.storage.getDirectory()).getDirectoryHandle('models');
      });
      await own.goto(`${server.origin}/`, {waitUntil: 'load'});
      const given = ['chair.txt', 'letter-for-number.txt'].map((name) => {
        const dump = dumps.find((d) => d.name === name);
        return {dump, text: readFileSync(dump.file, 'latin1')};
      });
      await own.evaluate(async (files) => {
        const root = await navigator.storage.getDirectory();
        const folder = await root.getDirectoryHandle('models', {create: true});
        const put = async (where, name, text) => {
          const writable = await (await where.getFileHandle(name, {create: true})).createWritable();
          await writable.write(Uint8Array.from(text, (c) => c.charCodeAt(0)));
          await writable.close();
        };
        for (const {name, text} of files) await put(folder, name, text);
        await put(folder, 'notes.md', 'not a dump\n');
        await put(folder, 'chair_txt.mtl', 'an older MTL\n');
        await put(await folder.getDirectoryHandle('inner', {create: true}), 'c.txt', 'C 0\n');
      }, given.map(({dump, text}) => ({name: dump.name, text})));
      const asked = [];
      own.on('dialog', (dialog) => {
        asked.push([dialog.type(), dialog.message()]);
        dialog.dismiss();
      });
      await own.click('#save-beside');
      // The totals are told once every output is written.
      await own.waitForFunction(() => document.getElementById('status').textContent ===
                                      '2 files converted, 1 with a problem.', {timeout: 120000});
      const listing = await own.evaluate(async () => {
        const digest = async (file) => [...new Uint8Array(
            await crypto.subtle.digest('SHA-256', await file.arrayBuffer()))]
            .map((byte) => byte.toString(16).padStart(2, '0')).join('');
        const list = async (folder, prefix) => {
          const found = [];
          for await (const handle of folder.values()) {
            const name = prefix + handle.name;
            if (handle.kind === 'directory') found.push(...await list(handle, `${name}/`));
            else found.push([name, await digest(await handle.getFile())]);
          }
          return found;
        };
        const root = await navigator.storage.getDirectory();
        return (await list(await root.getDirectoryHandle('models'), '')).sort();
      });
      const expected = new Map([['notes.md', sha256('not a dump\n')], ['inner/c.txt', sha256('C 0\n')]]);
      for (const {dump, text} of given) {
        expected.set(dump.name, sha256(Buffer.from(text, 'latin1')));
        for (const output of dump.outputs) expected.set(output.name, output.sha256);
      }
      // Asked once, and told no: the MTL that was there is kept.
      expected.set('chair_txt.mtl', sha256('an older MTL\n'));
      assert.deepEqual(listing, [...expected].sort());
      assert.deepEqual(asked, [['confirm', 'models already holds chair_txt.mtl. Replace it, and ' +
                                           'any other file there of an output\'s name?']]);
      const told = await own.$$eval('#written h2, #written li', (lines) => lines.map((line) =>
          line.textContent));
      assert.deepEqual([told[0], ...told.slice(1).sort()], [
        'Written in models', 'chair_txt.mtl was there already: kept.', 'chair_txt.obj',
        'letter-for-number_txt.mtl', 'letter-for-number_txt.obj']);
      const states = await own.$$eval('#files li', (rows) => rows.map((row) => [
        row.querySelector('.name').textContent, row.dataset.state]));
      assert.deepEqual(states, [['models/chair.txt', 'done'], ['models/chair_txt.mtl', 'skipped'],
                                ['models/inner', 'skipped'],
                                ['models/letter-for-number.txt', 'problem'],
                                ['models/notes.md', 'skipped']]);
    } finally {
      await context.close();
    }
  });
});

describe('a list a person can manage', () => {
  test('the example converts chair.txt; a conversion is cancelled, a row removed, the list ' +
       'cleared with its outputs\' memory, and leaving first asks while outputs are unsaved',
       async () => {
    const context = await browser.createBrowserContext();
    const own = await context.newPage();
    const asked = [];
    own.on('dialog', (dialog) => {
      asked.push(dialog.type());
      dialog.dismiss();  // stay
    });
    try {
      await own.goto(`${server.origin}/`, {waitUntil: 'load'});
      await own.click('#try-example');
      await own.waitForFunction(() =>
          document.querySelector('#files li')?.dataset.state === 'done');
      const chair = dumps.find((dump) => dump.name === 'chair.txt');
      assert.deepEqual((await readRows(own)).map(({name, outputs}) => ({name, outputs})),
                       [{name: 'chair.txt', outputs: offered(chair)}]);

      // W1 takes a second or more: cancelled at once, it ends without outputs.
      await (await own.$('input[type=file]')).uploadFile(
          dumps.find((dump) => dump.name === 'w1.txt').file);
      // What is done is offered while the rest converts.
      assert.equal(await own.$eval('#download-all', (button) => button.hidden), false);
      await own.click('button[aria-label="Cancel w1.txt"]');
      await own.waitForFunction(() => document.querySelectorAll('#files li')[1]?.dataset.state ===
                                      'cancelled');
      assert.equal(await own.$$eval('#files li:nth-child(2) a', (links) => links.length), 0);
      assert.equal(await own.$eval('#status', (p) => p.textContent),
                   '1 file converted, 0 with problems.');
      await own.click('button[aria-label="Remove w1.txt"]');
      assert.deepEqual(await own.$$eval('#files .name', (names) => names.map((n) => n.textContent)),
                       ['chair.txt']);
      // W1's outputs are kept in files while they are offered; a conversion cancelled leaves
      // none, nor does a row removed, and a page removes at its start those of a page gone,
      // and not those of a page open.
      assert.deepEqual(await storedOutputs(own, (files) => files.length === 0), []);
      await own.evaluate(async () => {
        const root = await navigator.storage.getDirectory();
        const outputs = await root.getDirectoryHandle('outputs', {create: true});
        const gone = await outputs.getDirectoryHandle('a-page-gone.1', {create: true});
        await gone.getFileHandle('part-0', {create: true});
      });
      await (await own.$('input[type=file]')).uploadFile(
          dumps.find((dump) => dump.name === 'w1.txt').file);
      await own.waitForFunction(() => document.querySelectorAll('#files li')[1]?.dataset.state ===
                                      'done', {timeout: 60000});
      const second = await context.newPage();
      await second.goto(`${server.origin}/`, {waitUntil: 'load'});
      const kept = await storedOutputs(second, (files) => !files.includes('a-page-gone.1/part-0'));
      assert.ok(!kept.includes('a-page-gone.1/part-0') && kept.length > 0, kept.join(' '));
      await second.close();
      await own.click('button[aria-label="Remove w1.txt"]');
      assert.deepEqual(await storedOutputs(own, (files) => files.length === 0), []);

      // The chair's outputs are not saved: leaving asks, and the page stays.
      await own.close({runBeforeUnload: true});
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.deepEqual(asked, ['beforeunload']);
      assert.equal(own.isClosed(), false);

      const href = await own.$eval('#files a[download]', (link) => link.href);
      await own.click('#clear-list');
      assert.equal(await own.$$eval('#files li', (rows) => rows.length), 0);
      assert.deepEqual(await own.$$eval('#download-all, #clear-list', (buttons) =>
          buttons.map((button) => button.hidden)), [true, true]);
      // The outputs' Blobs are let go.
      assert.equal(await own.evaluate((url) => fetch(url).then(() => 'fetched', () => 'gone'),
                                      href), 'gone');
      await own.close({runBeforeUnload: true});
      assert.deepEqual(asked, ['beforeunload']);
    } finally {
      await context.close();
    }
  });
});

describe('the page itself', () => {
  test('a problem shows in its row', async () => {
    const row = await page.evaluateHandle(() => [...document.querySelectorAll('#files li')]
        .find((li) => li.querySelector('.name').textContent === 'letter-for-number.txt'));
    await row.asElement().scrollIntoView();
    await row.asElement().screenshot({path: path.join(screenshots, 'problem.png')});
    assert.equal(await row.evaluate((li) => li.dataset.state), 'problem');
  });

  test('axe-core finds no serious or critical violation', async () => {
    await page.evaluate(readFileSync(path.join(nodeModules, 'axe-core', 'axe.min.js'), 'utf8'));
    const violations = await page.evaluate(async () => {
      const results = await window.axe.run(document);
      return results.violations.filter((v) => ['serious', 'critical'].includes(v.impact))
          .map((v) => `${v.id}: ${v.help} (${v.nodes.length}: ${v.nodes.slice(0, 3)
              .map((node) => node.html + node.failureSummary).join(' ')})`);
    });
    assert.deepEqual(violations, []);
  });

  test('the focus ring stands at least 3:1 against what surrounds it', async () => {
    const luminance = (rgb) => {
      const [r, g, b] = rgb.match(/[\d.]+/g).slice(0, 3).map((part) => {
        const c = Number(part) / 255;
        return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const contrast = (a, b) => {
      const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
      return (light + 0.05) / (dark + 0.05);
    };
    // From the page's start Tab walks its controls and the list's first rows; the canvas,
    // after the list, is focused once the keyboard is in use.
    await page.click('header p');
    const ring = () => page.evaluate(() => {
      const focused = document.activeElement;
      // The file input is shown through its label, which draws the ring.
      const ringed = focused.id === 'choose-files' ? focused.nextElementSibling : focused;
      const style = getComputedStyle(ringed);
      let around = ringed.parentElement;
      while (getComputedStyle(around).backgroundColor === 'rgba(0, 0, 0, 0)') {
        around = around.parentElement;
      }
      return {what: focused.id || focused.textContent, outline: style.outlineStyle,
              width: parseFloat(style.outlineWidth), colour: style.outlineColor,
              around: getComputedStyle(around).backgroundColor};
    });
    const rings = [];
    for (let i = 0; i < 16; ++i) {
      await page.keyboard.press('Tab');
      rings.push(await ring());
    }
    await page.focus('#preview-canvas');
    rings.push(await ring());
    for (const ring of rings) {
      assert.equal(ring.outline, 'solid', ring.what);
      assert.ok(ring.width >= 2, ring.what);
      assert.ok(contrast(ring.colour, ring.around) >= 3,
                `${ring.what}: ${ring.colour} on ${ring.around}`);
    }
    assert.ok(new Set(rings.map((ring) => ring.around)).size >= 2, JSON.stringify(rings));
  });

  test('the status line, a live region, tells the totals', async () => {
    const status = await page.$eval('#status', (p) => ({live: p.getAttribute('aria-live'),
                                                        text: p.textContent}));
    const problems = dumps.filter((dump) => dump.problems.length > 0).length;
    assert.deepEqual(status, {live: 'polite',
                              text: `${dumps.length} files converted, ${problems} with problems.`});
  });

  test('the service worker keeps the page for offline use', async () => {
    const cached = await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      const names = await caches.keys();
      const cache = await caches.open(names[0]);
      return (await cache.keys()).map((request) => new URL(request.url).pathname);
    });
    for (const file of ['/', '/index.html', '/dump2obj.wasm', '/vendor/three/three.core.js']) {
      assert.ok(cached.includes(file), file);
    }
    await page.setOfflineMode(true);
    try {
      await page.reload({waitUntil: 'load'});
      assert.equal(await page.$eval('h1', (h) => h.textContent.trim()), 'dump2obj');
    } finally {
      await page.setOfflineMode(false);
    }
  });

  test('served by a host without the isolating headers, it is isolated after one reload',
       async () => {
    const host = await serveSite(process.env.DUMP2OBJ_SITE);
    const context = await browser.createBrowserContext();
    const own = await context.newPage();
    let loads = 0;
    own.on('load', () => ++loads);
    try {
      await own.goto(`${host.origin}/`, {waitUntil: 'load'});
      await own.waitForFunction(() => crossOriginIsolated && document.readyState === 'complete',
                                {timeout: 60000});
      assert.equal(loads, 2);
      const chair = dumps.find((dump) => dump.name === 'chair.txt');
      await (await own.$('input[type=file]')).uploadFile(chair.file);
      await own.waitForFunction(() => document.querySelector('#files li')?.dataset.state === 'done');
      const [row] = await readRows(own);
      assert.deepEqual(row.outputs, offered(chair));
    } finally {
      await context.close();
      await host.close();
    }
  });

  test('nothing was asked of another origin, and no console error was told', () => {
    assert.deepEqual(offOrigin, []);
    assert.deepEqual(consoleErrors, []);
    // The server saw the page's own files, the converter among them.
    assert.ok(server.requests.includes('/dump2obj-simd.wasm'));
  });
});
