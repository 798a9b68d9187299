// Packs outputs into one ZIP, stored without compression: a worker reads each output's Blob
// in pieces and hands the archive back as a Blob of pieces, so that neither the page nor this
// worker holds it whole.
import {Zip, ZipPassThrough} from './vendor/fflate.js';

const pieceSize = 4 << 20;

onmessage = ({data: {id, entries}}) => {
  const parts = [];
  let failure = null;
  const zip = new Zip((error, chunk) => {
    if (error) failure = error;
    else parts.push(chunk);
  });
  const reader = new FileReaderSync();
  for (const {name, blob} of entries) {
    const file = new ZipPassThrough(name);
    zip.add(file);
    for (let at = 0; at < blob.size; at += pieceSize) {
      file.push(new Uint8Array(reader.readAsArrayBuffer(blob.slice(at, at + pieceSize))));
    }
    file.push(new Uint8Array(0), true);
  }
  zip.end();
  if (failure) postMessage({id, error: String(failure)});
  else postMessage({id, blob: new Blob(parts, {type: 'application/zip'})});
};
