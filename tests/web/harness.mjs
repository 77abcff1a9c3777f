// What the page's tests share: the page served and Chromium launched for
// the whole file, the headless program as the reference, a page in a
// browser of its own, and the hands that draw on it (keys, a mouse, a
// finger). Each test file is run as
//   node tests/web/NAME_test.mjs BUILD_WEB LINESKETCH
// CHROMIUM names the browser when it is not "chromium" on PATH.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, serve, settled as settledIn, type as typeIn } from './browser.mjs';

export const [webDir, program] = process.argv.slice(2).map((p) => path.resolve(p));
assert.ok(webDir && program, 'usage: node tests/web/NAME_test.mjs BUILD_WEB LINESKETCH');
export const repo = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
export const timeout = 60_000;

// --- the headless program, the reference --------------------------------

// Plays a key script in a new folder; returns the screenshot's bytes and
// every file the session saved, and what it said on standard error. The page
// polls on after the last key until a pass changes nothing, as a window
// does: one more pass with no key ("Idle") rewrites the status text that the
// last key's pass may have wiped.
export function headless(keys, { picture, files = {} } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'linesketch-page-'));
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
  const args = ['--headless', '--screenshot', 'screen.png'];
  if (keys !== undefined) {
    fs.writeFileSync(path.join(dir, 'keys'), keys + '\nIdle\n');
    args.push('--keys', 'keys');
  }
  if (picture) args.push(picture);
  const run = spawnSync(program, args, { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
  const saved = {};
  for (const name of fs.readdirSync(dir)) {
    if (name.endsWith('.BAS') && !(name in files)) saved[name] = fs.readFileSync(path.join(dir, name));
  }
  const result = {
    status: run.status,
    stderr: run.stderr.toString(),
    screenshot: fs.existsSync(path.join(dir, 'screen.png')) ? fs.readFileSync(path.join(dir, 'screen.png')) : null,
    saved,
  };
  fs.rmSync(dir, { recursive: true });
  return result;
}

// The browser and the page's address, for the whole file.
export const site = { browser: null, server: null, address: null };

before(async () => {
  ({ server: site.server, address: site.address } = await serve(webDir));
  site.browser = await launch();
});

after(async () => {
  await site.browser?.close();
  site.server?.close();
});

// Whatever the page's Content-Security-Policy blocks in the context's
// pages, across reloads, as "directive blocked-address".
export async function watchPolicy(context) {
  const violations = [];
  await context.exposeBinding('reportViolation', (source, line) => violations.push(line));
  await context.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      globalThis.reportViolation(`${event.effectiveDirective} ${event.blockedURI}`);
    }, true);
  });
  return violations;
}

// A page in a browser of its own (its own storage), with the program started.
export async function openPage({ width = 1024, height = 800, scale = 1, touch = false } = {}) {
  const context = await site.browser.newContext({
    viewport: { width, height }, deviceScaleFactor: scale, acceptDownloads: true,
    hasTouch: touch, isMobile: touch,
  });
  const violations = await watchPolicy(context);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(site.address);
  await settled(page);
  // Every page ends with no error of its script, and nothing it did was
  // against its Content-Security-Policy.
  const close = async () => {
    assert.deepEqual(problems, []);
    assert.deepEqual(violations, []);
    await context.close();
  };
  return { page, context, close, violations };
}

export const settled = (page) => settledIn(page, timeout);

export const type = (page, script) => typeIn(page, script, timeout);

// The marker the page draws around the cursor, over black only
// (platform/cursor_marker.h): orange, none of the editor's colours.
export const markerColour = [255, 160, 0];

// How many of the canvas's 64,000 pixels differ from a PNG's. Unless
// `exact`, the marker around the cursor is masked: a pixel of its colour
// where the PNG is black counts as the PNG's.
export async function pixelsDiffering(page, png, { exact = false } = {}) {
  return page.evaluate(async ([base64, masked, colour]) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
      { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const reference = new OffscreenCanvas(320, 200).getContext('2d');
    reference.drawImage(bitmap, 0, 0);
    const expected = reference.getImageData(0, 0, 320, 200).data;
    const shown = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
    let differing = 0;
    for (let i = 0; i < expected.length; i += 4) {
      const black = expected[i] === 0 && expected[i + 1] === 0 && expected[i + 2] === 0;
      const marked = shown[i] === colour[0] && shown[i + 1] === colour[1] && shown[i + 2] === colour[2];
      if (masked && black && marked) continue;
      if (expected[i] !== shown[i] || expected[i + 1] !== shown[i + 1] || expected[i + 2] !== shown[i + 2]) {
        differing += 1;
      }
    }
    return differing;
  }, [png.toString('base64'), !exact, markerColour]);
}

export async function downloaded(page, click) {
  const [download] = await Promise.all([page.waitForEvent('download', { timeout }), click()]);
  return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
}

export async function screenshotLink(page) {
  return downloaded(page, () => page.click('#screenshot'));
}

export async function fileLink(page, name) {
  return downloaded(page, () => page.click(`#files a[download="${name}"]`));
}

export const house = fs.readFileSync(path.join(repo, 'docs/screen.keys'), 'utf8');

// --- the pointer --------------------------------------------------------

// A phone held upright.
export const phone = { width: 390, height: 844, scale: 3, touch: true };

// Where on the page the middle of a pixel of the picture is.
export async function pagePoint(page, [x, y]) {
  const box = await page.locator('#screen').boundingBox();
  return { x: box.x + ((x + 0.5) * box.width) / 320, y: box.y + ((y + 0.5) * box.height) / 200 };
}

// A finger on the screen, as the touch screen reports it to the browser.
export async function finger(page) {
  const session = await page.context().newCDPSession(page);
  const touch = (type, touchPoints) => session.send('Input.dispatchTouchEvent', { type, touchPoints });
  const tap = async (pixel) => {
    const point = await pagePoint(page, pixel);
    await touch('touchStart', [point]);
    await touch('touchEnd', []);
  };
  return {
    async drag(from, to) {
      const [a, b] = [await pagePoint(page, from), await pagePoint(page, to)];
      await touch('touchStart', [a]);
      for (let i = 1; i <= 8; i++) {
        await touch('touchMove', [{ x: a.x + ((b.x - a.x) * i) / 8, y: a.y + ((b.y - a.y) * i) / 8 }]);
      }
      await touch('touchEnd', []);
    },
    async mark(pixel) {
      await tap(pixel);
      await tap(pixel);
    },
  };
}

// A mouse: drags with the main button, marks with the right button and
// with a double click, one after the other.
export function mouse(page) {
  let marks = 0;
  return {
    async drag(from, to) {
      const [a, b] = [await pagePoint(page, from), await pagePoint(page, to)];
      await page.mouse.move(a.x, a.y);
      await page.mouse.down();
      await page.mouse.move(b.x, b.y, { steps: 8 });
      await page.mouse.up();
    },
    async mark(pixel) {
      const point = await pagePoint(page, pixel);
      marks += 1;
      if (marks % 2) {
        await page.mouse.click(point.x, point.y, { button: 'right' });
      } else {
        await page.mouse.dblclick(point.x, point.y);
      }
    },
  };
}

// The README's house (docs/screen.keys) by the pointer: the door and the
// walls dragged, the roof marked point by point.
export const houseByPointer = [
  ['drag', [150, 130], [150, 110]], ['drag', [150, 110], [165, 110]], ['drag', [165, 110], [165, 130]],
  ['drag', [120, 90], [120, 130]], ['drag', [120, 130], [200, 130]],
  ['drag', [200, 130], [200, 90]], ['drag', [200, 90], [120, 90]],
  ['mark', [120, 90]], ['mark', [160, 60]], ['mark', [160, 60]], ['mark', [200, 90]],
];

// The buttons under the screen, by what they say.
export async function tapButton(page, label) {
  await page.tap(`#touch button:visible >> text="${label}"`);
}

