// The one ZIP of every output, made on a worker of its own (zip_worker.js).

let worker = null;
let nextId = 1;
const waiting = new Map();

// entries: [{name, blob}] in order; resolves to the ZIP's Blob.
export function zipOutputs(entries) {
  if (!worker) {
    worker = new Worker(new URL('zip_worker.js', import.meta.url), {type: 'module'});
    worker.onmessage = ({data}) => {
      const done = waiting.get(data.id);
      waiting.delete(data.id);
      if (data.error) done.reject(new Error(data.error));
      else done.resolve(data.blob);
    };
  }
  const id = nextId++;
  return new Promise((resolve, reject) => {
    waiting.set(id, {resolve, reject});
    worker.postMessage({id, entries});
  });
}
