// The folders in which a large file's outputs are kept while the page offers them: files of the
// origin's private file system, which the Blob makers write (web/blob_worker.js). Each folder
// holds one file's outputs, named by the page that made it; a page holds a lock of its name
// while it is open, and at its start removes the folders of pages that hold none, which have
// gone without removing theirs.

const lockPrefix = 'dump2obj outputs ';
// Both need a secure context, and the private file system is not everywhere even then.
const available = 'locks' in navigator && typeof navigator.storage?.getDirectory === 'function';
const pageName = available ? crypto.randomUUID() : null;
let nextStore = 1;

function outputsFolder() {
  return navigator.storage.getDirectory()
      .then((root) => root.getDirectoryHandle('outputs', {create: true}));
}

// The page's lock is asked for before any folder of its is made, so that another page starting
// meanwhile finds it held or waiting.
async function removeLeftovers() {
  const {held, pending} = await navigator.locks.query();
  const open = new Set([...held, ...pending].map((lock) => lock.name));
  for await (const name of (await outputsFolder()).keys()) {
    if (!open.has(lockPrefix + name.split('.')[0])) await remove(name);
  }
}

// A folder still open, as those of a worker just ended for a cancelled file, is removed once
// the browser has closed its files, tried again for a few seconds.
async function remove(name) {
  for (let wait = 50; ; wait *= 2) {
    try {
      await (await outputsFolder()).removeEntry(name, {recursive: true});
      return;
    } catch (error) {
      // Not found: never made, as where the Blob makers could not write.
      if (error.name !== 'NoModificationAllowedError' || wait > 2000) return;
    }
    await new Promise((resolve) => setTimeout(resolve, wait));
  }
}

if (available) {
  navigator.locks.request(lockPrefix + pageName, () => new Promise(() => {}));
  removeLeftovers().catch(() => {});
}

// A folder's name for the outputs of one file, or null where the page cannot keep files.
export function newStore() {
  return available ? `${pageName}.${nextStore++}` : null;
}

// Removes the folder of that name, if any, with what it holds.
export async function removeStore(name) {
  if (name) await remove(name);
}

// Removes every folder of this page's so far, once none is in use: a worker ended for a
// cancelled file may have made its folder after it was removed.
export async function removeEveryStore() {
  if (!available) return;
  const before = nextStore;
  for await (const name of (await outputsFolder()).keys()) {
    const [page, number] = name.split('.');
    if (page === pageName && Number(number) < before) await remove(name);
  }
}
