// The page: takes dumps dropped or chosen, lists each with its progress, its two outputs and
// its problems, lets each be cancelled, saved or removed, offers every output in one ZIP, writes
// them beside the originals where the browser lets it, and previews a converted model.
import {droppedFolderEntries, folderItems, pickedFolderEntries} from './folder.js';
import {holdStores, removeEveryStore, removeStore} from './output_store.js';
import {ConverterPool} from './pool.js';
import {Preview} from './preview.js';
import {pairAsSaved} from './saved_names.js';
import {zipOutputs} from './zip.js';

const list = document.getElementById('files');
const statusLine = document.getElementById('status');
const downloadAll = document.getElementById('download-all');
const clearList = document.getElementById('clear-list');
const chooser = document.getElementById('choose-files');
const saveBeside = document.getElementById('save-beside');
const tryExample = document.getElementById('try-example');
const dropZone = document.getElementById('drop-zone');
const written = document.getElementById('written');
const previewName = document.getElementById('preview-name');
const previewCounts = document.getElementById('preview-counts');
const previewNote = document.getElementById('preview-note');
const viewer = document.getElementById('viewer');

holdStores();
const pool = new ConverterPool(navigator.hardwareConcurrency || 4);
const rows = [];  // every item listed, in order
let preview = null;
let previewed = null;  // the row shown in the preview
let previewPicked = false;  // by the user; until then, the first converted row in the list
let pending = 0;       // files not yet converted
let zipUrl = null;

function formatSize(bytes) {
  const units = ['bytes', 'KB', 'MB', 'GB'];
  let value = bytes;
  let unit = 0;
  while (value >= 1000 && unit < units.length - 1) {
    value /= 1000;
    ++unit;
  }
  return unit === 0 ? `${bytes} bytes` : `${value.toFixed(1)} ${units[unit]}`;
}

function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

function button(text, label, onClick) {
  const made = element('button', null, text);
  made.type = 'button';
  made.setAttribute('aria-label', label);
  made.addEventListener('click', onClick);
  return made;
}

// A line of text and names, each name kept apart from the text's direction: parts alternate
// text, name, text...
function withNames(tag, className, ...parts) {
  const made = element(tag, className);
  parts.forEach((part, i) => made.append(i % 2 === 1 ? element('bdi', null, part) : part));
  return made;
}

// A row of the list for item ({path, file} or {path, skipped} or {path, problem}).
function addRow(item) {
  // unsaved: the names of its outputs not yet downloaded or written; store: the folder its
  // outputs' files are kept in, if any.
  const row = {item, outputs: [], urls: [], unsaved: new Set(), store: null, converting: null,
               li: element('li', 'file')};
  row.li.append(element('bdi', 'name', item.path));
  if (item.file) {
    row.li.append(element('span', 'size', formatSize(item.file.size)));
    row.progress = element('progress');
    row.progress.max = 1;
    row.progress.value = 0;
    row.progress.setAttribute('aria-label', `Converting ${item.path}`);
    row.cancel = button('Cancel', `Cancel ${item.path}`, () => row.converting.abort());
    row.li.append(row.progress, row.cancel);
    row.li.dataset.state = 'waiting';
  } else if (item.skipped) {
    row.li.append(element('span', 'skipped', `skipped: ${item.skipped}`));
    row.li.dataset.state = 'skipped';
  } else {
    row.li.append(element('p', 'problem', item.problem));
    row.li.dataset.state = 'problem';
  }
  row.li.append(button('Remove', `Remove ${item.path}`, () => removeRows([row])));
  list.append(row.li);
  rows.push(row);
  clearList.hidden = false;
  return row;
}

// The row's state is set last: it tells that the row is complete.
async function showResult(row, result) {
  const paired = result.outputs.length > 0 ? await pairAsSaved(result.outputs) : null;
  if (paired) {
    row.outputs = paired.outputs;
    const links = element('span', 'outputs');
    for (const {name, blob} of row.outputs) {
      const link = element('a', 'output', name);
      link.href = URL.createObjectURL(blob);
      link.download = name;
      link.addEventListener('click', () => row.unsaved.delete(name));
      row.urls.push(link.href);
      row.unsaved.add(name);
      links.append(link);
    }
    links.append(button('Download both', `Download both outputs of ${row.item.path}`, () => {
      for (const link of links.querySelectorAll('a')) link.click();
    }));
    row.model = result.holdsVertex;
    if (row.model) {
      links.append(button('Preview', `Preview ${row.item.path}`, () => {
        previewPicked = true;
        showInPreview(row);
      }));
    }
    row.li.append(links);
    if (paired.renamed) {
      row.li.append(withNames('p', 'note', 'Named ', row.outputs[0].name, ' and ',
                              row.outputs[1].name, ' as a browser saves them, the OBJ\'s ' +
                              'mtllib line to match.'));
    }
    if (!row.model) {
      row.li.append(element('p', 'note', result.clean ?
          'This file holds no model: its OBJ has no vertex.' :
          'This file does not look like a dump: nothing in it was read as a model.'));
    }
  }
  for (const problem of result.problems) row.li.append(element('p', 'problem', problem));
  if (result.outOfMemory) {
    row.li.append(element('p', 'problem',
        'The file is too large for the memory this browser gives a page. The dump2obj ' +
        'program converts it on the computer itself.'));
  }
  row.li.dataset.state = result.clean ? 'done' : 'problem';
  downloadAll.hidden = !rows.some((each) => each.outputs.length > 0);
}

function tellStatus() {
  const files = rows.filter((row) => row.item.file && row.li.dataset.state !== 'cancelled');
  const done = files.length - pending;
  const problems = rows.filter((row) => row.li.dataset.state === 'problem').length;
  const told = problems === 1 ? '1 with a problem' : `${problems} with problems`;
  statusLine.textContent = pending > 0 ?
      `Converting: ${done} of ${files.length} files done, ${told}.` :
      `${files.length} ${files.length === 1 ? 'file' : 'files'} converted, ${told}.`;
}

// A save beside the originals: its folder, whether files there may be replaced (asked at the
// first the outputs would replace), and what it wrote and kept.
function newSave(folder) {
  return {folder, replace: null, names: new Set(), written: [], kept: [], rowsLeft: 0};
}

function mayReplace(save, name) {
  save.replace ??= window.confirm(`${save.folder.name} already holds ${name}. Replace it, and ` +
                                  'any other file there of an output\'s name?');
  return save.replace;
}

async function exists(folder, name) {
  try {
    await folder.getFileHandle(name);
    return true;
  } catch {
    return false;
  }
}

// Writes a row's outputs beside its input in the folder the user picked.
async function saveOutputs(row, save) {
  for (const {name, blob} of row.outputs) {
    // An output of this save written before, as twice.txt's by twice_txt's, is replaced as the
    // program replaces it.
    if (!save.names.has(name) && await exists(save.folder, name) && !mayReplace(save, name)) {
      save.kept.push(name);
      continue;
    }
    try {
      const handle = await save.folder.getFileHandle(name, {create: true});
      const writable = await handle.createWritable();
      await writable.write(blob);
      await writable.close();
      if (!save.names.has(name)) save.written.push(name);
      save.names.add(name);
      row.unsaved.delete(name);
    } catch (error) {
      row.li.append(element('p', 'problem', `${save.folder.name}/${name}: cannot write: ${
        error.message}`));
      row.li.dataset.state = 'problem';
    }
  }
}

// What a save wrote in its folder, and what it left as it was.
function tellWritten(save) {
  written.hidden = false;
  const heading = document.getElementById('written-heading');
  heading.replaceChildren('Written in ', element('bdi', null, save.folder.name));
  const files = document.getElementById('written-files');
  files.replaceChildren(
      ...save.written.map((name) => withNames('li', null, '', name)),
      ...save.kept.map((name) => withNames('li', null, '', name, ' was there already: kept.')));
  if (save.written.length + save.kept.length === 0) files.append(element('li', null, 'Nothing.'));
}

async function convertRow(row, save) {
  const {file, path} = row.item;
  row.li.dataset.state = 'converting';
  row.converting = new AbortController();
  const result = await pool.convert(file, path, (stage, fraction) => {
    row.progress.value = fraction;
    row.progress.setAttribute('aria-valuetext', `${stage} ${Math.round(fraction * 100)}%`);
  }, row.converting.signal);
  row.progress.remove();
  row.cancel.remove();
  row.store = result.store ?? null;
  if (result.cancelled) {
    row.li.dataset.state = 'cancelled';
    row.li.insertBefore(element('span', 'skipped', 'cancelled'), row.li.lastChild);
  } else if (rows.includes(row)) {
    await showResult(row, result);
    if (save && row.outputs.length > 0) await saveOutputs(row, save);
    // Removed meanwhile: its links go with it.
    if (!rows.includes(row)) forget(row);
  } else {
    forget(row);  // removed as it ended
  }
  --pending;
  if (save && --save.rowsLeft === 0) tellWritten(save);
  tellStatus();
  const earlier = !previewed || rows.indexOf(row) < rows.indexOf(previewed);
  if (!previewPicked && earlier && row.model && rows.includes(row)) showInPreview(row);
}

// Lists items in order and converts their files, several at once.
function addItems(items, save = null) {
  const added = items.map(addRow);
  const converting = added.filter((row) => row.item.file);
  pending += converting.length;
  if (save) {
    save.rowsLeft = converting.length;
    if (converting.length === 0) tellWritten(save);
  }
  tellStatus();
  for (const row of converting) convertRow(row, save);
}

function forget(row) {
  for (const url of row.urls) URL.revokeObjectURL(url);
  row.urls = [];
  row.outputs = [];
  row.unsaved.clear();
  removeStore(row.store);
  row.store = null;
}

// Rows leave the list, their conversions cancelled and their outputs' memory given back.
function removeRows(leaving) {
  for (const row of leaving) {
    row.converting?.abort();
    forget(row);
    row.li.remove();
    rows.splice(rows.indexOf(row), 1);
    if (row === previewed) clearPreview();
  }
  downloadAll.hidden = !rows.some((row) => row.outputs.length > 0);
  clearList.hidden = rows.length === 0;
  if (rows.length === 0) {
    pool.endIdle();
    removeEveryStore().catch(() => {});
    statusLine.textContent = '';
    written.hidden = true;
    if (zipUrl) URL.revokeObjectURL(zipUrl);
    zipUrl = null;
  } else {
    tellStatus();
  }
}

function clearPreview() {
  previewed = null;
  previewPicked = false;
  preview?.clear();
  previewName.textContent = 'Nothing converted yet.';
  previewCounts.textContent = '';
  previewNote.textContent = '';
}

// Every output converted so far in one ZIP, each at its input's path with its own name; an
// output written twice there holds what was written last, as on disk.
async function downloadZip() {
  const entries = new Map();
  const included = rows.filter((row) => row.outputs.length > 0);
  for (const row of included) {
    const folder = row.item.path.includes('/') ?
        row.item.path.slice(0, row.item.path.lastIndexOf('/') + 1) : '';
    for (const {name, blob} of row.outputs) {
      entries.delete(folder + name);
      entries.set(folder + name, blob);
    }
  }
  downloadAll.disabled = true;
  try {
    const blob = await zipOutputs([...entries].map(([name, blob]) => ({name, blob})));
    if (zipUrl) URL.revokeObjectURL(zipUrl);
    zipUrl = URL.createObjectURL(blob);
    const link = element('a');
    link.href = zipUrl;
    link.download = 'dump2obj-outputs.zip';
    link.click();
    for (const row of included) row.unsaved.clear();
  } finally {
    downloadAll.disabled = false;
  }
}

function countsText({objects, vertices, faces, lines, points}) {
  const counted = (count, one, many) => `${count} ${count === 1 ? one : many}`;
  const parts = [counted(objects, 'object', 'objects'), counted(vertices, 'vertex', 'vertices'),
                 counted(faces, 'face', 'faces')];
  if (lines > 0) parts.push(counted(lines, 'line', 'lines'));
  if (points > 0) parts.push(counted(points, 'point', 'points'));
  return `${parts.join(', ')}.`;
}

async function showInPreview(row) {
  if (previewed) previewed.li.classList.remove('previewed');
  previewed = row;
  row.li.classList.add('previewed');
  previewName.replaceChildren('Showing ', element('bdi', null, row.item.path), '.');
  previewCounts.textContent = '';
  previewNote.textContent = '';
  try {
    preview ??= new Preview(document.getElementById('preview-canvas'));
    const [obj, mtl] = row.outputs;
    const shown = await preview.show(obj.blob, await mtl.blob.text(), (fraction) => {
      if (previewed === row) {
        previewNote.textContent = `Reading the model: ${Math.floor(fraction * 100)}%.`;
      }
    });
    if (shown !== null && previewed === row) {
      previewCounts.textContent = countsText(shown.counts);
      previewNote.textContent = shown.notes.join(' ');
    }
  } catch (error) {
    previewNote.textContent = `The preview cannot show this model: ${error.message}`;
  }
}

chooser.addEventListener('change', () => {
  addItems([...chooser.files].map((file) => ({path: file.name, file})));
  chooser.value = '';
});

tryExample.addEventListener('click', async () => {
  const response = await fetch('examples/chair.txt');
  const file = new File([await response.blob()], 'chair.txt', {type: 'text/plain'});
  addItems([{path: file.name, file}]);
});

downloadAll.addEventListener('click', downloadZip);
clearList.addEventListener('click', () => removeRows([...rows]));

document.getElementById('reset-view').addEventListener('click', () => preview?.frame());
document.getElementById('wireframe').addEventListener('change', (event) => {
  preview?.setWireframe(event.target.checked);
});
const fullScreen = document.getElementById('full-screen');
fullScreen.addEventListener('click', () => {
  if (document.fullscreenElement) document.exitFullscreen();
  else viewer.requestFullscreen();
});
document.addEventListener('fullscreenchange', () => {
  fullScreen.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
});

// Leaving would lose conversions under way and outputs not yet saved: the browser asks first.
window.addEventListener('beforeunload', (event) => {
  if (pending > 0 || rows.some((row) => row.unsaved.size > 0)) event.preventDefault();
});

// What was dropped, in order: files as they are, each folder by the folder rule.
async function droppedItems(entries) {
  const items = [];
  for (const {entry, file} of entries) {
    if (entry?.isDirectory) {
      const inFolder = await folderItems(entry.name, await droppedFolderEntries(entry));
      items.push(...inFolder);
      if (!inFolder.some((item) => item.file)) {
        items.push({path: entry.name, problem: `${entry.name}: holds no .txt file`});
      }
    } else if (file) {
      items.push({path: file.name, file});
    }
  }
  return items;
}

dropZone.addEventListener('dragover', (event) => {
  event.preventDefault();
  dropZone.classList.add('dragging');
});
dropZone.addEventListener('dragleave', () => dropZone.classList.remove('dragging'));
dropZone.addEventListener('drop', async (event) => {
  event.preventDefault();
  dropZone.classList.remove('dragging');
  // The entries must be taken while the event lasts.
  const entries = [...event.dataTransfer.items].filter((item) => item.kind === 'file')
                      .map((item) => ({entry: item.webkitGetAsEntry?.(), file: item.getAsFile()}));
  addItems(await droppedItems(entries));
});

if ('showDirectoryPicker' in window) {
  saveBeside.hidden = false;
  saveBeside.addEventListener('click', async () => {
    let folder;
    try {
      folder = await window.showDirectoryPicker({mode: 'readwrite'});
    } catch {
      return;  // the user changed their mind
    }
    const items = await folderItems(folder.name, await pickedFolderEntries(folder));
    if (!items.some((item) => item.file)) {
      items.push({path: folder.name, problem: `${folder.name}: holds no .txt file`});
    }
    addItems(items, newSave(folder));
  });
}

if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register('sw.js').catch((error) => {
    statusLine.textContent = `This page will not work offline: ${error.message}`;
  });
}
