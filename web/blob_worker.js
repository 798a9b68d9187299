// Makes the converter's outputs Blobs of parts, taken from a ring in shared memory that the
// converter's worker fills (web/convert_worker.js), so that the converter does not wait while
// each Blob is made, and several such workers make them at once: each takes every step-th part
// from the first it is given. The ring: bytes holds count parts of size; control holds each
// part's state (0 free, 1 filled), then which output it holds (-1: the outputs have ended),
// then its length. At their end the Blobs go back, each with its part's number.
onmessage = ({data: {ring, first, step}}) => {
  // A Blob takes no view of shared memory, so each part is copied out first, into this one
  // buffer: a Blob keeps a copy of its bytes, and fresh memory for each part costs as much again
  // as the copy.
  const buffer = new Uint8Array(ring.size);
  const blobs = [];
  for (let part = first; ; part += step) {
    const slot = part % ring.count;
    Atomics.wait(ring.control, slot, 0);
    const which = ring.control[ring.count + slot];
    if (which >= 0) {
      const length = ring.control[2 * ring.count + slot];
      buffer.set(new Uint8Array(ring.bytes, slot * ring.size, length));
      blobs.push({part, which, blob: new Blob([buffer.subarray(0, length)])});
    }
    Atomics.store(ring.control, slot, 0);
    Atomics.notify(ring.control, slot);
    if (which < 0) break;
  }
  postMessage(blobs);
};

postMessage('ready');
