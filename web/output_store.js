// The folders in which a large file's outputs are kept while the page offers them: files of the
// origin's private file system, which the Blob makers write at once (web/blob_worker.js), each
// a file of its own, and a Blob of the outputs is made of slices of: the browser takes in the
// bytes of a Blob made from memory at about 1 GB/s however many workers make them, slower than
// the converter writes them. Each folder holds one file's outputs, named by the page that made
// it; a page holds a lock of its name while it is open, and at its start removes the folders
// of pages that hold none, which have gone without removing theirs. The page's side comes
// first, then the workers'.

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

// Called by the page at its start, before any folder of its is named.
export function holdStores() {
  if (!available) return;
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

// A file of the folder store, open for a worker to write, or null where it cannot be had.
export async function openStoreFile(store, name) {
  try {
    const folder = await (await outputsFolder()).getDirectoryHandle(store, {create: true});
    const handle = await folder.getFileHandle(name, {create: true});
    return {handle, access: await handle.createSyncAccessHandle(), size: 0};
  } catch {
    return null;
  }
}

// Writes bytes at the file's end: where they lie in it, or null where they could not all be
// written.
export function appendTo(file, bytes) {
  const at = file.size;
  try {
    if (file.access.write(bytes, {at}) !== bytes.length) return null;
  } catch {
    return null;
  }
  file.size += bytes.length;
  return {at, length: bytes.length};
}

// The file as written, once it is closed.
export function closeStoreFile(file) {
  file.access.close();
  return file.handle.getFile();
}
