// The page on a phone held upright and sideways, a tablet and a desktop:
// the picture fills what the layout leaves it, nothing is wider than the
// screen, every button is on it and works, the keys' help (beside the
// picture and on F1) is the program's, for what the device has, and a
// screen reader finds every button named and the status said.
//   node tests/web/layout_test.mjs BUILD_WEB LINESKETCH
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { headless, openPage, pixelsDiffering, settled, tapButton, timeout, type } from './harness.mjs';

// The page's boxes: the viewport, the picture, how wide the page is, every
// element that is shown and every button that is, with whether it is the
// element under its own middle (nothing covers it).
function layout(page) {
  return page.evaluate(() => {
    const box = (element) => {
      const { left, top, right, bottom, width, height } = element.getBoundingClientRect();
      return { left, top, right, bottom, width, height };
    };
    const shown = (element) => element.getClientRects().length > 0 &&
      getComputedStyle(element).visibility !== 'hidden';
    const buttons = [...document.querySelectorAll('button')].filter(shown).map((button) => {
      const place = box(button);
      const under = document.elementFromPoint((place.left + place.right) / 2, (place.top + place.bottom) / 2);
      return { name: button.getAttribute('aria-label') || button.textContent, place, reachable: button.contains(under) };
    });
    const widest = Math.max(...[...document.body.querySelectorAll('*')].filter(shown).map((element) => box(element).right));
    return {
      viewport: [innerWidth, innerHeight], picture: box(document.getElementById('screen')),
      scrollWidth: document.documentElement.scrollWidth, widest, buttons,
    };
  });
}

const screens = [
  // name, viewport, pixel ratio, touch, which way the picture fills the screen
  ['a phone held upright', 390, 844, 3, true, 'wide'],
  ['a phone held sideways', 844, 390, 3, true, 'tall'],
  ['a tablet held upright', 820, 1180, 2, true, 'wide'],
  ['a desktop', 1366, 768, 1, false, 'tall'],
];

describe('the picture fills the screen, and every button is on it', { timeout: 10 * timeout }, () => {
  for (const [name, width, height, scale, touch, fills] of screens) {
    test(`${name}, ${width} x ${height}`, { timeout }, async () => {
      const { page, close } = await openPage({ width, height, scale, touch });
      const shown = await layout(page);
      if (fills === 'wide') {
        assert.ok(shown.picture.width >= 0.9 * width, `the picture is ${shown.picture.width} of ${width} wide`);
        // At the top: no band above it.
        assert.ok(shown.picture.top <= 8, `the picture starts at ${shown.picture.top}`);
      } else {
        assert.ok(shown.picture.height >= 0.9 * height, `the picture is ${shown.picture.height} of ${height} tall`);
      }
      assert.ok(shown.scrollWidth <= width, `the page is ${shown.scrollWidth} wide`);
      assert.ok(shown.widest <= width + 0.5, `something reaches ${shown.widest}`);
      for (const button of shown.buttons) {
        const { place } = button;
        assert.ok(place.left >= 0 && place.right <= width && place.top >= 0 && place.bottom <= height,
          `${button.name} is on the screen: ${JSON.stringify(place)}`);
        assert.ok(button.reachable, `${button.name} is not covered`);
        if (touch) assert.ok(place.width >= 44 && place.height >= 44, `${button.name} is a finger wide`);
      }
      // The keys under or beside the picture, the help and the page's own
      // buttons do what they say.
      if (touch) {
        for (const label of ['→', '→', 'Space', '↓', 'Space', 'Undo', 'Redo']) await tapButton(page, label);
      } else {
        await type(page, 'Right*2 Space Down Space');
        await page.click('#undo');
        await page.click('#redo');
      }
      await settled(page);
      assert.equal(await pixelsDiffering(page, headless('Right*2 Space Down Space Undo Redo').screenshot), 0);
      await page.click('#show-help');
      assert.ok(await page.isVisible('#help-box'), 'Help opens the help');
      await page.click('#help-box');
      assert.ok(!(await page.isVisible('#help-box')));
      await page.click('#where');
      assert.match(await page.locator('#said').textContent(), /cursor at 170, 105/);
      await close();
    });
  }

  test('nothing is wider than the screen, from 320 to 2560 pixels wide', { timeout }, async () => {
    for (const [width, height, touch] of [[320, 568, true], [360, 640, true], [568, 320, true], [1024, 768, false],
                                          [1920, 1080, false], [2560, 1440, false]]) {
      const { page, close } = await openPage({ width, height, touch });
      // A kept drawing's row is the longest the list has.
      await type(page, 'Space Right*3 Space Esc');
      await page.click('#again');
      await settled(page);
      const shown = await layout(page);
      assert.ok(shown.scrollWidth <= width && shown.widest <= width + 0.5, `${width} x ${height}: ${shown.widest}`);
      for (const button of shown.buttons) {
        assert.ok(button.place.right <= width + 0.5, `${width} x ${height}: ${button.name} ends at ${button.place.right}`);
      }
      await close();
    }
  });
});

describe("the keys' help is the program's, for what the device has", { timeout: 5 * timeout }, () => {
  const devices = [
    // name, touch, isMobile, the inputs (page_help.h) shown, rows there and not there
    ['a phone', { touch: true, mobile: true }, 4, ['Double tap', 'Arrows'], ['Ctrl+Break', 'Right click', 'F1']],
    ['a desktop', { touch: false }, 1 | 2, ['Ctrl+Break', 'Right click', 'F1'], ['Double tap']],
    ['a laptop with a touch screen', { touch: true, mobile: false }, 1 | 2 | 4, ['Double tap', 'Right click', 'F1'], []],
  ];
  for (const [name, device, inputs, there, notThere] of devices) {
    test(name, { timeout }, async () => {
      const { page, context, close } = await openPage({ width: 1024, height: 800, touch: device.touch });
      if (device.touch && device.mobile === false) {
        // A touch screen with a mouse and a keyboard: each is known once used.
        const session = await context.newCDPSession(page);
        await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: 1, y: 790 }] });
        await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
        await page.mouse.click(1, 790);
        await type(page, 'Right');
      }
      const rows = await page.evaluate(() => Module.page.keyHelp());
      assert.ok(rows.length >= 12, 'the program gives its rows');
      const expected = rows.filter((row) => row.inputs & inputs);
      const listed = await page.locator('#keys li').allInnerTexts();
      assert.deepEqual(listed, expected.map((row) => `${row.keys} ${row.action}`));
      for (const keys of there) assert.ok(listed.some((row) => row.startsWith(keys + ' ')), `${keys} listed`);
      for (const keys of notThere) assert.ok(!listed.some((row) => row.startsWith(keys + ' ')), `${keys} not listed`);
      // The help has the same rows, the editor's keys first.
      await (device.touch ? page.tap('#show-help') : page.click('#show-help'));
      const help = await page.locator('#help-keys tr').evaluateAll((lines) => lines.map((line) =>
        [...line.children].map((cell) => cell.textContent).join(' ')));
      assert.deepEqual(help, listed);
      assert.equal(await page.locator('#help-keys tbody').count(), 2);
      await close();
    });
  }

  test('F1 shows the help; a key or a click closes it and does nothing else', { timeout }, async () => {
    const { page, close } = await openPage();
    await type(page, 'Space Right*2');
    await page.keyboard.press('F1');
    assert.ok(await page.isVisible('#help-box'));
    // The key that closes it does not reach the editor.
    await page.keyboard.press('c');
    assert.ok(!(await page.isVisible('#help-box')));
    await page.keyboard.press('F1');
    const box = await page.locator('#screen').boundingBox();
    // Nor the click over the picture.
    await page.mouse.click(box.x + 20, box.y + 100);
    assert.ok(!(await page.isVisible('#help-box')));
    await settled(page);
    assert.equal(await pixelsDiffering(page, headless('Space Right*2').screenshot), 0);
    // The keys are the editor's again.
    await type(page, 'Space');
    assert.equal(await pixelsDiffering(page, headless('Space Right*2 Space').screenshot), 0);
    await close();
  });

  test('on a phone the Help button shows it, and a tap closes it', { timeout }, async () => {
    const { page, close } = await openPage({ width: 390, height: 844, scale: 3, touch: true });
    await page.tap('#show-help');
    assert.ok(await page.isVisible('#help-box'));
    assert.match(await page.locator('#help-box').innerText(), /no folders/);
    await page.tap('#help-box');
    assert.ok(!(await page.isVisible('#help-box')));
    await settled(page);
    assert.equal(await pixelsDiffering(page, headless('').screenshot), 0);
    await close();
  });
});

describe('a screen reader finds its way', { timeout: 5 * timeout }, () => {
  // Chromium's accessibility tree: every node, with its role and name.
  async function tree(page) {
    const session = await page.context().newCDPSession(page);
    const { nodes } = await session.send('Accessibility.getFullAXTree');
    return nodes.filter((node) => !node.ignored).map((node) => ({
      role: node.role?.value, name: node.name?.value ?? '',
      live: node.properties?.find((property) => property.name === 'live')?.value.value,
    }));
  }

  for (const [name, size] of [['a desktop', {}], ['a phone', { width: 390, height: 844, touch: true }]]) {
    test(`${name}: every button is named, the status is said`, { timeout }, async () => {
      const { page, close } = await openPage(size);
      await type(page, 'Space Right*2 Space S "pic" Enter');
      const nodes = await tree(page);
      const buttons = nodes.filter((node) => node.role === 'button');
      assert.ok(buttons.length >= 6, `${buttons.length} buttons`);
      for (const button of buttons) assert.match(button.name, /\w/, JSON.stringify(button));
      // The picture says what it holds.
      assert.ok(nodes.some((node) => /^picture of 1 segment, cursor at 170, 100$/.test(node.name)),
        JSON.stringify(nodes.filter((node) => /picture|drawing/.test(node.name))));
      // The live regions, and SAVED said in one of them.
      assert.ok(nodes.filter((node) => node.live === 'polite').length >= 2);
      assert.match(await page.locator('#said').textContent(), /^SAVED PIC\.BAS/);
      await close();
    });
  }

  test('NOT SAVED and its reason are said, the break is said, and where the cursor is on F2', { timeout }, async () => {
    const { page, close } = await openPage();
    await type(page, 'Right Space S "art/pic" Enter');
    assert.equal(await page.getAttribute('#message', 'role'), 'status');
    assert.equal(await page.locator('#message').textContent(),
      'linesketch: not saved: art/PIC.BAS: the page has no folders');
    await page.keyboard.press('F2');
    assert.match(await page.locator('#said').textContent(), /^picture of 0 segments, cursor at 165, 100/);
    // Asked again, said again.
    const before = await page.locator('#said').textContent();
    await page.keyboard.press('F2');
    assert.notEqual(await page.locator('#said').textContent(), before);
    await type(page, 'Break');
    assert.match(await page.locator('#said').textContent(), /Break/);
    await close();
  });

  test('every action is reached from the keyboard, its focus shown', { timeout }, async () => {
    const { page, close } = await openPage();
    await type(page, 'Space Right Space S "one" Enter');
    await page.keyboard.press('Shift+Tab');
    const reached = [];
    for (let i = 0; i < 20; i++) {
      const focused = await page.evaluate(() => {
        const element = document.activeElement;
        if (element === document.body) return null;
        const outline = getComputedStyle(element).outlineStyle;
        return { id: element.id || element.getAttribute('aria-label') || element.textContent,
                 visible: element.matches(':focus-visible') && outline !== 'none' };
      });
      // Past the last, the focus leaves the page, or comes round to the picture.
      if (!focused || focused.id === 'screen' || reached.some((seen) => seen.id === focused.id)) break;
      reached.push(focused);
      await page.keyboard.press('Tab');
    }
    const ids = reached.map((focused) => focused.id);
    for (const id of ['undo', 'redo', 'open', 'screenshot', 'show-help', 'where', 'ONE.BAS', 'remove ONE.BAS']) {
      assert.ok(ids.includes(id), `${id} in ${ids.join(', ')}`);
    }
    for (const focused of reached) assert.ok(focused.visible, `the focus on ${focused.id} shows`);
    // Esc goes back to the picture, whose keys are the editor's again.
    await page.focus('#where');
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    await type(page, 'Left');
    assert.equal(await pixelsDiffering(page, headless('Space Right Space S "one" Enter Left').screenshot), 0);
    await close();
  });

  test('the picture says what it holds as it changes, not at every step', { timeout }, async () => {
    const { page, close } = await openPage();
    const label = () => page.getAttribute('#screen', 'aria-label');
    await settled(page);
    assert.equal(await label(), 'picture of 0 segments, cursor at 160, 100');
    await type(page, 'Right*2');
    assert.equal(await label(), 'picture of 0 segments, cursor at 160, 100', 'a step says nothing');
    await type(page, 'Space Down*2 Space');
    assert.equal(await label(), 'picture of 1 segment, cursor at 170, 110');
    await close();
  });
});
