// The page in headless Chromium: how long a navigation takes to draw its
// first frame and how many bytes it fetches, from an arrow key's keydown to
// the frame that shows it drawn on the canvas, the page left alone for
// 10 s: how often the program woke and how much of the page's main thread
// was busy; and with 20,000 pictures in the browser's storage, how long a
// reload takes to the running program and the longest the main thread is
// blocked by a save.
//   node bench/page.mjs BUILD_WEB   (make web-bench)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, serve, settled } from '../tests/web/browser.mjs';

const seconds = 10;
const navigations = 21;
const site = process.argv[2] ?? 'build-web';
const { server, address } = await serve(site);
const browser = await launch();

// Milliseconds from the start of the navigation to the first picture put on
// a canvas, each in a browser context of its own (nothing cached, nothing
// compiled before), the median of many; and the files it asked for.
async function firstFrame(url) {
  const times = [];
  const files = new Set();
  for (let i = 0; i < navigations; i++) {
    const context = await browser.newContext();
    await context.addInitScript(() => {
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (...args) {
        globalThis.firstFrameAt ??= performance.now();
        return put.apply(this, args);
      };
    });
    const page = await context.newPage();
    page.on('request', (request) => files.add(new URL(request.url()).pathname));
    await page.goto(url);
    await page.waitForFunction(() => globalThis.firstFrameAt !== undefined);
    times.push(await page.evaluate(() => globalThis.firstFrameAt));
    await context.close();
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], files: [...files].sort() };
}

// The least a page that draws one canvas can take here: its own script
// puts one picture on it.
const empty = fs.mkdtempSync(path.join(os.tmpdir(), 'linesketch-empty-'));
fs.writeFileSync(path.join(empty, 'index.html'),
  '<!doctype html><meta charset="utf-8"><canvas id="c" width="320" height="200"></canvas><script src="draw.js"></script>');
fs.writeFileSync(path.join(empty, 'draw.js'),
  "const c = document.getElementById('c').getContext('2d'); c.putImageData(c.createImageData(320, 200), 0, 0);");
const emptyServed = await serve(empty);
const baseline = await firstFrame(emptyServed.address);
emptyServed.server.close();
fs.rmSync(empty, { recursive: true });

const start = await firstFrame(address);
// Both figures follow how busy the machine is.
console.log(`the page, navigation to its first frame on the canvas: ${start.median.toFixed(1)} ms median of ` +
  `${navigations} (a page drawing one canvas: ${baseline.median.toFixed(1)} ms); goal <= 50 ms, 96 ms before ` +
  `(load average ${os.loadavg()[0].toFixed(1)})`);
let raw = 0;
let compressed = 0;
for (const file of start.files) {
  const bytes = fs.readFileSync(path.join(site, file === '/' ? 'index.html' : file));
  raw += bytes.length;
  compressed += zlib.gzipSync(bytes, { level: 9 }).length;
}
console.log(`the page's files (${start.files.join(' ')}): ${(raw / 1000).toFixed(0)} kB, ` +
  `${(compressed / 1000).toFixed(0)} kB gzip-compressed; goal <= 140 kB compressed, 644 kB (182 kB) before`);

const page = await browser.newPage();
await page.goto(address);
await settled(page);
await page.keyboard.press('ArrowRight');
await settled(page);

// When each keydown reached the page, and when its frame was on the canvas.
await page.evaluate(() => {
  globalThis.latencies = [];
  let pressed = null;
  // On the window, in the capture phase: before the program's own listener.
  window.addEventListener('keydown', () => { pressed = performance.now(); }, true);
  const draw = Module.page.draw;
  Module.page.draw = (rgba) => {
    draw(rgba);
    if (pressed !== null) globalThis.latencies.push(performance.now() - pressed);
    pressed = null;
  };
});
for (let i = 0; i < 200; i++) {
  await page.keyboard.press(i % 2 ? 'ArrowLeft' : 'ArrowRight');
  await settled(page);
}
const latencies = (await page.evaluate(() => globalThis.latencies)).sort((a, b) => a - b);
const at = (share) => latencies[Math.min(latencies.length - 1, Math.floor(share * latencies.length))];
console.log(`the page, keydown to frame on the canvas: ${(at(0.5) * 1000).toFixed(0)} µs median, ` +
  `${(at(0.99) * 1000).toFixed(0)} µs p99 (${latencies.length} arrow keys)`);
const session = await page.context().newCDPSession(page);
await session.send('Performance.enable');
const busy = async () => (await session.send('Performance.getMetrics')).metrics
  .find((metric) => metric.name === 'TaskDuration').value;
const wakeUps = () => page.evaluate(() => Module.page.wakeUps);
const [busyBefore, wokenBefore] = [await busy(), await wakeUps()];
await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
const [busyAfter, wokenAfter] = [await busy(), await wakeUps()];
// Reading the figures is itself a little work on the page's thread.
console.log(`the page idle for ${seconds} s: ${wokenAfter - wokenBefore} wake-ups of the program, ` +
  `main thread busy ${(((busyAfter - busyBefore) / seconds) * 100).toFixed(2)} % ` +
  `(${((busyAfter - busyBefore) * 1000).toFixed(1)} ms)`);

// 20,000 pictures, put straight into the browser's storage.
const many = 20_000;
const stored = await browser.newPage();
await stored.goto(address);
await settled(stored);
await stored.evaluate((count) => new Promise((resolve, reject) => {
  const request = indexedDB.open('linesketch', 1);
  request.onupgradeneeded = () => request.result.createObjectStore('pictures');
  request.onsuccess = () => {
    const transaction = request.result.transaction('pictures', 'readwrite');
    const bytes = new TextEncoder().encode('LINE (155, 100)-(195, 100), 13\r\n');
    for (let i = 0; i < count; i++) {
      transaction.objectStore('pictures').put(bytes, 'P' + String(i).padStart(5, '0') + '.BAS');
    }
    transaction.oncomplete = () => { request.result.close(); resolve(); };
    transaction.onerror = () => reject(transaction.error);
  };
  request.onerror = () => reject(request.error);
}), many);
await stored.addInitScript(() => {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    globalThis.firstFrameAt ??= performance.now();
    return put.apply(this, args);
  };
});
const reloads = [];
for (let i = 0; i < 5; i++) {
  await stored.reload();
  await settled(stored);
  reloads.push(await stored.evaluate(() => globalThis.firstFrameAt));
}
reloads.sort((a, b) => a - b);
console.log(`the page with ${many} pictures, a reload to the running program's first frame: ` +
  `${reloads[2].toFixed(0)} ms median of 5; goal <= 1000 ms`);

// The longest task of the page's main thread from a save's Enter until the
// picture is listed and kept, from Chromium's trace.
async function longestTask(page, name) {
  await page.keyboard.press('s');
  for (const c of name) await page.keyboard.press(c);
  await settled(page);
  await browser.startTracing(page, { categories: ['toplevel', 'devtools.timeline', 'disabled-by-default-devtools.timeline'] });
  await page.keyboard.press('Enter');
  await settled(page);
  await page.evaluate(() => Module.page.whenStored());
  const trace = JSON.parse((await browser.stopTracing()).toString());
  const mains = new Set(trace.traceEvents.filter((event) => event.name === 'thread_name' && event.args.name === 'CrRendererMain')
    .map((event) => `${event.pid} ${event.tid}`));
  const tasks = trace.traceEvents.filter((event) => (event.name === 'RunTask' || event.name === 'ThreadControllerImpl::RunTask') &&
    event.ph === 'X' && mains.has(`${event.pid} ${event.tid}`));
  if (tasks.length === 0) throw new Error('no task of the main thread in the trace');
  return Math.max(...tasks.map((event) => event.dur)) / 1000;
}
const saves = [];
for (const name of ['aa', 'p09999x', 'zz', 'p1', 'mm']) saves.push(await longestTask(stored, name));
const sortedSaves = [...saves].sort((a, b) => a - b);
console.log(`(each: ${saves.map((ms) => ms.toFixed(1)).join(", ")} ms)`);
console.log(`the page with ${many} pictures, the longest main-thread task of a save: ` +
  `${sortedSaves[2].toFixed(1)} ms median of 5, ${sortedSaves[4].toFixed(1)} ms at most; goal <= 16 ms`);
await browser.close();
server.close();
