// The folder rule of the page: of a dropped or picked folder, the files directly in it whose
// names end in ".txt" (any case) are converted in byte order of their names; the rest are
// listed as skipped.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdirSync, mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {describe, test} from 'node:test';

import {byteOrder, folderItems, isDumpName} from '../../web/folder.js';

const nameCases = [
  ['a.txt', true], ['A.TXT', true], ['b.TxT', true], ['.txt', true], ['archive.txt.gz', false],
  ['notes.md', false], ['txt', false], ['a.txt ', false], ['a_txt', false], ['a.tx', false],
  ['modèle.txt', true], ['x.\u0442xt', false],
];

describe('which names of a folder are converted', () => {
  for (const [name, converted] of nameCases) {
    test(`${JSON.stringify(name)}: ${converted ? 'converted' : 'skipped'}`, () => {
      assert.equal(isDumpName(name), converted);
    });
  }
});

describe('byte order of names', () => {
  // UTF-8 bytes, not UTF-16 units: U+FF5E sorts before U+1F600 by its bytes (EF < F0) though
  // its UTF-16 unit is the larger.
  const cases = [
    [['b.txt', 'a.TXT', 'B.txt', 'a.txt'], ['B.txt', 'a.TXT', 'a.txt', 'b.txt']],
    [['\u{1F600}.txt', '\uFF5E.txt', 'z.txt'], ['z.txt', '\uFF5E.txt', '\u{1F600}.txt']],
    [['ab.txt', 'a.txt', 'a b.txt'], ['a b.txt', 'a.txt', 'ab.txt']],
    [['é.txt', 'e.txt', 'f.txt'], ['e.txt', 'f.txt', 'é.txt']],
  ];
  for (const [given, sorted] of cases) {
    test(given.join(' '), () => {
      assert.deepEqual([...given].sort(byteOrder), sorted);
    });
  }
});

test('a folder gives its .txt files in byte order, the rest skipped, subfolders not entered',
     async () => {
  const entry = (name, kind = 'file') => ({name, kind, file: async () => ({name})});
  const items = await folderItems('scans', [
    entry('b.txt'), entry('notes.md'), entry('sub', 'folder'), entry('a.TXT'), entry('c.txt'),
  ]);
  assert.deepEqual(items.map(({path, file, skipped}) => [path, file?.name ?? null, skipped ?? null]), [
    ['scans/a.TXT', 'a.TXT', null],
    ['scans/b.txt', 'b.txt', null],
    ['scans/c.txt', 'c.txt', null],
    ['scans/notes.md', null, 'not a .txt file'],
    ['scans/sub', null, 'a folder, which is not entered'],
  ]);
});

// The page's copy of the rule held to the program's: the program given a folder of the names
// above converts the files the page would, in the page's order.
test('the program converts the files of a folder that the page converts, in its order',
     async () => {
  const program = process.env.DUMP2OBJ_PROGRAM;
  assert.ok(program, 'DUMP2OBJ_PROGRAM names the program built from the same sources');
  const folder = mkdtempSync(path.join(tmpdir(), 'dump2obj-folder-'));
  try {
    for (const [name] of nameCases) {
      writeFileSync(path.join(folder, name), 'A 3 1 1 1 1 1 2 2 2 2 2 3 3 3 3 3\n');
    }
    mkdirSync(path.join(folder, 'sub.txt'));
    const entries = nameCases.map(([name]) => ({name, kind: 'file', file: async () => ({name})}));
    entries.push({name: 'sub.txt', kind: 'folder'});
    const items = await folderItems(folder, entries);
    const expected = items.filter(({file}) => file)
        .map(({file}) => `${folder}/${file.name.replaceAll('.', '_')}.obj`);
    const said = execFileSync(program, [folder], {encoding: 'utf8'});
    const converted = [...said.matchAll(/^Outputting obj file to (.*)$/gm)].map((match) => match[1]);
    assert.deepEqual(converted, expected);
  } finally {
    rmSync(folder, {recursive: true, force: true});
  }
});
