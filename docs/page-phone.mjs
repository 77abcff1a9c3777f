// The page on a phone held upright, for the README: the house of
// docs/screen.keys drawn with a finger (its door and walls dragged, its roof
// marked by double taps) in headless Chromium, under it the row of keys.
//   node docs/page-phone.mjs [BUILD_WEB] [OUT.png]   (after make web and make web-browser)
import path from 'node:path';
import { launch, serve, settled } from '../tests/web/browser.mjs';

const repo = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const [webDir = path.join(repo, 'build-web'), out = path.join(repo, 'docs/page-phone.png')] = process.argv.slice(2);
const { server, address } = await serve(webDir);
const browser = await launch();
const context = await browser.newContext({
  viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
});
const page = await context.newPage();
await page.goto(address);
await settled(page);

const session = await context.newCDPSession(page);
const touch = (type, touchPoints) => session.send('Input.dispatchTouchEvent', { type, touchPoints });
const box = await page.locator('#screen').boundingBox();
const at = ([x, y]) => ({ x: box.x + ((x + 0.5) * box.width) / 320, y: box.y + ((y + 0.5) * box.height) / 200 });
async function drag(from, to) {
  const [a, b] = [at(from), at(to)];
  await touch('touchStart', [a]);
  for (let i = 1; i <= 8; i++) await touch('touchMove', [{ x: a.x + ((b.x - a.x) * i) / 8, y: a.y + ((b.y - a.y) * i) / 8 }]);
  await touch('touchEnd', []);
}
async function mark(pixel) {
  for (let i = 0; i < 2; i++) {
    await touch('touchStart', [at(pixel)]);
    await touch('touchEnd', []);
  }
}
await drag([150, 130], [150, 110]);
await drag([150, 110], [165, 110]);
await drag([165, 110], [165, 130]);
await drag([120, 90], [120, 130]);
await drag([120, 130], [200, 130]);
await drag([200, 130], [200, 90]);
await drag([200, 90], [120, 90]);
for (const point of [[120, 90], [160, 60], [160, 60], [200, 90]]) await mark(point);
await settled(page);
await page.screenshot({ path: out });
await browser.close();
server.close();
console.log(`the page on a phone: ${out}`);
