// Makes the converter's outputs Blobs of parts, taken from a ring in shared memory that the
// converter's worker fills (web/convert_worker.js), so that the converter does not wait while
// each Blob is made, and several such workers make them at once: each takes every step-th part
// from the first it is given. The ring: bytes holds count parts of size; control holds each
// part's state (0 free, 1 filled), then which output it holds (-1: the outputs have ended),
// then its length. At their end the Blobs go back, each with its part's number.
// Each worker writes its parts into a file of its own, in the folder of the file's outputs
// (web/output_store.js), and a part's Blob is a slice of that file: the browser takes in the
// bytes of a Blob made from memory at about 1 GB/s however many workers make them, slower than
// the converter writes them, where each worker writes its file at the speed of memory. Where
// no folder is given, or its file cannot be written, a part is made a Blob from memory.

// A file of the folder store, open to be written, or null where it cannot be had.
async function openFile(store, name) {
  try {
    const root = await navigator.storage.getDirectory();
    const outputs = await root.getDirectoryHandle('outputs', {create: true});
    const folder = await outputs.getDirectoryHandle(store, {create: true});
    const handle = await folder.getFileHandle(name, {create: true});
    return {handle, access: await handle.createSyncAccessHandle(), size: 0};
  } catch {
    return null;
  }
}

// Writes bytes at the file's end; false where they could not all be written.
function append(file, bytes) {
  try {
    if (file.access.write(bytes, {at: file.size}) !== bytes.length) return false;
  } catch {
    return false;
  }
  file.size += bytes.length;
  return true;
}

// Takes the ring's parts, each written to the file or copied into buffer (a Blob takes no view
// of shared memory) and made a Blob, until the outputs end; the parts in the file are given as
// where they lie in it.
function takeParts(ring, first, step, file) {
  let buffer = null;  // one for every part, as a Blob keeps a copy of its bytes
  const parts = [];
  for (let part = first; ; part += step) {
    const slot = part % ring.count;
    Atomics.wait(ring.control, slot, 0);
    const which = ring.control[ring.count + slot];
    if (which >= 0) {
      const length = ring.control[2 * ring.count + slot];
      const bytes = new Uint8Array(ring.bytes, slot * ring.size, length);
      const at = file?.size;
      if (file && append(file, bytes)) {
        parts.push({part, which, at, length});
      } else {
        buffer ??= new Uint8Array(ring.size);
        buffer.set(bytes);
        parts.push({part, which, blob: new Blob([buffer.subarray(0, length)])});
      }
    }
    Atomics.store(ring.control, slot, 0);
    Atomics.notify(ring.control, slot);
    if (which < 0) return parts;
  }
}

async function makeBlobs({ring, first, step, store}) {
  const file = store ? await openFile(store, `part-${first}`) : null;
  const parts = takeParts(ring, first, step, file);
  if (file) {
    file.access.close();
    const written = await file.handle.getFile();
    for (const part of parts.filter((each) => !each.blob)) {
      part.blob = written.slice(part.at, part.at + part.length);
    }
  }
  return parts.map(({part, which, blob}) => ({part, which, blob}));
}

// A failure is thrown again from a task of its own, as an error of this worker, which ends the
// converter's worker that waits for its Blobs (web/pool.js).
onmessage = ({data}) => {
  makeBlobs(data).then(postMessage, (error) => setTimeout(() => {
    throw error;
  }));
};

postMessage('ready');
