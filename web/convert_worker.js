// Converts one file at a time with the converter built from the program's sources
// (dump2obj.js and dump2obj.wasm): reads the File in pieces as the converter asks for them,
// and hands the outputs back as Blobs made of pieces, so that no whole output sits in one
// buffer here or in the converter's memory.
import createConverter from './dump2obj.js';

// Reads ahead in pieces of this size: each read of the File costs about a millisecond beside
// its bytes, and the converter asks for far smaller chunks.
const readPieceSize = 16 << 20;
// An output's pieces are copied into a buffer of this size, each full one then made a Blob of
// its own: a Blob costs far more than its bytes, and the converter hands over many small pieces.
const blobPartSize = 16 << 20;
const stages = ['writing the obj file', 'writing the mtl file'];
const decoder = new TextDecoder();

let job = null;  // the file being converted, and what it has given so far
// One for each output, used again for every part: a Blob keeps a copy of its bytes.
const partBuffers = [new Uint8Array(blobPartSize), new Uint8Array(blobPartSize)];

function startJob(message) {
  job = {
    ...message,
    position: 0,
    readAhead: new Uint8Array(0),
    readAheadAt: 0,
    readError: '',
    names: ['', ''],
    outputs: partBuffers.map((buffer) => ({parts: [], buffer, filled: 0})),
    problems: [],
    lastProgress: 0,
  };
}

function tellProgress(stage, fraction) {
  const now = performance.now();
  if (now - job.lastProgress < 100 && fraction < 1) return;
  job.lastProgress = now;
  postMessage({id: job.id, type: 'progress', stage, fraction});
}

function readInput(size) {
  if (job.readAheadAt === job.readAhead.length) {
    if (job.position >= job.file.size) return new Uint8Array(0);
    try {
      const piece = job.file.slice(job.position, job.position + readPieceSize);
      job.readAhead = new Uint8Array(new FileReaderSync().readAsArrayBuffer(piece));
    } catch (error) {
      job.readError = error.message || String(error);
      return null;
    }
    job.readAheadAt = 0;
    job.position += job.readAhead.length;
    tellProgress('reading', job.file.size ? job.position / job.file.size : 1);
  }
  const end = Math.min(job.readAhead.length, job.readAheadAt + size);
  const bytes = job.readAhead.subarray(job.readAheadAt, end);
  job.readAheadAt = end;
  return bytes;
}

// piece is a view of the converter's memory, copied out before the converter goes on.
function writeOutput(which, piece) {
  const output = job.outputs[which];
  for (let at = 0; at < piece.length;) {
    const size = Math.min(piece.length - at, blobPartSize - output.filled);
    output.buffer.set(piece.subarray(at, at + size), output.filled);
    output.filled += size;
    at += size;
    if (output.filled === blobPartSize) {
      output.parts.push(new Blob([output.buffer]));
      output.filled = 0;
    }
  }
}

function outputBlob(output) {
  const last = new Blob([output.buffer.subarray(0, output.filled)]);
  return new Blob([...output.parts, last], {type: 'text/plain'});
}

const converter = await createConverter({
  readInput,
  readError: () => job.readError,
  nameOutputs(obj, mtl) {
    job.names = [decoder.decode(obj), decoder.decode(mtl)];
  },
  writeOutput,
  showProgress(which, done, total) {
    tellProgress(stages[which], total ? done / total : 1);
  },
  tellProblem(text) {
    job.problems.push(decoder.decode(text));
  },
});

// The path goes in as UTF-8, in the converter's memory for the call.
function convertPath(path) {
  const bytes = new TextEncoder().encode(path + '\0');
  const address = converter._malloc(bytes.length);
  if (!address) return 3;
  converter.HEAPU8.set(bytes, address >>> 0);
  try {
    return converter._convertDump(address);
  } finally {
    converter._free(address);
  }
}

onmessage = ({data}) => {
  startJob(data);
  const status = convertPath(data.path);
  const outOfMemory = status === 3;
  postMessage({
    id: job.id,
    type: 'done',
    clean: status === 0,
    outOfMemory,
    // The pool ends a worker that grew large, to give its memory back.
    memoryBytes: converter.HEAPU8.buffer.byteLength,
    problems: job.problems,
    // Outputs a conversion that ran out of memory had not finished are not given, as the
    // program does not write them.
    outputs: outOfMemory || !job.names[0] ? [] :
        job.names.map((name, which) => ({name, blob: outputBlob(job.outputs[which])})),
  });
  job = null;
};

postMessage({type: 'ready'});
