// What the page's test, its benchmark and its picture in the README share:
// the page served on 127.0.0.1 as any static host would, and Chromium.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { chromium } from 'playwright-core';

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.css': 'text/css', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

// Serves the files of dir; resolves to the server and its address.
export function serve(dir) {
  const root = path.resolve(dir);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    resolve({ server, address: `http://127.0.0.1:${server.address().port}/` });
  }));
}

// CHROMIUM, else chromium on PATH.
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH; set CHROMIUM');
}

// Headless, and quiet: nothing of Chromium's own reaches the network.
const options = () => ({
  executablePath: findChromium(),
  args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
         '--disable-sync', '--no-first-run'],
});

export function launch() {
  return chromium.launch(options());
}

// A browser with a profile in dir, as a user's is (only such a browser
// installs a page as an app): a context of its own.
export function launchWithProfile(dir) {
  return chromium.launchPersistentContext(dir, options());
}

// Waits until the program sleeps with every key handled and shown.
export async function settled(page, timeout = 60_000) {
  await page.waitForFunction(() => globalThis.Module?.page?.waiting === true, null, { timeout });
}

const namedKeys = {
  esc: 'Escape', enter: 'Enter', backspace: 'Backspace', tab: 'Tab', space: ' ',
  left: 'ArrowLeft', right: 'ArrowRight', up: 'ArrowUp', down: 'ArrowDown', break: 'Control+Pause',
  // The script's words for the page's own keys.
  undo: 'Control+z', redo: 'Control+y',
};

// The key script's tokens as the browser's key presses: a character, a
// name, a quoted text, each with an optional *N; "#" outside quotes starts a
// comment, and Idle presses nothing (the page polls by itself).
export function presses(script) {
  const keys = [];
  for (const match of script.matchAll(/"((?:[^"\\]|\\.)*)"(?:\*(\d+))?|#[^\n]*|(\S+)/g)) {
    if (match[0].startsWith('#')) continue;
    if (match[1] !== undefined) {
      const chars = [...match[1].replace(/\\(.)/g, '$1')];
      for (let i = 0; i < Number(match[2] ?? 1); i++) keys.push(...chars);
      continue;
    }
    const [, token, count] = match[3].match(/^(.+?)(?:\*(\d+))?$/);
    if (token.toLowerCase() === 'idle') continue;
    const key = token.length === 1 ? token : namedKeys[token.toLowerCase()];
    if (!key) throw new Error(`no browser key for ${token}`);
    for (let i = 0; i < Number(count ?? 1); i++) keys.push(key);
  }
  return keys;
}

// Types a key script into the page and waits until it is all shown.
export async function type(page, script, timeout = 60_000) {
  for (const key of presses(script)) await page.keyboard.press(key);
  await settled(page, timeout);
}
