// The folder rule of the page: of a dropped or picked folder, the files directly in it whose
// names end in ".txt" (any case) are converted in byte order of their names; the rest are
// listed as skipped.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {byteOrder, folderItems, isDumpName} from '../../web/folder.js';

describe('which names of a folder are converted', () => {
  const cases = [
    ['a.txt', true], ['A.TXT', true], ['b.TxT', true], ['.txt', true], ['archive.txt.gz', false],
    ['notes.md', false], ['txt', false], ['a.txt ', false], ['a_txt', false], ['a.tx', false],
    ['modèle.txt', true], ['x.\u0442xt', false],
  ];
  for (const [name, converted] of cases) {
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
