// The README's pictures of the page, in headless Chromium: the house of
// docs/screen.keys typed on a desktop (and its help, F1), and drawn with a
// finger (its walls and door dragged, its roof marked by double taps) on a
// phone held upright and sideways and on a tablet; each saved as HOUSE.BAS,
// so that the list shows it.
//   node docs/page-pictures.mjs [BUILD_WEB]   (after make web and make web-browser)
import fs from 'node:fs';
import path from 'node:path';
import { launch, serve, settled, type } from '../tests/web/browser.mjs';

const repo = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const [webDir = path.join(repo, 'build-web')] = process.argv.slice(2);
const screens = [
  // file, viewport, device pixel ratio, touch
  ['page.png', 1366, 768, 1, false],
  ['page-phone.png', 390, 844, 2, true],
  ['page-phone-sideways.png', 844, 390, 2, true],
  ['page-tablet.png', 820, 1180, 1, true],
  // F1 on the desktop.
  ['page-help.png', 1366, 768, 1, false],
];
const { server, address } = await serve(webDir);
const browser = await launch();

async function drawByFinger(context, page) {
  const session = await context.newCDPSession(page);
  const touch = (kind, touchPoints) => session.send('Input.dispatchTouchEvent', { type: kind, touchPoints });
  const box = await page.locator('#screen').boundingBox();
  const at = ([x, y]) => ({ x: box.x + ((x + 0.5) * box.width) / 320, y: box.y + ((y + 0.5) * box.height) / 200 });
  const drag = async (from, to) => {
    const [a, b] = [at(from), at(to)];
    await touch('touchStart', [a]);
    for (let i = 1; i <= 8; i++) await touch('touchMove', [{ x: a.x + ((b.x - a.x) * i) / 8, y: a.y + ((b.y - a.y) * i) / 8 }]);
    await touch('touchEnd', []);
  };
  const mark = async (pixel) => {
    for (let i = 0; i < 2; i++) {
      await touch('touchStart', [at(pixel)]);
      await touch('touchEnd', []);
    }
  };
  await drag([120, 130], [200, 130]);
  await drag([200, 130], [200, 90]);
  await drag([200, 90], [120, 90]);
  await drag([120, 90], [120, 130]);
  for (const point of [[120, 90], [160, 60], [160, 60], [200, 90]]) await mark(point);
  await drag([150, 130], [150, 110]);
  await drag([150, 110], [165, 110]);
  await drag([165, 110], [165, 130]);
  await settled(page);
  // S on the keys under the picture, the name in the field the device's
  // keyboard types in, Enter.
  await page.tap('#touch button:visible >> text="S"');
  await settled(page);
  await page.locator('#name').pressSequentially('house');
  await page.tap('#touch button:visible >> text="Enter"');
  await settled(page);
}

for (const [file, width, height, scale, touch] of screens) {
  const context = await browser.newContext({
    viewport: { width, height }, deviceScaleFactor: scale, isMobile: touch, hasTouch: touch,
  });
  const page = await context.newPage();
  await page.goto(address);
  await settled(page);
  if (touch) {
    await drawByFinger(context, page);
  } else {
    await type(page, fs.readFileSync(path.join(repo, 'docs/screen.keys'), 'utf8'));
  }
  // Nothing focused but the picture, as after drawing.
  await page.evaluate(() => document.activeElement.blur());
  await page.mouse.move(0, 0);
  if (file === 'page-help.png') await page.keyboard.press('F1');
  await page.screenshot({ path: path.join(repo, 'docs', file) });
  await context.close();
  console.log(`docs/${file}: ${width} x ${height}${touch ? ', touch' : ''}`);
}
await browser.close();
server.close();
