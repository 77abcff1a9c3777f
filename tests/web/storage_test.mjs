// The browser's storage never loses work: a record that is not a picture
// hides no other, a save is SAVED only once the browser keeps it, the list
// changes by one picture at a time however long it is, a picture removed
// stays removed, and lasting storage is asked for only from its button.
//   node tests/web/storage_test.mjs BUILD_WEB LINESKETCH
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { headless, openPage, pixelsDiffering, settled, timeout, type } from './harness.mjs';

const drawing = 'Space Right*3 Space Down*2 Space';
const picture = headless(drawing + ' S "pic" Enter').saved['PIC.BAS'];
const savedNames = (page) => page.locator('#files li:not(.unsaved) a').allTextContents();

// Puts records straight into the page's databases, as another page or an
// older build might have left them; the page then reloads and reads them.
// Each record is [key, value]; a value given as bytes is a Uint8Array.
// Pictures named in `many` all hold the bytes `manyBytes`.
async function seed(page, { pictures = [], drawings = [], many = [], manyBytes = [] }) {
  await page.evaluate(async ([pictureRecords, drawingRecords, manyNames, sameBytes]) => {
    const value = (record) => (record.bytes ? new Uint8Array(record.bytes) : record.value);
    for (const name of manyNames) pictureRecords.push([name, { bytes: sameBytes }]);
    const put = (name, store, records) => new Promise((resolve, reject) => {
      const request = indexedDB.open(name, 1);
      request.onupgradeneeded = () => request.result.createObjectStore(store);
      request.onerror = () => reject(request.error);
      request.onsuccess = () => {
        const transaction = request.result.transaction(store, 'readwrite');
        for (const [key, record] of records) transaction.objectStore(store).put(value(record), key);
        transaction.oncomplete = () => { request.result.close(); resolve(); };
        transaction.onerror = () => reject(transaction.error);
      };
    });
    await put('linesketch', 'pictures', pictureRecords);
    await put('linesketch-unsaved', 'drawings', drawingRecords);
  }, [pictures, drawings, many, manyBytes]);
  await page.reload();
  await settled(page);
}

const bytes = (buffer) => ({ bytes: [...buffer] });

describe('a record that is not a picture hides no other', { timeout: 5 * timeout }, () => {
  test('each other picture is listed, the others are named, and the next save is kept', { timeout }, async () => {
    const { page, close } = await openPage();
    await seed(page, {
      pictures: [
        ['A.BAS', bytes(picture)],
        // Not a picture's bytes, a folder in the name, not a name: each
        // sorts before some of the pictures.
        ['B.BAS', { value: { not: 'a picture' } }],
        ['sub/C.BAS', bytes(picture)],
        [7, bytes(picture)],
        ['D.BAS', bytes(picture)],
        ['Z.BAS', bytes(picture)],
      ],
      drawings: [['0123', { value: 'not a drawing' }]],
    });
    assert.deepEqual(await savedNames(page), ['A.BAS', 'D.BAS', 'Z.BAS']);
    const named = /4 records in this browser's storage are not the pictures or drawings of this page, left as they are: (.*)/;
    const problem = await page.locator('#problem').textContent();
    assert.match(problem, named);
    for (const key of ['B.BAS', 'sub/C.BAS', '7', '0123']) assert.ok(problem.includes(key), `${key} in ${problem}`);
    // The next save is SAVED, kept, and does not hide the problem.
    await type(page, drawing + ' S "e" Enter');
    assert.equal(await pixelsDiffering(page, headless(drawing + ' S "e" Enter').screenshot), 0);
    assert.match(await page.locator('#problem').textContent(), named);
    await page.reload();
    await settled(page);
    assert.deepEqual(await savedNames(page), ['A.BAS', 'D.BAS', 'E.BAS', 'Z.BAS']);
    // Left as they were: named again, once.
    assert.equal((await page.locator('#problem').textContent()).match(/records in this browser/g).length, 1);
    await close();
  });
});

describe('a save is SAVED only once the browser keeps it', { timeout: 5 * timeout }, () => {
  // A browser that refuses the pictures' writes, as one whose storage is
  // full does (the way "refuse"), or takes its time over them ("slow").
  async function browserThat(way) {
    const opened = await openPage();
    await opened.context.addInitScript(() => {
      const put = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = function (...args) {
        const request = put.apply(this, args);
        const way = localStorage.getItem('way');
        if (this.name !== 'pictures' || !way) return request;
        if (way === 'refuse') {
          this.transaction.abort();
        } else {
          // The transaction stays open, uncommitted, while it has work.
          const until = performance.now() + 500;
          const busy = () => { if (performance.now() < until) this.get('busy').onsuccess = busy; };
          busy();
        }
        return request;
      };
    });
    await opened.page.evaluate((chosen) => localStorage.setItem('way', chosen), way);
    await opened.page.reload();
    await settled(opened.page);
    return opened;
  }

  test('refused, it is NOT SAVED, with the reason, and the drawing stays kept', { timeout }, async () => {
    const { page, close } = await browserThat('refuse');
    await type(page, drawing + ' S "pic" Enter');
    assert.equal(await pixelsDiffering(page, headless(drawing + ' S "no/x" Enter').screenshot), 0, 'NOT SAVED');
    assert.match(await page.locator('#message').textContent(),
      /^linesketch: not saved: PIC\.BAS: the browser would not keep it \(the write was stopped\)$/);
    assert.deepEqual(await savedNames(page), []);
    await page.evaluate(() => Module.page.whenStored());
    await page.reload();
    await settled(page);
    assert.deepEqual(await savedNames(page), []);
    assert.equal(await page.getAttribute('body', 'data-session'), 'ended', 'the drawing is offered');
    assert.equal((await page.locator('#files li.unsaved').count()), 1);
    await close();
  });

  test('kept however slowly, it is listed after a reload at once, and the drawing is kept no more', { timeout }, async () => {
    const { page, close } = await browserThat('slow');
    await type(page, drawing + ' S "pic" Enter');
    assert.equal(await pixelsDiffering(page, headless(drawing + ' S "pic" Enter').screenshot), 0, 'SAVED');
    // No wait for the storage: SAVED came after the browser had it.
    await page.reload();
    await settled(page);
    assert.deepEqual(await savedNames(page), ['PIC.BAS']);
    await page.evaluate(() => Module.page.whenStored());
    await page.reload();
    await settled(page);
    assert.equal(await page.getAttribute('body', 'data-session'), 'running', 'nothing to offer');
    await close();
  });
});

describe('the list of pictures', { timeout: 10 * timeout }, () => {
  test('with 20,000 pictures: the first listed, a save adds one item, the filter finds the rest', { timeout }, async () => {
    const { page, close } = await openPage();
    const names = Array.from({ length: 20_000 }, (_, i) => `P${String(i).padStart(5, '0')}.BAS`);
    await seed(page, { many: names, manyBytes: [...picture] });
    const listed = await savedNames(page);
    assert.deepEqual(listed, names.slice(0, listed.length));
    assert.ok(listed.length >= 50 && listed.length <= 500, `${listed.length} listed`);
    assert.equal(await page.locator('#more').textContent(),
      `… and ${20_000 - listed.length} more: the filter finds them by name.`);
    // Each item on the page stays the item it was.
    await page.evaluate(() => { for (const item of document.querySelectorAll('#files li')) item.dataset.before = 'yes'; });
    await type(page, drawing + ' S "aaa" Enter');
    const after = await page.evaluate(() => [...document.querySelectorAll('#files li')].map((item) =>
      [item.querySelector('a').textContent, item.dataset.before === 'yes']));
    assert.deepEqual(after[0], ['AAA.BAS', false]);
    assert.deepEqual(after.slice(1), listed.slice(0, listed.length - 1).map((name) => [name, true]));
    // The filter, by part of a name, in any case.
    await page.fill('#filter', 'p1999');
    assert.deepEqual(await savedNames(page), names.slice(19_990));
    await page.fill('#filter', 'P12345');
    assert.deepEqual(await savedNames(page), ['P12345.BAS']);
    assert.ok(!(await page.isVisible('#more')));
    await close();
  });

  test('a picture removed stays removed after a reload; one not confirmed stays', { timeout }, async () => {
    const { page, close } = await openPage();
    await type(page, drawing + ' S "one" Enter S "two" Enter');
    let answer = false;
    page.on('dialog', (dialog) => (answer ? dialog.accept() : dialog.dismiss()));
    await page.click('#files button[aria-label="remove ONE.BAS"]');
    assert.deepEqual(await savedNames(page), ['ONE.BAS', 'TWO.BAS'], 'not confirmed');
    answer = true;
    await page.click('#files button[aria-label="remove ONE.BAS"]');
    await page.waitForFunction(() => document.querySelectorAll('#files li').length === 1, null, { timeout });
    assert.deepEqual(await savedNames(page), ['TWO.BAS']);
    await page.evaluate(() => Module.page.whenStored());
    await page.reload();
    await settled(page);
    assert.deepEqual(await savedNames(page), ['TWO.BAS']);
    // Saved again, it is back.
    await type(page, 'S "one" Enter');
    assert.deepEqual(await savedNames(page), ['ONE.BAS', 'TWO.BAS']);
    await close();
  });

  test('lasting storage is asked for from its button, once, and never by a save', { timeout }, async () => {
    const { page, context, close } = await openPage();
    await context.addInitScript(() => {
      globalThis.askedToPersist = 0;
      const persist = StorageManager.prototype.persist;
      StorageManager.prototype.persist = function () {
        globalThis.askedToPersist += 1;
        return persist.call(this);
      };
    });
    await page.reload();
    await settled(page);
    assert.ok(!(await page.isVisible('#persist')), 'nothing to keep yet');
    await type(page, drawing + ' S "one" Enter S "two" Enter');
    assert.equal(await page.evaluate(() => globalThis.askedToPersist), 0);
    assert.ok(await page.isVisible('#persist'));
    await page.click('#persist');
    await page.waitForFunction(() => document.getElementById('persist-note').textContent !== '', null, { timeout });
    assert.equal(await page.evaluate(() => globalThis.askedToPersist), 1);
    assert.ok(!(await page.isVisible('#persist')));
    await page.reload();
    await settled(page);
    assert.ok(!(await page.isVisible('#persist')), 'asked once');
    await close();
  });
});
