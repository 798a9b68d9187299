// The workers that convert files, as many as the browser says it has CPUs: files are handed
// out in the order given, each to the next free worker. A large file runs alone among the large
// ones, since several at once could take more memory than the page may have. Where the page is
// cross-origin isolated, so that shared memory is to be had, a large file's worker runs the
// converter's build with threads and converts it on all the CPUs, as the program converts a
// large file alone; elsewhere, and for the other files, a file converts on one worker. A
// WebAssembly memory never shrinks: the large files' worker, and any worker whose memory grew
// past a bound, is replaced once its file is done, so that the memory goes back, and the idle
// workers end when the list is cleared. A large file's outputs on all the CPUs are kept in a
// folder of files of their own (web/output_store.js), which goes with the outputs, and with a
// file cancelled or failed.

import {newStore, removeStore} from './output_store.js';

export const largeFileSize = 64 << 20;
// Twice the converter's memory at its start.
const idleMemoryBound = 32 << 20;
// The build with threads does not come back from running out of memory, which the others tell:
// a file that may need more than the 4 GiB a page's converter can have converts on one worker.
const mostOnAllCpus = 1 << 30;

// A module of one function of i8x16.popcnt, among the last of WebAssembly's vector instructions
// to be settled: a browser that validates it runs the converter built with them.
const vectorProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1,
                                    0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);

let anyConverted = false;
// A static host may not send the two headers that isolate the page, which the service worker
// (sw.js) then adds: a page it did not serve is loaded again once it takes over, unless a file
// was given in the meantime.
if (globalThis.crossOriginIsolated !== true && navigator.serviceWorker &&
    !navigator.serviceWorker.controller) {
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (!anyConverted) location.reload();
  }, {once: true});
}

export class ConverterPool {
  constructor(size) {
    this.size = Math.max(1, size);
    this.converter = WebAssembly.validate(vectorProbe) ? 'dump2obj-simd' : 'dump2obj';
    // The worker of the large files, on all the CPUs; none: they take any worker.
    const shared = globalThis.crossOriginIsolated === true;
    this.allCpus = shared && this.size > 1 ? {idle: null, starting: false} : null;
    this.idle = [];
    this.starting = 0;
    this.queue = [];
    this.nextId = 1;
    this.largeRunning = false;
    this.running = new Map();  // worker -> job
  }

  // Converts file, named path; onProgress(stage, fraction) while it runs. Resolves to the
  // worker's 'done' message, with store: the folder its outputs are kept in, if any; or to
  // {cancelled: true} once signal is aborted.
  convert(file, path, onProgress, signal) {
    anyConverted = true;
    return new Promise((resolve) => {
      const job = {id: this.nextId++, file, path, onProgress, resolve, store: null};
      this.queue.push(job);
      signal.addEventListener('abort', () => this.cancel(job), {once: true});
      this.dispatch();
    });
  }

  // Ends the idle workers, giving their memory back; files given later start new ones.
  endIdle() {
    for (const worker of this.idle.splice(0)) worker.terminate();
  }

  // A waiting job leaves the queue; a running one ends with its worker, which is replaced.
  cancel(job) {
    const waiting = this.queue.indexOf(job);
    if (waiting >= 0) {
      this.queue.splice(waiting, 1);
    } else {
      const worker = [...this.running].find(([, running]) => running === job)?.[0];
      if (!worker) return;  // already done
      worker.terminate();
      this.running.delete(worker);
      if (isLarge(job)) this.largeRunning = false;
      removeStore(job.store);
    }
    job.resolve({cancelled: true});
    this.dispatch();
  }

  dispatch() {
    // The large files' worker is started with the first file, and again as soon as one ends,
    // so that a large file does not wait for its threads to start.
    if (this.allCpus && !this.allCpus.idle && !this.allCpus.starting && !this.largeRunning) {
      this.startWorker(true);
    }
    while (this.queue.length > 0) {
      const index = this.queue.findIndex((job) => !this.largeRunning || !isLarge(job));
      if (index < 0) return;
      const {file} = this.queue[index];
      const onAllCpus = this.allCpus !== null && isLarge(this.queue[index]) &&
                        file.size <= mostOnAllCpus;
      const worker = onAllCpus ? this.allCpus.idle : this.idle.pop();
      if (!worker) {
        if (!onAllCpus && this.running.size + this.starting < this.size) this.startWorker(false);
        return;
      }
      if (onAllCpus) this.allCpus.idle = null;
      const [job] = this.queue.splice(index, 1);
      if (isLarge(job)) this.largeRunning = true;
      if (onAllCpus) job.store = newStore();
      this.running.set(worker, job);
      worker.postMessage({id: job.id, file: job.file, path: job.path, store: job.store});
    }
  }

  startWorker(onAllCpus) {
    if (onAllCpus) {
      this.allCpus.starting = true;
    } else {
      ++this.starting;
    }
    const converter = onAllCpus ? `${this.converter}-threads` : this.converter;
    const cpus = onAllCpus ? this.size : 1;
    const worker = new Worker(new URL('convert_worker.js', import.meta.url),
                              {type: 'module', name: `${converter} ${cpus}`});
    worker.onAllCpus = onAllCpus;
    worker.onmessage = ({data}) => this.onMessage(worker, data);
    // A worker that failed (its script, or the converter stopping) ends the file it had with a
    // problem told, and a new worker takes its place.
    worker.onerror = (event) => {
      event.preventDefault();
      this.fail(worker, event.message || 'unknown error');
    };
  }

  onMessage(worker, data) {
    if (data.type === 'ready') {
      if (worker.onAllCpus) {
        this.allCpus.starting = false;
        this.allCpus.idle = worker;
      } else {
        --this.starting;
        this.idle.push(worker);
      }
      this.dispatch();
    } else if (data.type === 'progress') {
      this.running.get(worker)?.onProgress(data.stage, data.fraction);
    } else if (data.type === 'done') {
      this.finish(worker, this.running.get(worker), data);
    }
  }

  fail(worker, reason) {
    worker.terminate();
    const job = this.running.get(worker);
    if (job) {
      this.finish(worker, job, {...failure(job, `the converter stopped: ${reason}`), failed: true});
      return;
    }
    // It failed before it was ready. Large files then take any worker, as without threads;
    // with no worker left to convert, the files waiting fail.
    if (worker.onAllCpus) {
      this.allCpus = null;
      this.dispatch();
      return;
    }
    --this.starting;
    if (this.running.size === 0 && this.idle.length === 0 && this.starting === 0) {
      for (const waiting of this.queue.splice(0)) {
        waiting.resolve(failure(waiting, `the converter could not start: ${reason}`));
      }
    }
  }

  finish(worker, job, result) {
    this.running.delete(worker);
    if (isLarge(job)) this.largeRunning = false;
    if (worker.onAllCpus || result.memoryBytes > idleMemoryBound || result.outOfMemory ||
        result.failed) {
      worker.terminate();
    } else {
      this.idle.push(worker);
    }
    if (result.outputs.length === 0) removeStore(job.store);
    job.resolve({...result, store: result.outputs.length > 0 ? job.store : null});
    this.dispatch();
  }
}

function failure(job, text) {
  return {clean: false, outOfMemory: false, problems: [`${job.path}: ${text}`], outputs: []};
}

function isLarge(job) {
  return job.file.size >= largeFileSize;
}
