// Takes the README's screenshots of the demo page from a running demo
// (./scripts/demo): a desk in the light look and a phone in the dark one,
// each with an LED's name shown. Uses the browser tests' playwright-core
// and Debian's chromium (./scripts/test installs them).
//
//   node docs/screenshots.mjs [http://127.0.0.1:8080]
import path from 'node:path';

import { launchBrowser } from '../tests/browser/chromium.mjs';

const base = process.argv[2] || 'http://127.0.0.1:8080';
const shots = [
  ['demo-desktop.png', { viewport: { width: 1100, height: 460 }, colorScheme: 'light' }, (f) => f.hover('img[name="I1"]')],
  ['demo-phone.png', { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 2,
    colorScheme: 'dark' }, (f) => f.focus('a:has(> img[name="I25"])')],
];

const browser = await launchBrowser();
for (const [file, options, point] of shots) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  await page.goto(base + '/Corvane/Corvane.asp');
  const frame = page.frame({ name: 'visible' });
  await frame.waitForSelector('.ledLegend');
  await page.waitForTimeout(500);  // the clock and the ticker
  await point(frame);
  await page.waitForTimeout(200);
  await page.screenshot({ path: path.join(import.meta.dirname, file) });
  console.log(path.join(import.meta.dirname, file));
  await context.close();
}
await browser.close();
