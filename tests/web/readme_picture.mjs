// Draws the README's house in the page and takes the picture of the page
// that the README shows:  node tests/web/readme_picture.mjs BUILD_WEB OUT.png
import fs from 'node:fs';
import path from 'node:path';
import { launch, serve, settled, type } from './browser.mjs';

const [webDir, out] = process.argv.slice(2);
const repo = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const { server, address } = await serve(webDir);
const browser = await launch();
const page = await browser.newPage({ viewport: { width: 980, height: 840 } });
await page.goto(address);
await settled(page);
await type(page, fs.readFileSync(path.join(repo, 'docs/screen.keys'), 'utf8'));
await page.screenshot({ path: out });
await browser.close();
server.close();
