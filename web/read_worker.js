// Reads a File ahead of the converter into a ring of pieces in shared memory, from which the
// converter's worker takes them (web/convert_worker.js): the browser's reading of a File takes
// longer than converting it on all the CPUs, which would otherwise wait for each piece, and
// several such workers read at once, each every step-th piece from the first it is given.
// The ring: bytes holds count pieces of size; control holds each piece's state (0 free,
// 1 filled), then each piece's length, where -1 tells that the File could not be read, for the
// reason written as UTF-8 into reason, its length last in control.
function fill(ring, slot, length) {
  ring.control[ring.count + slot] = length;
  Atomics.store(ring.control, slot, 1);
  Atomics.notify(ring.control, slot);
}

onmessage = ({data: {file, ring, first, step}}) => {
  let piece = first;
  try {
    for (; piece * ring.size < file.size; piece += step) {
      const slot = piece % ring.count;
      Atomics.wait(ring.control, slot, 1);
      const at = piece * ring.size;
      const bytes = new FileReaderSync().readAsArrayBuffer(file.slice(at, at + ring.size));
      // The converter takes pieces until it has the size the File had when chosen.
      if (bytes.byteLength === 0) throw new Error('the file became shorter while it was read');
      new Uint8Array(ring.bytes, slot * ring.size, bytes.byteLength).set(new Uint8Array(bytes));
      fill(ring, slot, bytes.byteLength);
    }
  } catch (error) {
    const {written} = new TextEncoder().encodeInto(error.message || String(error), ring.reason);
    ring.control[2 * ring.count] = written;
    const slot = piece % ring.count;
    Atomics.wait(ring.control, slot, 1);
    fill(ring, slot, -1);
  }
};

postMessage('ready');
