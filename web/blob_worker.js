// Makes the converter's outputs Blobs of parts, taken from a ring in shared memory that the
// converter's worker fills (web/convert_worker.js), so that the converter does not wait while
// each Blob is made, and several such workers make them at once: each takes every step-th part
// from the first it is given. The ring: bytes holds count parts of size; control holds each
// part's state (0 free, 1 filled), then which output it holds (-1: the outputs have ended),
// then its length. At their end the Blobs go back, each with its part's number.
// Each worker writes its parts into a file of its own in the folder of the file's outputs
// (web/output_store.js), and a part's Blob is a slice of it; where no folder is given, or the
// file cannot be written, a part is made a Blob from memory.
import {appendTo, closeStoreFile, openStoreFile} from './output_store.js';

// Takes the ring's parts, each written to file or copied into buffer (a Blob takes no view of
// shared memory) and made a Blob, until the outputs end; the parts in the file are given as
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
      let kept = file && appendTo(file, bytes);
      if (!kept) {
        buffer ??= new Uint8Array(ring.size);
        buffer.set(bytes);
        kept = {blob: new Blob([buffer.subarray(0, length)])};
      }
      parts.push({part, which, ...kept});
    }
    Atomics.store(ring.control, slot, 0);
    Atomics.notify(ring.control, slot);
    if (which < 0) return parts;
  }
}

async function makeBlobs({ring, first, step, store}) {
  const file = store ? await openStoreFile(store, `part-${first}`) : null;
  const parts = takeParts(ring, first, step, file);
  const written = file ? await closeStoreFile(file) : null;
  return parts.map(({part, which, blob, at, length}) => ({
    part, which, blob: blob ?? written.slice(at, at + length),
  }));
}

// A failure is thrown again from a task of its own, as an error of this worker, which ends the
// converter's worker that waits for its Blobs (web/pool.js).
onmessage = ({data}) => {
  makeBlobs(data).then(postMessage).catch((error) => setTimeout(() => {
    throw error;
  }));
};

postMessage('ready');
