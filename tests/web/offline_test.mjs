// The page without a network: after one visit it reloads, draws and saves
// with its server gone, takes a new build's files when one is served, and
// can be installed as an app.
//   node tests/web/offline_test.mjs BUILD_WEB LINESKETCH
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launchWithProfile, serve } from './browser.mjs';
import { fileLink, headless, pixelsDiffering, settled, site, timeout, type, watchPolicy, webDir } from './harness.mjs';

// A server of its own, which the test can stop, for a copy of the site.
async function ownSite() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'linesketch-site-'));
  fs.cpSync(webDir, dir, { recursive: true });
  const served = await serve(dir);
  const stop = () => new Promise((resolve) => {
    served.server.closeAllConnections();
    served.server.close(resolve);
  });
  return { dir, address: served.address, stop, remove: () => fs.rmSync(dir, { recursive: true }) };
}

// A first visit, until the page's files are kept for when it is offline.
async function visit(address) {
  const context = await site.browser.newContext({ acceptDownloads: true });
  const violations = await watchPolicy(context);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(address);
  await settled(page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  return { context, page, problems, violations };
}

describe('offline after a first visit', { timeout: 5 * timeout }, () => {
  test('the page reloads, draws and saves with its server gone', { timeout }, async () => {
    const served = await ownSite();
    const { context, page, problems, violations } = await visit(served.address);
    await served.stop();
    const keys = 'Space Right*4 Space Up*3 Space S "away" Enter';
    const expected = headless(keys);
    await page.reload();
    await settled(page);
    await type(page, keys);
    assert.equal(await pixelsDiffering(page, expected.screenshot), 0);
    assert.ok((await fileLink(page, 'AWAY.BAS')).bytes.equals(expected.saved['AWAY.BAS']));
    // The screenshots' module too is kept.
    const [download] = await Promise.all([page.waitForEvent('download', { timeout }), page.click('#screenshot')]);
    assert.ok(fs.readFileSync(await download.path()).equals(expected.screenshot));
    // A second reload, still without a network, finds the picture.
    await page.reload();
    await settled(page);
    assert.deepEqual(await page.locator('#files a').allTextContents(), ['AWAY.BAS']);
    assert.deepEqual(problems, []);
    assert.deepEqual(violations, [], 'the service worker lives under the same Content-Security-Policy');
    await context.close();
    served.remove();
  });

  test("a new build's files are taken when it is served", { timeout }, async () => {
    const served = await ownSite();
    const { context, page } = await visit(served.address);
    // A new build: another style, and so another service worker.
    fs.appendFileSync(path.join(served.dir, 'page.css'), '\nbody { color: rgb(1, 2, 3); }\n');
    const worker = path.join(served.dir, 'sw.js');
    fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replace(/const version = '[^']*'/, "const version = 'linesketch-next'"));
    const colour = () => page.evaluate(() => getComputedStyle(document.body).color);
    assert.notEqual(await colour(), 'rgb(1, 2, 3)');
    // The browser looks for a new worker as the page loads; once that has taken
    // over (its cache the only one), the next load has the new files.
    await page.reload();
    await settled(page);
    const deadline = Date.now() + timeout / 2;
    const taken = () => page.evaluate(async () => {
      const names = await caches.keys();
      return names.length === 1 && names[0] === 'linesketch-next';
    });
    while (!(await taken())) {
      assert.ok(Date.now() < deadline, 'the new worker took over');
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    await page.reload();
    await settled(page);
    assert.equal(await colour(), 'rgb(1, 2, 3)');
    await context.close();
    await served.stop();
    served.remove();
  });
});

test('the page can be installed as an app', { timeout }, async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'linesketch-profile-'));
  const context = await launchWithProfile(profile);
  try {
    const page = await context.newPage();
    await page.goto(site.address);
    await settled(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const session = await context.newCDPSession(page);
    const manifest = await session.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
    const parsed = JSON.parse(manifest.data);
    assert.equal(parsed.name, 'linesketch');
    assert.ok(parsed.icons.some((icon) => icon.sizes === '256x256'));
    const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true });
  }
});
