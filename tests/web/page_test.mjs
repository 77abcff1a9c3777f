// The page in a real browser (Chromium, driven by playwright-core), held to
// the headless program: the same keys give the same screen pixel for pixel,
// the same saved files byte for byte and the same screenshot file.
//   node tests/web/page_test.mjs BUILD_WEB LINESKETCH
// CHROMIUM names the browser when it is not "chromium" on PATH.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, serve, settled as settledIn, type as typeIn } from './browser.mjs';

const [webDir, program] = process.argv.slice(2).map((p) => path.resolve(p));
assert.ok(webDir && program, 'usage: node page_test.mjs BUILD_WEB LINESKETCH');
const repo = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const timeout = 60_000;

// --- the headless program, the reference --------------------------------

// Plays a key script in a new folder; returns the screenshot's bytes and
// every file the session saved, and what it said on standard error. The page
// polls on after the last key until a pass changes nothing, as a window
// does: one more pass with no key ("Idle") rewrites the status text that the
// last key's pass may have wiped.
function headless(keys, { picture, files = {} } = {}) {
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

let browser;
let server;
let address;

before(async () => {
  ({ server, address } = await serve(webDir));
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.close();
});

// A page in a browser of its own (its own storage), with the program started.
async function openPage({ width = 1024, height = 800, scale = 1 } = {}) {
  const context = await browser.newContext({
    viewport: { width, height }, deviceScaleFactor: scale, acceptDownloads: true,
  });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(address);
  await settled(page);
  // Every page ends with no error of its script.
  const close = async () => {
    assert.deepEqual(problems, []);
    await context.close();
  };
  return { page, context, close };
}

const settled = (page) => settledIn(page, timeout);

const type = (page, script) => typeIn(page, script, timeout);

// How many of the canvas's 64,000 pixels differ from a PNG's.
async function pixelsDiffering(page, png) {
  return page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
      { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const reference = new OffscreenCanvas(320, 200).getContext('2d');
    reference.drawImage(bitmap, 0, 0);
    const expected = reference.getImageData(0, 0, 320, 200).data;
    const shown = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
    let differing = 0;
    for (let i = 0; i < expected.length; i += 4) {
      if (expected[i] !== shown[i] || expected[i + 1] !== shown[i + 1] || expected[i + 2] !== shown[i + 2]) {
        differing += 1;
      }
    }
    return differing;
  }, png.toString('base64'));
}

async function downloaded(page, click) {
  const [download] = await Promise.all([page.waitForEvent('download', { timeout }), click()]);
  return { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
}

async function screenshotLink(page) {
  return downloaded(page, () => page.click('#screenshot'));
}

async function fileLink(page, name) {
  return downloaded(page, () => page.click(`#files a[download="${name}"]`));
}

const house = fs.readFileSync(path.join(repo, 'docs/screen.keys'), 'utf8');

describe('the page draws and saves as the program does', { timeout: 10 * timeout }, () => {
  const cases = [
    ['the start-up screen', ''],
    ['the house of the README, saved', house],
    ['a cleared picture and a second save', 'Left*4 Space Up*5 Space C Right*3 Space Down*2 Space S "two" Enter'],
    ['the prompt edited with Backspace, Tab and a text', 'Space Right Space S "abc" Backspace*2 Tab "x.y" Enter'],
    ['a save the file system refuses', 'Space Down Space S "nofolder/pic" Enter'],
    ['a hidden name, then a failed save after a good one', 'Space Up Space S ".x" Enter S "no/x" Enter'],
    ['the cursor at the edges', 'Left*40 Up*30 Space Right*70 Down*45 Space'],
    ['keys the editor passes over', 'x y 1 ! Tab Enter Backspace Left'],
  ];
  for (const [name, keys] of cases) {
    test(name, { timeout }, async () => {
      const expected = headless(keys);
      assert.equal(expected.status, 0, expected.stderr);
      const { page, close } = await openPage();
      await type(page, keys);
      assert.equal(await pixelsDiffering(page, expected.screenshot), 0);
      // What the program says on standard error, the page says under the canvas.
      assert.equal(await page.locator('#message').textContent(), expected.stderr.trim());
      const screenshot = await screenshotLink(page);
      assert.match(screenshot.name, /^linesketch-\d{3}\.png$/);
      assert.ok(screenshot.bytes.equals(expected.screenshot), 'the screenshot is the --screenshot file');
      const listed = await page.locator('#files a').allTextContents();
      assert.deepEqual(listed, Object.keys(expected.saved).sort());
      for (const [file, bytes] of Object.entries(expected.saved)) {
        const link = await fileLink(page, file);
        // Browsers never download a hidden file: Chromium drops the leading dots.
        assert.equal(link.name, file.replace(/^\.+/, ''));
        assert.ok(link.bytes.equals(bytes), `${file} holds what the program saves`);
      }
      await close();
    });
  }
});

describe('the page keeps its browser', { timeout: 5 * timeout }, () => {
  test('keys the editor takes do not scroll or navigate; the browser keeps its own', { timeout }, async () => {
    const { page, close } = await openPage();
    await page.evaluate(() => {
      globalThis.prevented = {};
      window.addEventListener('keydown', (event) => {
        globalThis.prevented[event.key] = event.defaultPrevented;
      });
    });
    for (const key of ['ArrowDown', ' ', 'Backspace', 'Tab', 'a', 'F1', 'Control+c']) {
      await page.keyboard.press(key);
    }
    await settled(page);
    assert.deepEqual(await page.evaluate(() => globalThis.prevented), {
      ArrowDown: true, ' ': true, Backspace: true, Tab: true, a: true, F1: false, c: false, Control: false,
    });
    // Ctrl+S is not the browser's "save page" here.
    await page.keyboard.press('Control+s');
    assert.equal(await page.evaluate(() => globalThis.prevented.s), true);
    await close();
  });

  test('Alt+Enter fills the screen with the picture and back', { timeout }, async () => {
    const { page, close } = await openPage();
    await page.keyboard.press('Alt+Enter');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'stage', null, { timeout });
    await page.keyboard.press('Alt+Enter');
    await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout });
    // The editor saw no Enter.
    assert.equal(await pixelsDiffering(page, headless('').screenshot), 0);
    await close();
  });

  test('Alt with a letter types nothing, in the editor or the prompt', { timeout }, async () => {
    const { page, close } = await openPage();
    await type(page, 'Space Right Space S "p"');
    await page.keyboard.press('Alt+s');
    await page.keyboard.press('Alt+x');
    await type(page, '"ic" Enter');
    const expected = headless('Space Right Space S "pic" Enter');
    assert.deepEqual(await page.locator('#files a').allTextContents(), ['PIC.BAS']);
    assert.equal(await pixelsDiffering(page, expected.screenshot), 0);
    await close();
  });

  test("Shift+Tab reaches the buttons, whose keys are then the page's", { timeout }, async () => {
    const { page, close } = await openPage();
    // Asked for early: Chromium hands the dialog over only once it knows.
    const chooser = page.waitForEvent('filechooser', { timeout });
    await page.keyboard.press('Shift+Tab');
    const focused = await page.evaluate(() => document.activeElement.id);
    assert.ok(['open', 'screenshot'].includes(focused), focused);
    // Enter presses the button instead of reaching the editor.
    await page.focus('#open');
    await page.keyboard.press('Enter');
    await (await chooser).setFiles([]);  // the user closes it
    await page.focus('#screenshot');
    assert.equal((await downloaded(page, () => page.keyboard.press('Enter'))).name, 'linesketch-001.png');
    // Back on the screen, the arrows move the cursor again.
    await page.focus('#screen');
    await type(page, 'Right*2');
    assert.equal(await pixelsDiffering(page, headless('Right*2').screenshot), 0);
    await close();
  });

  const sizes = [
    // viewport, device pixel ratio
    [1024, 800, 1],
    [700, 500, 1],
    [1024, 800, 2],
    [1280, 1024, 1.5],
    [300, 200, 1],
  ];
  // The largest whole multiple at 4:3 that fits the stage, in device pixels.
  async function assertFits(page, ratio) {
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const shown = await page.evaluate(() => {
      const stage = document.getElementById('stage').getBoundingClientRect();
      const canvas = document.getElementById('screen').getBoundingClientRect();
      return {
        stage: [stage.width, stage.height], canvas: [canvas.width, canvas.height],
        // Where the screen starts: never left of or above the stage.
        offset: [canvas.left - stage.left, canvas.top - stage.top],
      };
    });
    assert.ok(shown.offset[0] > -0.01 && shown.offset[1] > -0.01, JSON.stringify(shown));
    const fits = Math.max(1, Math.floor(Math.min(shown.stage[0] * ratio / 320, shown.stage[1] * ratio / 240)));
    assert.ok(Math.abs(shown.canvas[0] * ratio - 320 * fits) < 0.01, JSON.stringify(shown));
    assert.ok(Math.abs(shown.canvas[1] * ratio - 240 * fits) < 0.01, JSON.stringify(shown));
    return fits;
  }

  for (const [width, height, ratio] of sizes) {
    test(`at ${width} x ${height}, ${ratio} device pixels a pixel, the screen is a whole multiple at 4:3`, { timeout }, async () => {
      const { page, close } = await openPage({ width, height, scale: ratio });
      await assertFits(page, ratio);
      await close();
    });
  }

  test('the screen follows the window and the files listed under it', { timeout }, async () => {
    const { page, close } = await openPage({ width: 1000, height: 1000 });
    assert.equal(await assertFits(page, 1), 3);
    await page.setViewportSize({ width: 760, height: 640 });
    assert.equal(await assertFits(page, 1), 2);
    // A window where the height just allows scale 3, until the list under
    // the screen needs a second line.
    await page.setViewportSize({ width: 1000, height: 1000 });
    const bars = 1000 - (await page.evaluate(() => document.getElementById('stage').clientHeight));
    await page.setViewportSize({ width: 1000, height: 720 + bars + 4 });
    assert.equal(await assertFits(page, 1), 3);
    await type(page, 'S "one" Enter');
    assert.equal(await assertFits(page, 1), 3, 'the first save keeps the screen where it was');
    for (const name of ['two', 'three', 'four', 'five', 'six', 'seven', 'eight']) {
      await type(page, `S "${name}" Enter`);
    }
    assert.equal(await assertFits(page, 1), 2);
    await close();
  });
});

describe('the session ends and starts again', { timeout: 5 * timeout }, () => {
  test('Esc leaves a black text screen and Start again a new session', { timeout }, async () => {
    const { page, close } = await openPage();
    await type(page, 'Space Right*3 Space Esc');
    assert.equal(await page.getAttribute('body', 'data-session'), 'ended');
    assert.ok(await page.isVisible('#ended'));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'again');
    assert.ok(await page.isDisabled('#screenshot'), 'no screen to take');
    // Keys now belong to the page: Enter presses the focused button.
    await page.keyboard.press('Enter');
    await settled(page);
    assert.equal(await page.getAttribute('body', 'data-session'), 'running');
    assert.equal(await pixelsDiffering(page, headless('').screenshot), 0);
    await close();
  });

  test('Ctrl+Pause asks for a key, which ends the session', { timeout }, async () => {
    const { page, close } = await openPage();
    await type(page, 'Space Right*3 Break');
    assert.equal(await page.getAttribute('body', 'data-session'), 'running', 'waits for the key');
    await page.keyboard.press('q');
    await settled(page);
    assert.equal(await page.getAttribute('body', 'data-session'), 'ended');
    await close();
  });

  test('a held key that answers the break does not start again by itself', { timeout }, async () => {
    const { page, close } = await openPage();
    await type(page, 'Break');
    await page.keyboard.down('Enter');
    for (let i = 0; i < 5; i++) await page.keyboard.down('Enter');  // the key repeats
    await page.keyboard.up('Enter');
    await settled(page);
    assert.equal(await page.getAttribute('body', 'data-session'), 'ended');
    await close();
  });

  test('saved pictures stay after a reload', { timeout }, async () => {
    const { page, close } = await openPage();
    await type(page, 'Space Right Space S "kept" Enter');
    const before = await fileLink(page, 'KEPT.BAS');
    // The browser's storage is written after the save.
    await page.evaluate(() => Module.page.whenStored());
    await page.reload();
    await settled(page);
    assert.deepEqual(await page.locator('#files a').allTextContents(), ['KEPT.BAS']);
    assert.ok((await fileLink(page, 'KEPT.BAS')).bytes.equals(before.bytes));
    await close();
  });

  test("pages open side by side keep each other's pictures", { timeout }, async () => {
    const context = await browser.newContext({ acceptDownloads: true });
    const pages = [];
    for (const name of ['first', 'second']) {
      const page = await context.newPage();
      await page.goto(address);
      await settled(page);
      pages.push(page);
    }
    await type(pages[0], 'S "first" Enter');
    await type(pages[1], 'Space Right Space S "second" Enter');
    for (const page of pages) await page.evaluate(() => Module.page.whenStored());
    const third = await context.newPage();
    await third.goto(address);
    await settled(third);
    assert.deepEqual(await third.locator('#files a').allTextContents(), ['FIRST.BAS', 'SECOND.BAS']);
    await context.close();
  });
});

describe('opening a picture', { timeout: 5 * timeout }, () => {
  const saved = headless(house).saved['HOUSE.BAS'];

  test('a chosen file opens as the program opens it, and saves back the same', { timeout }, async () => {
    const expected = headless('', { picture: 'HOUSE.BAS', files: { 'HOUSE.BAS': saved } });
    const { page, close } = await openPage();
    await type(page, 'Space Right Space');  // a drawing the picture replaces
    await page.setInputFiles('#open-file', { name: 'HOUSE.BAS', mimeType: 'text/plain', buffer: saved });
    await page.waitForFunction(() => document.title === 'linesketch: HOUSE.BAS', null, { timeout });
    await settled(page);
    assert.equal(await pixelsDiffering(page, expected.screenshot), 0);
    await type(page, 'S "house" Enter');
    assert.ok((await fileLink(page, 'HOUSE.BAS')).bytes.equals(saved));
    await close();
  });

  test('a picture in other colours opens with the note the program prints', { timeout }, async () => {
    const text = 'LINE (5, 5)-(100, 50), 4\r\n';
    const expected = headless('', { picture: 'RED.BAS', files: { 'RED.BAS': text } });
    assert.match(expected.stderr, /colours other than 13/);
    const { page, close } = await openPage();
    await page.setInputFiles('#open-file', { name: 'RED.BAS', mimeType: 'text/plain', buffer: Buffer.from(text) });
    await page.waitForFunction(() => document.title === 'linesketch: RED.BAS', null, { timeout });
    await settled(page);
    assert.equal(await page.locator('#message').textContent(), expected.stderr.trim());
    assert.equal(await pixelsDiffering(page, expected.screenshot), 0);
    await close();
  });

  test('a file dropped on the page opens too', { timeout }, async () => {
    const expected = headless('', { picture: 'HOUSE.BAS', files: { 'HOUSE.BAS': saved } });
    const { page, close } = await openPage();
    const dropped = await page.evaluateHandle((text) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([text], 'HOUSE.BAS', { type: 'text/plain' }));
      return transfer;
    }, saved.toString('latin1'));
    await page.dispatchEvent('#stage', 'drop', { dataTransfer: dropped });
    await page.waitForFunction(() => document.title === 'linesketch: HOUSE.BAS', null, { timeout });
    await settled(page);
    assert.equal(await pixelsDiffering(page, expected.screenshot), 0);
    await close();
  });

  const bad = [
    ['BAD.BAS', 'LINE (5, 5)-(10, 10), 13\r\nPRINT "hello"\r\n'],
    ['GRID.BAS', 'LINE (7, 5)-(10, 10)\n'],
    ['NUL.BAS', 'LINE (5, 5)-(10, 10)\0\n'],
    ['BIG.BAS', ' '.repeat((1 << 20) + 1)],
  ];
  for (const [name, text] of bad) {
    test(`${name} is refused with the line the program prints`, { timeout }, async () => {
      const expected = headless(undefined, { picture: name, files: { [name]: text } });
      assert.equal(expected.status, 2);
      const { page, close } = await openPage();
      await type(page, 'Right*2 Space');
      const drawing = headless('Right*2 Space');
      await page.setInputFiles('#open-file', { name, mimeType: 'text/plain', buffer: Buffer.from(text, 'latin1') });
      await page.waitForFunction(() => document.getElementById('message').textContent !== '', null, { timeout });
      assert.equal(await page.locator('#message').innerText(), expected.stderr.trim());
      // The drawing goes on as it was.
      await settled(page);
      assert.equal(await pixelsDiffering(page, drawing.screenshot), 0);
      await close();
    });
  }
});

test('opened as a file, the page says it needs a web server', { timeout }, async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto('file://' + path.join(webDir, 'index.html'));
  assert.match(await page.locator('#message').textContent(), /must come from a web server/);
  await context.close();
});

// The build's files stand alone: nothing is fetched from elsewhere.
test('the page fetches only its own files', { timeout }, async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const requested = [];
  page.on('request', (request) => requested.push(new URL(request.url()).pathname));
  const elsewhere = [];
  page.on('request', (request) => {
    if (!request.url().startsWith(address) && !request.url().startsWith('blob:')) elsewhere.push(request.url());
  });
  await page.goto(address);
  await settled(page);
  assert.deepEqual(elsewhere, []);
  assert.deepEqual([...new Set(requested)].sort(),
    ['/', '/icon.png', '/linesketch.js', '/linesketch.wasm', '/page.css'].sort());
  await context.close();
});

