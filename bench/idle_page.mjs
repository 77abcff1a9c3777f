// The page left alone for 10 s in headless Chromium: how often the program
// woke and how much of the page's main thread was busy.
//   node bench/idle_page.mjs BUILD_WEB   (make web-bench)
import { launch, serve, settled } from '../tests/web/browser.mjs';

const seconds = 10;
const { server, address } = await serve(process.argv[2] ?? 'build-web');
const browser = await launch();
const page = await browser.newPage();
await page.goto(address);
await settled(page);
await page.keyboard.press('ArrowRight');
await settled(page);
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
