// Converts one file at a time with the converter built from the program's sources, in the
// build the pool names in the worker's name (src/web/CMakeLists.txt), on the CPUs it names
// there (more than one for a build with threads, one for the others), as "dump2obj-simd 1":
// a query of the script's would be lost where the service worker gives it from its cache.
// Reads the File in pieces as the converter asks for them, and hands the outputs back as Blobs
// made of pieces, so that no whole output sits in one buffer here or in the converter's memory.
const converterBuilds = ['dump2obj', 'dump2obj-simd', 'dump2obj-threads', 'dump2obj-simd-threads'];
const [build, cpusText] = self.name.split(' ');
const cpus = Number(cpusText);
const withThreads = build?.endsWith('-threads');
if (!converterBuilds.includes(build) || !(withThreads ? cpus > 1 : cpus === 1)) {
  throw new Error(`no converter build "${self.name}"`);
}
const {default: createConverter} = await import(`./${build}.js`);

// Reads ahead in pieces of this size: each read of the File costs about a millisecond beside
// its bytes, and the converter asks for far smaller chunks.
const readPieceSize = 16 << 20;
// A build with threads has the File read on workers of its own (read_worker.js), each taking
// every readerCount-th piece of this size into a ring of this many in shared memory, while the
// threads convert what came before: one worker reads a File at about half the speed the threads
// convert it. Small pieces, so that the first comes soon, but not so small that the cost of
// each read holds the readers back.
const ringPieceSize = 2 << 20;
const ringPieceCount = 16;
const readerCount = 4;  // a divisor of ringPieceCount, so that each piece has one reader
// And the outputs' parts are made Blobs on workers of their own (blob_worker.js), each taking
// every blobMakerCount-th part of a ring of this many parts of this size, into a file of the
// job's folder (web/output_store.js) where the pool gives one, and what they have left when
// the converting ends is waited for (with three, W1 took about 5% longer).
const outputPartSize = 4 << 20;
const outputRingCount = 12;
const blobMakerCount = 6;  // a divisor of outputRingCount, so that each part has one maker
// An output's pieces are copied into a buffer of this size, each full one then made a Blob of
// its own: a Blob costs far more than its bytes, and the converter hands over many small pieces.
const blobPartSize = 16 << 20;
const lineFeed = 0x0a;
const space = 0x20;
const letterV = 0x76;
const decoder = new TextDecoder();

let job = null;  // the file being converted, and what it has given so far
// One for each output, used again for every part: a Blob keeps a copy of its bytes. A build
// with threads copies the parts into its output ring instead.
const partBuffers = withThreads ? [] : [new Uint8Array(blobPartSize), new Uint8Array(blobPartSize)];

// Workers of the build with threads, count of them running script, started with this one so
// that they run when a file comes: a worker started later would wait for the conversion to end.
function startHelpers(script, count) {
  return Promise.all(Array.from({length: count}, () => new Promise((resolve, reject) => {
    const worker = new Worker(new URL(script, import.meta.url), {type: 'module'});
    worker.onmessage = () => resolve(worker);
    worker.onerror = (event) => reject(new Error(event.message));
  })));
}

// For read_worker.js and blob_worker.js, which tell what their rings hold.
function makeRing(size, count, controlWords) {
  return {
    size,
    count,
    bytes: new SharedArrayBuffer(size * count),
    control: new Int32Array(new SharedArrayBuffer(4 * controlWords)),
  };
}

function startJob(message) {
  job = {
    ...message,
    inputRing: withThreads ? {...makeRing(ringPieceSize, ringPieceCount, 2 * ringPieceCount + 1),
                            reason: new Uint8Array(new SharedArrayBuffer(1024))} : null,
    slot: -1,  // the input ring's piece in readAhead
    outputRing: withThreads ? makeRing(outputPartSize, outputRingCount, 3 * outputRingCount) : null,
    part: null,  // the output ring's part being filled: {slot, which, filled}
    nextPart: 0,  // counted from the job's first
    position: 0,
    readAhead: new Uint8Array(0),
    readAheadAt: 0,
    readError: '',
    names: ['', ''],
    holdsVertex: false,
    objTail: [],  // the OBJ's last two bytes so far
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

// The next piece of the File, or null where it could not be read.
function readPiece() {
  try {
    const piece = job.file.slice(job.position, job.position + readPieceSize);
    return new Uint8Array(new FileReaderSync().readAsArrayBuffer(piece));
  } catch (error) {
    job.readError = error.message || String(error);
    return null;
  }
}

// The next piece of the ring, once the reading worker has filled it, the one before given back.
function takeFromRing() {
  const ring = job.inputRing;
  if (job.slot >= 0) {
    Atomics.store(ring.control, job.slot, 0);
    Atomics.notify(ring.control, job.slot);
  }
  job.slot = (job.slot + 1) % ring.count;
  Atomics.wait(ring.control, job.slot, 0);
  const length = ring.control[ring.count + job.slot];
  if (length < 0) {
    job.readError = decoder.decode(ring.reason.slice(0, ring.control[2 * ring.count]));
    return null;
  }
  return new Uint8Array(ring.bytes, job.slot * ring.size, length);
}

function readInput(size) {
  if (job.readAheadAt === job.readAhead.length) {
    if (job.position >= job.file.size) return new Uint8Array(0);
    const piece = job.inputRing ? takeFromRing() : readPiece();
    if (piece === null) return null;
    job.readAhead = piece;
    job.readAheadAt = 0;
    job.position += job.readAhead.length;
    tellProgress(stages[0], job.file.size ? job.position / job.file.size : 1);
  }
  const end = Math.min(job.readAhead.length, job.readAheadAt + size);
  const bytes = job.readAhead.subarray(job.readAheadAt, end);
  job.readAheadAt = end;
  return bytes;
}

// Whether the OBJ holds a vertex, told with the outputs so that the page need not read the OBJ
// back before it offers them, which waits for the Blobs' bytes: a file the reader found nothing
// in gives an OBJ without one, a model has one in its first lines. The OBJ starts with its
// mtllib line, so a vertex's line follows a line feed.
function holdsVertexLine(bytes) {
  for (let i = bytes.indexOf(letterV); i >= 0; i = bytes.indexOf(letterV, i + 1)) {
    if (bytes[i - 1] === lineFeed && bytes[i + 1] === space) return true;
  }
  return false;
}

// The pieces come in any size, down to a byte: a line across two is found with the OBJ's last
// bytes before the piece.
function lookForVertex(piece) {
  job.holdsVertex = holdsVertexLine([...job.objTail, ...piece.subarray(0, 2)]) ||
                    holdsVertexLine(piece);
  job.objTail = [...job.objTail, ...piece.subarray(-2)].slice(-2);
}

// piece is a view of the converter's memory, copied out before the converter goes on.
function writeOutput(which, piece) {
  if (which === 0 && !job.holdsVertex) lookForVertex(piece);
  if (job.outputRing) {
    writeToRing(which, piece);
    return;
  }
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

// The output ring's parts are taken in turn, and filled one at a time, so that no Blob worker
// waits for a part behind one that waits for it. A part of which -1 ends the outputs for the
// worker that takes it.
function claimPart(which) {
  const ring = job.outputRing;
  const slot = job.nextPart++ % ring.count;
  Atomics.wait(ring.control, slot, 1);
  job.part = {slot, which, filled: 0};
}

function handOver() {
  const ring = job.outputRing;
  const {slot, which, filled} = job.part;
  ring.control[ring.count + slot] = which;
  ring.control[2 * ring.count + slot] = filled;
  Atomics.store(ring.control, slot, 1);
  Atomics.notify(ring.control, slot);
  job.part = null;
}

function writeToRing(which, piece) {
  const ring = job.outputRing;
  for (let at = 0; at < piece.length;) {
    if (job.part?.which !== which) {
      if (job.part?.filled > 0) handOver();
      if (job.part) job.part.which = which;
      else claimPart(which);
    }
    const {part} = job;
    const size = Math.min(piece.length - at, ring.size - part.filled);
    new Uint8Array(ring.bytes, part.slot * ring.size + part.filled, size)
        .set(piece.subarray(at, at + size));
    part.filled += size;
    at += size;
    if (part.filled === ring.size) handOver();
  }
}

// Both outputs' Blobs of parts, once the Blob workers have them all.
async function blobsFromRing() {
  if (job.part?.filled > 0) handOver();
  for (let i = 0; i < blobMakers.length; ++i) {
    if (!job.part) claimPart(-1);
    job.part.which = -1;
    handOver();
  }
  const made = await Promise.all(blobMakers.map((maker) => new Promise((resolve) => {
    maker.onmessage = ({data}) => resolve(data);
  })));
  const parts = made.flat().sort((a, b) => a.part - b.part);
  return [0, 1].map((which) => new Blob(
      parts.filter((part) => part.which === which).map((part) => part.blob), {type: 'text/plain'}));
}

function outputBlob(output) {
  const last = new Blob([output.buffer.subarray(0, output.filled)]);
  return new Blob([...output.parts, last], {type: 'text/plain'});
}

const converter = await createConverter({
  // The workers of a build with threads, started with the module: one for each CPU, the
  // converting thread walking what the others read (the build never gets ready with none).
  threads: cpus,
  readInput,
  readError: () => job.readError,
  nameOutputs(obj, mtl) {
    job.names = [decoder.decode(obj), decoder.decode(mtl)];
  },
  writeOutput,
  showProgress(which, done, total) {
    tellProgress(stages[1 + which], total ? done / total : 1);
  },
  tellProblem(text) {
    job.problems.push(decoder.decode(text));
  },
});

// The stages' names, reading, writing the OBJ and writing the MTL, as the program's progress line
// shows them: the converter holds them.
const stages = [0, 1, 2].map((stage) => converter.UTF8ToString(converter._stageName(stage)));

// The path goes in as UTF-8, in the converter's memory for the call, written by the converter's
// own function: a view of that memory kept here goes stale where a thread grew it.
function convertPath(path) {
  const size = converter.lengthBytesUTF8(path) + 1;
  const address = converter._malloc(size);
  if (!address) return 3;
  converter.stringToUTF8(path, address >>> 0, size);
  try {
    return converter._convertDump(address, cpus);
  } finally {
    converter._free(address);
  }
}

const readers = withThreads ? await startHelpers('read_worker.js', readerCount) : [];
const blobMakers = withThreads ? await startHelpers('blob_worker.js', blobMakerCount) : [];

function finishJob(status, blobs) {
  const outOfMemory = status === 3;
  postMessage({
    id: job.id,
    type: 'done',
    clean: status === 0,
    outOfMemory,
    // The pool ends a worker that grew large, to give its memory back.
    memoryBytes: converter.HEAPU8.buffer.byteLength,
    problems: job.problems,
    holdsVertex: job.holdsVertex,
    // Outputs a conversion that ran out of memory had not finished are not given, as the
    // program does not write them.
    outputs: outOfMemory || !job.names[0] ? [] :
        job.names.map((name, which) => ({name, blob: blobs[which]})),
  });
  job = null;
}

// What the conversion throws ends this worker, which the pool then tells.
onmessage = ({data}) => {
  startJob(data);
  readers.forEach((reader, first) => {
    reader.postMessage({file: job.file, ring: job.inputRing, first, step: readers.length});
  });
  blobMakers.forEach((maker, first) => {
    maker.postMessage({ring: job.outputRing, first, step: blobMakers.length, store: data.store});
  });
  const status = convertPath(data.path);
  if (job.outputRing) {
    blobsFromRing().then((blobs) => finishJob(status, blobs));
  } else {
    finishJob(status, job.outputs.map((output) => outputBlob(output)));
  }
};

postMessage({type: 'ready'});
