// The page in headless Chromium: from an arrow key's keydown to the frame
// that shows it drawn on the canvas, and the page left alone for 10 s: how
// often the program woke and how much of the page's main thread was busy.
//   node bench/page.mjs BUILD_WEB   (make web-bench)
import { launch, serve, settled } from '../tests/web/browser.mjs';

const seconds = 10;
const { server, address } = await serve(process.argv[2] ?? 'build-web');
const browser = await launch();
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
await browser.close();
server.close();
