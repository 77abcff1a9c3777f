// The marker around the cursor: drawn over the canvas, never into the
// program's screen or its screenshot, and off at the page's setting.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { headless, markerColour, openPage, pixelsDiffering, screenshotLink, settled, timeout, type } from './harness.mjs';

// The cross-hair's twelve pixels around a cursor, as the window draws it.
const arms = [-4, -3, -2, 2, 3, 4];
const crossAround = ([x, y]) => [...arms.map((d) => [x + d, y]), ...arms.map((d) => [x, y + d])];

// Every canvas pixel in the marker's colour, as [x, y], in screen order.
async function markerPixels(page) {
  return page.evaluate((colour) => {
    const shown = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data;
    const found = [];
    for (let i = 0; i < shown.length; i += 4) {
      if (shown[i] === colour[0] && shown[i + 1] === colour[1] && shown[i + 2] === colour[2]) {
        found.push([(i / 4) % 320, Math.floor(i / 4 / 320)]);
      }
    }
    return found;
  }, markerColour);
}

const inScreenOrder = (points) => [...points].sort((a, b) => a[1] - b[1] || a[0] - b[0]);

describe('the marker around the cursor', { timeout: 5 * timeout }, () => {
  test('it follows the cursor on the canvas, over black only, and is never in the Screenshot', { timeout }, async () => {
    const { page, close } = await openPage();
    // At the start the cursor is at the screen's middle, with black all round.
    assert.deepEqual(await markerPixels(page), inScreenOrder(crossAround([160, 100])));
    const cases = [
      // Three steps of the grid to the right.
      ['Right*3', [175, 100]],
      // A line from the cursor down: its pixels under the cursor stay in view.
      ['Right*3 Space Down*2 Space', [175, 110]],
    ];
    await close();
    for (const [keys, cursor] of cases) {
      const { page, close } = await openPage();
      await type(page, keys);
      const expected = headless(keys);
      assert.equal(expected.status, 0, expected.stderr);
      // The rest of the canvas is the program's screen.
      assert.equal(await pixelsDiffering(page, expected.screenshot), 0, keys);
      const marked = await markerPixels(page);
      assert.ok(marked.length > 0, keys);
      const cross = crossAround(cursor).map(String);
      for (const point of marked) assert.ok(cross.includes(String(point)), `${point} is off the cross for ${keys}`);
      // Where the canvas is not marked on the cross, the screen is not black.
      assert.equal(await pixelsDiffering(page, expected.screenshot, { exact: true }), marked.length, keys);
      const screenshot = await screenshotLink(page);
      assert.ok(screenshot.bytes.equals(expected.screenshot), `the Screenshot holds no marker after ${keys}`);
      await close();
    }
  });

  test('the setting turns it off, the keys stay the editor\'s, and it is remembered', { timeout }, async () => {
    const { page, close } = await openPage();
    const setting = page.getByRole('checkbox', { name: 'Mark the cursor' });
    assert.equal(await setting.isChecked(), true);
    await setting.click();
    assert.deepEqual(await markerPixels(page), []);
    assert.equal(await pixelsDiffering(page, headless('').screenshot, { exact: true }), 0);
    // The click left the keys with the editor.
    await type(page, 'Right');
    assert.equal(await pixelsDiffering(page, headless('Right').screenshot, { exact: true }), 0);
    await page.reload();
    await settled(page);
    assert.equal(await setting.isChecked(), false);
    assert.deepEqual(await markerPixels(page), []);
    await setting.click();
    assert.deepEqual(await markerPixels(page), inScreenOrder(crossAround([160, 100])));
    await page.reload();
    await settled(page);
    assert.equal(await setting.isChecked(), true);
    await close();
  });

  test('the ended session shows no marker', { timeout }, async () => {
    const { page, close } = await openPage();
    await type(page, 'Esc');
    assert.deepEqual(await markerPixels(page), []);
    await close();
  });
});
