// What the browser tests and the benchmark share: the site served from 127.0.0.1 on a free
// port, every request to it recorded, and Debian's Chromium driven by puppeteer-core.
import {createRequire} from 'node:module';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, statSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import path from 'node:path';

// The packages package-lock.json pins, as the build installed them.
export const nodeModules = process.env.DUMP2OBJ_NODE_MODULES;
const require = createRequire(path.join(nodeModules, 'index.js'));
export const puppeteer = require('puppeteer-core');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

// The two headers that make a page cross-origin isolated, which a host may send or not.
const isolatingHeaders = {'Cross-Origin-Opener-Policy': 'same-origin',
                          'Cross-Origin-Embedder-Policy': 'require-corp'};

// Serves the files of siteDir as any static host would, with the isolating headers where
// isolating; resolves to {origin, requests, close}.
export function serveSite(siteDir, {isolating = false} = {}) {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push(request.url);
    const urlPath = decodeURIComponent(new URL(request.url, 'http://host').pathname);
    let file = path.join(siteDir, path.normalize(urlPath));
    if (!file.startsWith(siteDir)) {
      response.writeHead(403).end();
      return;
    }
    try {
      if (statSync(file).isDirectory()) file = path.join(file, 'index.html');
      const body = readFileSync(file);
      response.writeHead(200, {'Content-Type': types[path.extname(file)] ?? 'application/octet-stream',
                               ...(isolating ? isolatingHeaders : {})});
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const {port} = server.address();
      resolve({origin: `http://127.0.0.1:${port}`, requests,
               close: () => new Promise((done) => server.close(done))});
    });
  });
}

// Headless Chromium from Debian's package, with a profile of its own that goes with it.
export async function launchChromium() {
  const profile = mkdtempSync(path.join(tmpdir(), 'dump2obj-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--enable-unsafe-swiftshader',
                `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: execFileSync('which', ['chromium'], {encoding: 'utf8'}).trim(),
    headless: true,
    args,
    ignoreDefaultArgs: ['--user-data-dir'],
    // The dumps' names are UTF-8, and Chromium takes a chosen file's path in the locale's
    // encoding: in the C locale, as under an empty environment, it finds none of them.
    env: {...process.env, LC_ALL: 'C.UTF-8'},
    protocolTimeout: 20 * 60 * 1000,
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}
