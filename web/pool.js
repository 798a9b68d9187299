// The workers that convert files, as many as the browser says it has CPUs: files are handed
// out in the order given, each to the next free worker. A large file runs alone among the large
// ones, since several at once could take more memory than the page may have. A WebAssembly
// memory never shrinks: a worker whose memory grew past a bound is replaced once its file is
// done, so that the memory goes back, and the idle workers end when the list is cleared.

export const largeFileSize = 64 << 20;
// Twice the converter's memory at its start.
const idleMemoryBound = 32 << 20;

export class ConverterPool {
  constructor(size) {
    this.size = Math.max(1, size);
    this.idle = [];
    this.starting = 0;
    this.queue = [];
    this.nextId = 1;
    this.largeRunning = false;
    this.running = new Map();  // worker -> job
  }

  // Converts file, named path; onProgress(stage, fraction) while it runs. Resolves to the
  // worker's 'done' message, or to {cancelled: true} once signal is aborted.
  convert(file, path, onProgress, signal) {
    return new Promise((resolve) => {
      const job = {id: this.nextId++, file, path, onProgress, resolve};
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
    }
    job.resolve({cancelled: true});
    this.dispatch();
  }

  dispatch() {
    while (this.queue.length > 0) {
      const index = this.queue.findIndex((job) => !this.largeRunning || !isLarge(job));
      if (index < 0) return;
      const worker = this.idle.pop();
      if (!worker) {
        if (this.running.size + this.starting < this.size) this.startWorker();
        return;
      }
      const [job] = this.queue.splice(index, 1);
      if (isLarge(job)) this.largeRunning = true;
      this.running.set(worker, job);
      worker.postMessage({id: job.id, file: job.file, path: job.path});
    }
  }

  startWorker() {
    ++this.starting;
    const worker = new Worker(new URL('convert_worker.js', import.meta.url), {type: 'module'});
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
      --this.starting;
      this.idle.push(worker);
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
    // It failed before it was ready. With no worker left to convert, the files waiting fail.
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
    if (result.memoryBytes > idleMemoryBound || result.outOfMemory || result.failed) {
      worker.terminate();
    } else {
      this.idle.push(worker);
    }
    job.resolve(result);
    this.dispatch();
  }
}

function failure(job, text) {
  return {clean: false, outOfMemory: false, problems: [`${job.path}: ${text}`], outputs: []};
}

function isLarge(job) {
  return job.file.size >= largeFileSize;
}
