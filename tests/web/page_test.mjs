// The page in a real browser (Chromium, driven by playwright-core), held to
// the headless program: the same keys give the same screen pixel for pixel,
// the same saved files byte for byte and the same screenshot file.
//   node tests/web/page_test.mjs BUILD_WEB LINESKETCH
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  downloaded, fileLink, finger, headless, house, houseByPointer, mouse, openPage, pagePoint, phone,
  pixelsDiffering, screenshotLink, settled, site, tapButton, timeout, type, webDir,
} from './harness.mjs';

describe('the page draws and saves as the program does', { timeout: 10 * timeout }, () => {
  const cases = [
    ['the start-up screen', ''],
    ['the house of the README, saved', house],
    ['a cleared picture and a second save', 'Left*4 Space Up*5 Space C Right*3 Space Down*2 Space S "two" Enter'],
    ['the prompt edited with Backspace, Tab and a text', 'Space Right Space S "abc" Backspace*2 Tab "x.y" Enter'],
    ['a save the file system refuses', 'Space Down Space S "nofolder/pic" Enter'],
    ['a hidden name, then a failed save after a good one', 'Space Up Space S ".x" Enter S "." Enter'],
    ['a name through the folder itself', 'Space Right Space S "./ok" Enter'],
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
  test("keys the editor or the page takes do not scroll or navigate; the browser keeps its own", { timeout }, async () => {
    const { page, close } = await openPage();
    await page.evaluate(() => {
      globalThis.prevented = {};
      // Seen first, read once the key has gone everywhere it goes (the
      // page's own keys go no further than the page).
      window.addEventListener('keydown', (event) => {
        setTimeout(() => { globalThis.prevented[event.key] = event.defaultPrevented; });
      }, true);
    });
    for (const key of ['ArrowDown', ' ', 'Backspace', 'Tab', 'a', 'F3', 'Control+c', 'F2']) {
      await page.keyboard.press(key);
    }
    await settled(page);
    const prevented = () => page.evaluate(() => new Promise((resolve) => setTimeout(() => resolve(globalThis.prevented))));
    assert.deepEqual(await prevented(), {
      ArrowDown: true, ' ': true, Backspace: true, Tab: true, a: true, F3: false, c: false, Control: false,
      F2: true,
    });
    // Ctrl+S is not the browser's "save page" here.
    await page.keyboard.press('Control+s');
    assert.equal((await prevented()).s, true);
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
    assert.equal(await page.evaluate(() => document.activeElement.closest('#controls') !== null), true,
      'a button beside the picture has the focus');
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
  // The picture at 4:3 as large as the stage holds: at a whole multiple of
  // the screen, in device pixels, where that fills nine tenths of it.
  async function assertFits(page, ratio) {
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const shown = await page.evaluate(() => {
      const stage = document.getElementById('stage');
      const box = stage.getBoundingClientRect();
      const canvas = document.getElementById('screen').getBoundingClientRect();
      const style = getComputedStyle(stage);
      const padding = [style.paddingLeft, style.paddingRight, style.paddingTop, style.paddingBottom].map(parseFloat);
      return {
        stage: [box.width - padding[0] - padding[1], box.height - padding[2] - padding[3]],
        canvas: [canvas.width, canvas.height],
        // Where the screen starts: never left of or above the stage.
        offset: [canvas.left - box.left, canvas.top - box.top],
      };
    });
    assert.ok(shown.offset[0] > -0.01 && shown.offset[1] > -0.01, JSON.stringify(shown));
    const room = Math.max(1, Math.min(shown.stage[0] * ratio / 320, shown.stage[1] * ratio / 240));
    const fits = Math.floor(room) >= 0.9 * room ? Math.floor(room) : room;
    // Chromium lays boxes out in 64ths of a CSS pixel: 1600 device pixels
    // at 1.5 are 1066.67 CSS pixels, laid out as 1066.65625.
    const near = ratio / 64;
    assert.ok(Math.abs(shown.canvas[0] * ratio - 320 * fits) < near, JSON.stringify(shown));
    assert.ok(Math.abs(shown.canvas[1] * ratio - 240 * fits) < near, JSON.stringify(shown));
    return fits;
  }

  for (const [width, height, ratio] of sizes) {
    test(`at ${width} x ${height}, ${ratio} device pixels a pixel, the screen fills the room at 4:3`, { timeout }, async () => {
      const { page, close } = await openPage({ width, height, scale: ratio });
      await assertFits(page, ratio);
      await close();
    });
  }

  test('the screen follows the window and the files listed under it', { timeout }, async () => {
    const { page, close } = await openPage({ width: 1000, height: 1000 });
    assert.equal(await assertFits(page, 1), 3);
    await page.setViewportSize({ width: 760, height: 640 });
    assert.ok(await assertFits(page, 1) < 2.5);
    // A window where the height just allows scale 3, until the list under
    // the screen needs a second line.
    await page.setViewportSize({ width: 1000, height: 1000 });
    const bars = 1000 - (await page.evaluate(() => {
      const stage = document.getElementById('stage');
      const style = getComputedStyle(stage);
      return stage.getBoundingClientRect().height - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
    }));
    await page.setViewportSize({ width: 1000, height: Math.ceil(720 + bars + 4) });
    assert.equal(await assertFits(page, 1), 3);
    await type(page, 'S "one" Enter');
    assert.equal(await assertFits(page, 1), 3, 'the first save keeps the screen where it was');
    for (const name of ['two', 'three', 'four', 'five', 'six', 'seven', 'eight']) {
      await type(page, `S "${name}" Enter`);
    }
    assert.ok(await assertFits(page, 1) < 3, 'a second line of pictures takes from the screen');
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
    const context = await site.browser.newContext({ acceptDownloads: true });
    const pages = [];
    for (const name of ['first', 'second']) {
      const page = await context.newPage();
      await page.goto(site.address);
      await settled(page);
      pages.push(page);
    }
    await type(pages[0], 'S "first" Enter');
    await type(pages[1], 'Space Right Space S "second" Enter');
    for (const page of pages) await page.evaluate(() => Module.page.whenStored());
    const third = await context.newPage();
    await third.goto(site.address);
    await settled(third);
    assert.deepEqual(await third.locator('#files a').allTextContents(), ['FIRST.BAS', 'SECOND.BAS']);
    await context.close();
  });

  // The page starts before the browser has made its databases; one that
  // then fails to open is reported, and the saves last as long as the page.
  test('a browser whose storage will not open: the page says so, and draws and saves', { timeout }, async () => {
    const context = await site.browser.newContext({ acceptDownloads: true });
    await context.addInitScript(() => {
      IDBFactory.prototype.open = function () {
        const request = {};
        setTimeout(() => {
          request.error = new DOMException('refused here', 'UnknownError');
          if (request.onerror) request.onerror();
        });
        return request;
      };
    });
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(site.address);
    await settled(page);
    // (Half the test's time, so that a page that never says it fails here.)
    const told = /cannot be read .*refused here/;
    await page.waitForFunction((text) => new RegExp(text).test(document.getElementById('problem').textContent),
      told.source, { timeout: timeout / 2 });
    await type(page, 'Space Right Space S "here" Enter');
    assert.deepEqual(await page.locator('#files a').allTextContents(), ['HERE.BAS']);
    await page.evaluate(() => Module.page.whenStored());
    assert.equal(await page.locator('#message').textContent(), '');
    // The save's message does not hide it.
    assert.match(await page.locator('#problem').textContent(), told);
    assert.deepEqual(problems, []);
    await context.close();
  });
});

describe('unsaved drawings are kept', { timeout: 20 * timeout }, () => {
  // Three segments, and the picture file a save of them writes.
  const drawing = 'Left*8 Down*6 Space Right*16 Space*2 Up*8 Space*2 Left*16 Space';
  const picture = headless(drawing + ' S "kept" Enter').saved['KEPT.BAS'];
  const keptNames = (page) => page.locator('#files li.unsaved a').allTextContents();
  const savedNames = (page) => page.locator('#files li:not(.unsaved) a').allTextContents();
  const stored = (page) => page.evaluate(() => Module.page.whenStored());

  async function reload(page) {
    await stored(page);
    await page.reload();
    await settled(page);
  }

  // The ended screen offers the newest kept drawing beside Start again, and
  // the list holds each kept one, oldest first, with its exact bytes.
  async function assertOffered(page, pictures) {
    assert.equal(await page.getAttribute('body', 'data-session'), 'ended');
    assert.ok(await page.isVisible('#reopen'));
    assert.ok(await page.isVisible('#again'));
    const names = await keptNames(page);
    assert.equal(names.length, pictures.length, names.join(' '));
    for (const [i, name] of names.entries()) {
      assert.match(name, /^unsaved-\d{8}-\d{6}(-\d+)?\.BAS$/);
      assert.ok((await fileLink(page, name)).bytes.equals(pictures[i]), `${name} holds the drawing`);
    }
    assert.match(await page.locator('#kept-line').textContent(), new RegExp(names.at(-1).replaceAll('.', '\\.')));
    return names;
  }

  async function assertNothingOffered(page) {
    assert.ok(!(await page.isVisible('#reopen')));
    assert.deepEqual(await keptNames(page), []);
  }

  // The screen the headless program shows for a picture file's bytes.
  const openedScreen = (bytes) => headless('', { picture: 'K.BAS', files: { 'K.BAS': bytes } }).screenshot;

  async function reopened(page, name, click) {
    await click();
    await page.waitForFunction((title) => document.title === title, 'linesketch: ' + name, { timeout });
    await settled(page);
    assert.equal(await page.getAttribute('body', 'data-session'), 'running');
  }

  const ends = [
    ['Esc', async (page) => { await type(page, 'Esc'); return page; }],
    ['the break and its key', async (page) => {
      await type(page, 'Break');
      await page.keyboard.press('q');
      await settled(page);
      return page;
    }],
    ['a reload', async (page) => { await reload(page); return page; }],
    ['a closed page', async (page, context) => {
      await stored(page);
      await page.close();
      const next = await context.newPage();
      await next.goto(site.address);
      await settled(next);
      return next;
    }],
  ];
  for (const [name, end] of ends) {
    test(`${name} keeps the drawing, and Reopen brings it back`, { timeout }, async () => {
      const opened = await openPage();
      await type(opened.page, drawing);
      const page = await end(opened.page, opened.context);
      const [kept] = await assertOffered(page, [picture]);
      // Kept in the browser's storage, not only in the page.
      await reload(page);
      await assertOffered(page, [picture]);
      await reopened(page, kept, () => page.click('#reopen'));
      assert.equal(await pixelsDiffering(page, openedScreen(picture)), 0);
      await opened.close();
    });
  }

  const unchanged = [
    ['a save', async (page) => type(page, drawing + ' S "done" Enter')],
    ['a save that fails, then one that works', async (page) => type(page, drawing + ' S "no/x" Enter S "done" Enter')],
    ['a clear', async (page) => type(page, drawing + ' C')],
    ['an anchor and no segment', async (page) => type(page, 'Right*3 Space')],
    ['an opened picture', async (page) => {
      await page.setInputFiles('#open-file', { name: 'K.BAS', mimeType: 'text/plain', buffer: picture });
      await page.waitForFunction(() => document.title === 'linesketch: K.BAS', null, { timeout });
      await settled(page);
    }],
  ];
  for (const [name, action] of unchanged) {
    test(`after ${name}, nothing is kept`, { timeout }, async () => {
      const { page, close } = await openPage();
      await action(page);
      await type(page, 'Esc');
      assert.equal(await page.getAttribute('body', 'data-session'), 'ended');
      await assertNothingOffered(page);
      await reload(page);
      assert.equal(await page.getAttribute('body', 'data-session'), 'running', 'nothing to offer first');
      await assertNothingOffered(page);
      await close();
    });
  }

  test('a change after a save is kept again', { timeout }, async () => {
    const more = drawing + ' S "done" Enter Up*4 Space Right*4 Space';
    const { page, close } = await openPage();
    await type(page, more);
    await reload(page);
    await assertOffered(page, [headless(more + ' S "kept" Enter').saved['KEPT.BAS']]);
    assert.deepEqual(await savedNames(page), ['DONE.BAS']);
    await close();
  });

  test("a reopened drawing is the session's: kept as it changes, gone once saved", { timeout }, async () => {
    const more = 'Right*4 Space Up*4 Space';
    const changed = headless(more + ' S "kept" Enter', { picture: 'K.BAS', files: { 'K.BAS': picture } })
      .saved['KEPT.BAS'];
    const { page, close } = await openPage();
    await type(page, drawing + ' Esc');
    const [kept] = await assertOffered(page, [picture]);
    await reopened(page, kept, () => page.click('#reopen'));
    assert.deepEqual(await keptNames(page), [], 'on the screen, out of the list');
    // Ended unchanged, it is offered as it was.
    await type(page, 'Esc');
    await assertOffered(page, [picture]);
    // Changed, it is kept as it now is, and only so.
    await reopened(page, kept, () => page.click('#reopen'));
    await type(page, more);
    await reload(page);
    const [again] = await assertOffered(page, [changed]);
    // Saved, it is kept no more.
    await reopened(page, again, () => page.click('#reopen'));
    await type(page, 'S "fin" Enter Esc');
    await assertNothingOffered(page);
    await reload(page);
    await assertNothingOffered(page);
    assert.deepEqual(await savedNames(page), ['FIN.BAS']);
    assert.ok((await fileLink(page, 'FIN.BAS')).bytes.equals(changed));
    await close();
  });

  test('each kept drawing in the list reopens, and is removed, on its own', { timeout }, async () => {
    const other = 'Up*5 Space Right*5 Space';
    const otherPicture = headless(other + ' S "kept" Enter').saved['KEPT.BAS'];
    const { page, close } = await openPage();
    await type(page, drawing + ' Esc');
    await page.click('#again');
    await settled(page);
    await type(page, other + ' Esc');
    const [first, second] = await assertOffered(page, [picture, otherPicture]);
    await reopened(page, first, () => page.click(`#files button[aria-label="reopen ${first}"]`));
    assert.equal(await pixelsDiffering(page, openedScreen(picture)), 0);
    assert.deepEqual(await keptNames(page), [second]);
    await type(page, 'Esc');
    await page.click(`#files button[aria-label="remove ${first}"]`);
    await assertOffered(page, [otherPicture]);
    await reload(page);
    await assertOffered(page, [otherPicture]);
    await page.click(`#files button[aria-label="remove ${second}"]`);
    await assertNothingOffered(page);
    await reload(page);
    assert.equal(await page.getAttribute('body', 'data-session'), 'running');
    await assertNothingOffered(page);
    await close();
  });

  test("pages open side by side never touch each other's drawing", { timeout }, async () => {
    const other = 'Up*5 Space Right*5 Space';
    const otherPicture = headless(other + ' S "kept" Enter').saved['KEPT.BAS'];
    const context = await site.browser.newContext({ acceptDownloads: true });
    const pages = [];
    for (let i = 0; i < 3; i++) {
      const page = await context.newPage();
      await page.goto(site.address);
      await settled(page);
      pages.push(page);
    }
    const [first, second, third] = pages;
    await type(first, drawing);
    await type(second, other);
    await stored(first);
    await stored(second);
    // A page loaded beside them offers neither running drawing.
    await reload(third);
    assert.equal(await third.getAttribute('body', 'data-session'), 'running');
    await assertNothingOffered(third);
    // Each ends with its own.
    await type(first, 'Esc');
    await type(second, 'Esc');
    await assertOffered(first, [picture]);
    await assertOffered(second, [otherPicture]);
    // Removed in one page, one is gone; the other's stays.
    await first.click('#files button[aria-label^="remove"]');
    await stored(first);
    await first.close();
    await second.close();
    await reload(third);
    await assertOffered(third, [otherPicture]);
    await context.close();
  });
});

describe("a name that leads out of the page's folder, or into a folder, is not saved", { timeout: 5 * timeout }, () => {
  const drawing = 'Space Right*3 Space';
  // The screen a save that fails shows, whatever the name.
  const failed = headless(drawing + ' S "no/x" Enter');
  const names = [
    ['/lost', "/LOST.BAS: outside the page's folder"],
    ['../up', "../UP.BAS: outside the page's folder"],
    ['/tmp/x', "/tmp/X.BAS: outside the page's folder"],
    ['x/../../', "x/../../.BAS: outside the page's folder"],
    // The page keeps its pictures in one list.
    ['art/pic', 'art/PIC.BAS: the page has no folders'],
    ['a/b/c', 'a/b/C.BAS: the page has no folders'],
  ];
  for (const [typed, reason] of names) {
    test(`"${typed}"`, { timeout }, async () => {
      const { page, close } = await openPage();
      await type(page, `${drawing} S "${typed}" Enter`);
      assert.equal(await pixelsDiffering(page, failed.screenshot), 0, 'NOT SAVED');
      assert.equal(await page.locator('#message').textContent(), `linesketch: not saved: ${reason}`);
      assert.deepEqual(await page.locator('#files a').allTextContents(), []);
      await page.evaluate(() => Module.page.whenStored());
      await page.reload();
      await settled(page);
      assert.deepEqual(await page.locator('#files li:not(.unsaved) a').allTextContents(), []);
      await close();
    });
  }
});

describe('a name with no name of its own is not saved, as by the program', { timeout: 5 * timeout }, () => {
  const drawing = 'Space Right*3 Space';
  const names = [
    ['sub/', 'sub/.BAS', 'no name after the folder'],
    ['./', './.BAS', 'no name after the folder'],
    ['.', '..BAS', 'only dots before the extension'],
    ['..', '...BAS', 'only dots before the extension'],
    ['x/.', 'x/..BAS', 'only dots before the extension'],
  ];
  for (const [typed, file, reason] of names) {
    test(`"${typed}"`, { timeout }, async () => {
      const keys = `${drawing} S "${typed}" Enter`;
      const expected = headless(keys);
      assert.equal(expected.stderr, `linesketch: not saved: ${file}: ${reason}\n`);
      assert.deepEqual(expected.saved, {});
      const { page, close } = await openPage();
      await type(page, keys);
      assert.equal(await pixelsDiffering(page, expected.screenshot), 0, 'NOT SAVED');
      assert.equal(await page.locator('#message').textContent(), expected.stderr.trim());
      assert.deepEqual(await page.locator('#files a').allTextContents(), []);
      await page.evaluate(() => Module.page.whenStored());
      await page.reload();
      await settled(page);
      assert.deepEqual(await page.locator('#files li:not(.unsaved) a').allTextContents(), []);
      await close();
    });
  }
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

  // The controls that turn the text after them around (U+202E and the
  // other direction marks) are escaped in a name byte by byte, as the
  // program prints it, in the title and in the message line.
  test('a name with a direction control shows it escaped, as the program does', { timeout }, async () => {
    const text = 'LINE (5, 5)-(100, 50), 4\r\n';
    const { page, close } = await openPage();
    for (const control of ['\u202e', '\u202a', '\u2067', '\u200f', '\u061c']) {
      const name = `K${control}SAB.BAS`;
      const escaped = [...Buffer.from(control)].map((byte) => '\\x' + byte.toString(16).toUpperCase()).join('');
      const shown = `K${escaped}SAB.BAS`;
      const expected = headless('', { picture: name, files: { [name]: text } });
      assert.ok(expected.stderr.startsWith(`linesketch: ${shown} draws in colours`), expected.stderr);
      await page.setInputFiles('#open-file', { name, mimeType: 'text/plain', buffer: Buffer.from(text) });
      await page.waitForFunction((title) => document.title === title, 'linesketch: ' + shown, { timeout });
      await settled(page);
      assert.equal(await page.locator('#message').textContent(), expected.stderr.trim());
    }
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
  const context = await site.browser.newContext();
  const page = await context.newPage();
  await page.goto('file://' + path.join(webDir, 'index.html'));
  assert.match(await page.locator('#message').textContent(), /must come from a web server/);
  await context.close();
});

// The build's files stand alone: nothing is fetched from elsewhere.
test('the page fetches only its own files', { timeout }, async () => {
  const context = await site.browser.newContext();
  const page = await context.newPage();
  const requested = [];
  page.on('request', (request) => requested.push(new URL(request.url()).pathname));
  const elsewhere = [];
  page.on('request', (request) => {
    if (!request.url().startsWith(site.address) && !request.url().startsWith('blob:')) elsewhere.push(request.url());
  });
  await page.goto(site.address);
  await settled(page);
  assert.deepEqual(elsewhere, []);
  assert.deepEqual([...new Set(requested)].sort(),
    ['/', '/icon.png', '/linesketch.js', '/linesketch.wasm', '/page.css', '/start.js'].sort());
  await context.close();
});


// The page's Content-Security-Policy, in its own <meta> tag: its own files
// only, no inline script, nothing from elsewhere; and a whole session (a
// drawing, a save, the screenshot, a download, an opened file, a reload)
// runs without a thing it blocks.
test("the page's Content-Security-Policy lets in only its own files", { timeout }, async () => {
  const html = await (await fetch(site.address)).text();
  const tag = html.match(/<meta http-equiv="Content-Security-Policy" content="([^"]*)">/);
  assert.ok(tag, 'a Content-Security-Policy in the page');
  // Only what comes after the tag is governed by it.
  assert.ok(tag.index < html.search(/<link|<script/), 'the policy comes before what it governs');
  const policy = Object.fromEntries(tag[1].split(';').map((part) => part.trim().split(/\s+/))
    .map(([name, ...sources]) => [name, sources]));
  assert.deepEqual(policy['default-src'], ["'self'"]);
  assert.deepEqual(policy['script-src'], ["'self'", "'wasm-unsafe-eval'"]);
  for (const sources of Object.values(policy)) {
    for (const forbidden of ["'unsafe-inline'", "'unsafe-eval'", '*', 'data:', 'http:', 'https:']) {
      assert.ok(!sources.includes(forbidden), `${forbidden} in ${tag[1]}`);
    }
  }

  const { page, close, violations } = await openPage();
  await type(page, house + ' S "house" Enter');
  await screenshotLink(page);
  const saved = await fileLink(page, 'HOUSE.BAS');
  await page.setInputFiles('#open-file', { name: 'HOUSE.BAS', mimeType: 'text/plain', buffer: saved.bytes });
  await page.waitForFunction(() => document.title === 'linesketch: HOUSE.BAS', null, { timeout });
  await settled(page);
  await page.evaluate(() => Module.page.whenStored());
  await page.reload();
  await settled(page);
  assert.deepEqual(violations, [], 'nothing the page does is blocked');

  // What it does block: a script written into the page, and a picture
  // from another address.
  await page.evaluate(() => {
    const script = document.createElement('script');
    script.textContent = 'globalThis.inlineRan = true;';
    document.body.append(script);
    const image = document.createElement('img');
    image.src = 'http://127.0.0.2:9/elsewhere.png';
    document.body.append(image);
  });
  const deadline = Date.now() + timeout;
  while (violations.length < 2 && Date.now() < deadline) {
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
  }
  assert.equal(await page.evaluate(() => globalThis.inlineRan), undefined, 'the inline script did not run');
  assert.deepEqual(violations.sort(), ['img-src http://127.0.0.2:9/elsewhere.png', 'script-src-elem inline']);
  violations.length = 0;
  await close();
});

describe('the pointer draws as the keys do', { timeout: 5 * timeout }, () => {
  const expected = headless(house);
  const saved = expected.saved['HOUSE.BAS'];
  assert.ok(saved, 'the house is saved');

  test('a finger: drags and double taps, then S, the name and Enter on the buttons', { timeout }, async () => {
    const { page, close } = await openPage(phone);
    const hand = await finger(page);
    for (const [gesture, ...points] of houseByPointer) await hand[gesture](...points);
    await settled(page);
    await tapButton(page, 'S');
    await settled(page);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'name', 'the name field has the keyboard');
    await page.keyboard.type('house');
    await tapButton(page, 'Enter');
    await settled(page);
    assert.equal(await pixelsDiffering(page, expected.screenshot), 0);
    assert.ok((await fileLink(page, 'HOUSE.BAS')).bytes.equals(saved), 'HOUSE.BAS as the keys save it');
    await close();
  });

  test('a mouse: drags, right clicks and double clicks, then the keys', { timeout }, async () => {
    const { page, close } = await openPage();
    await page.evaluate(() => {
      globalThis.menus = [];
      window.addEventListener('contextmenu', (event) => globalThis.menus.push(event.defaultPrevented));
    });
    const hand = mouse(page);
    for (const [gesture, ...points] of houseByPointer) await hand[gesture](...points);
    await type(page, 'S "house" Enter');
    assert.equal(await pixelsDiffering(page, expected.screenshot), 0);
    assert.ok((await fileLink(page, 'HOUSE.BAS')).bytes.equals(saved), 'HOUSE.BAS as the keys save it');
    // The right button's menu never opens over the screen.
    assert.deepEqual(await page.evaluate(() => globalThis.menus), [true, true]);
    await close();
  });

  test('a finger that rolls a little as it taps draws nothing', { timeout }, async () => {
    const { page, close } = await openPage(phone);
    const session = await page.context().newCDPSession(page);
    const touch = (type, touchPoints) => session.send('Input.dispatchTouchEvent', { type, touchPoints });
    const at = await pagePoint(page, [120, 130]);
    const box = await page.locator('#screen').boundingBox();
    // Six CSS pixels, past the next grid point on a phone's screen.
    const rolled = { x: at.x + 6, y: at.y };
    assert.ok(((rolled.x - box.x) * 320) / box.width >= 123, 'the roll crosses half a grid step');
    await touch('touchStart', [at]);
    await touch('touchMove', [rolled]);
    await touch('touchEnd', []);
    await settled(page);
    assert.equal(await pixelsDiffering(page, headless('Left*8 Down*6').screenshot), 0);
    await close();
  });

  test('a drag past the edge of the screen stops at its edge', { timeout }, async () => {
    const { page, close } = await openPage();
    const start = await pagePoint(page, [160, 100]);
    const box = await page.locator('#screen').boundingBox();
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width + 40, box.y - 40, { steps: 6 });
    await page.mouse.up();
    await settled(page);
    assert.equal(await pixelsDiffering(page, headless('Space Right*40 Up*30 Space').screenshot), 0);
    await close();
  });
});

describe('the buttons under the screen on a touch screen', { timeout: 5 * timeout }, () => {
  test('each does what its key does, the name field types the name', { timeout }, async () => {
    const { page, close } = await openPage(phone);
    const tap = (...labels) => labels.reduce((done, label) => done.then(() => tapButton(page, label)), Promise.resolve());
    await tap('→', '→', '→', 'Space', '↓', '↓', 'Space', '←', 'Space', 'Undo', 'Undo', 'Redo', 'S');
    await settled(page);
    assert.ok(await page.isVisible('#name'));
    assert.ok(!(await page.isVisible('#pad')), 'the name field in place of the keys');
    // Typed as a device's keyboard does, then as its composing text does.
    await page.keyboard.type('abc');
    await tap('⌫');
    await page.keyboard.insertText('x');
    assert.equal(await page.inputValue('#name'), 'abx');
    await tap('Enter');
    await settled(page);
    assert.ok(!(await page.isVisible('#name')), 'the keys back once the name is taken');
    await tap('C', 'Undo', '↑', 'Space');
    await settled(page);
    const expected = headless(
      'Right*3 Space Down*2 Space Left Space Undo Undo Redo S "abc" Backspace "x" Enter C Undo Up Space');
    assert.equal(await pixelsDiffering(page, expected.screenshot), 0);
    assert.deepEqual(await page.locator('#files a').allTextContents(), ['ABX.BAS']);
    assert.ok((await fileLink(page, 'ABX.BAS')).bytes.equals(expected.saved['ABX.BAS']));
    await tap('Esc');
    await page.waitForFunction(() => document.body.dataset.session === 'ended', null, { timeout });
    await close();
  });

  const phones = [
    [390, 844, 3],
    [360, 640, 2],
    [320, 568, 2],
  ];
  for (const [width, height, scale] of phones) {
    test(`on a ${width}x${height} phone every button is a finger wide and nothing scrolls sideways`, { timeout }, async () => {
      const { page, close } = await openPage({ width, height, scale, touch: true });
      const layout = () => page.evaluate(() => {
        const box = (element) => {
          const { left, top, right, bottom, width, height } = element.getBoundingClientRect();
          return { left, top, right, bottom, width, height };
        };
        const visible = [...document.querySelectorAll('#touch button, #touch input')]
          .filter((element) => element.offsetParent !== null);
        return {
          wide: document.documentElement.scrollWidth, viewport: [innerWidth, innerHeight],
          canvas: box(document.getElementById('screen')), controls: visible.map(box),
        };
      });
      const check = (shown, count) => {
        assert.ok(shown.wide <= width, `${shown.wide} px wide`);
        assert.equal(shown.controls.length, count);
        for (const control of [shown.canvas, ...shown.controls]) {
          assert.ok(control.left >= 0 && control.right <= width && control.top >= 0 && control.bottom <= height,
            `on the screen: ${JSON.stringify(control)}`);
        }
        for (const control of shown.controls) {
          assert.ok(control.width >= 44 && control.height >= 44, `finger-sized: ${JSON.stringify(control)}`);
        }
      };
      const keys = await layout();
      check(keys, 10);
      await tapButton(page, 'S');
      await settled(page);
      const naming = await layout();
      check(naming, 3);
      assert.deepEqual(naming.canvas, keys.canvas, 'the screen stays where it was');
      await close();
    });
  }
});

describe('undo and redo', { timeout: 5 * timeout }, () => {
  const drawing = 'Space Right*3 Space Down*2 Space Left*3 Space';

  test("Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z, Alt+U and Alt+E are the script's Undo and Redo", { timeout }, async () => {
    const { page, close } = await openPage();
    await type(page, drawing);
    for (const key of ['Control+z', 'Control+z', 'Control+y', 'Alt+u', 'Alt+e', 'Control+Shift+z', 'Control+z']) {
      await page.keyboard.press(key);
    }
    await settled(page);
    const expected = headless(drawing + ' Undo Undo Redo Undo Redo Redo Undo');
    assert.equal(await pixelsDiffering(page, expected.screenshot), 0);
    await close();
  });

  test('the Undo and Redo buttons, and the keys reach the screen after them', { timeout }, async () => {
    const { page, close } = await openPage();
    await type(page, drawing);
    for (const button of ['#undo', '#undo', '#redo']) await page.click(button);
    await type(page, 'Right*2 Space');
    const expected = headless(drawing + ' Undo Undo Redo Right*2 Space');
    assert.equal(await pixelsDiffering(page, expected.screenshot), 0);
    await close();
  });

  test('in the save prompt they take nothing back', { timeout }, async () => {
    const { page, close } = await openPage();
    await type(page, drawing + ' S "a"');
    await page.keyboard.press('Control+z');
    await page.click('#undo');
    await type(page, '"b" Enter');
    const expected = headless(drawing + ' S "ab" Enter');
    assert.equal(await pixelsDiffering(page, expected.screenshot), 0);
    assert.ok((await fileLink(page, 'AB.BAS')).bytes.equals(expected.saved['AB.BAS']));
    await close();
  });
});
