// The demo site's page with the whole built-in chrome on the reference host:
// title row, logo bar with clock, ticker, links and slide-in menu render and
// their scripts run without a page error; a click still switches a device; a
// client the menu database does not know sees the grid but cannot switch;
// and on a phone (390 x 844, touch) an LED is big enough to tap.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { artifactsDir, makeSite, openDevicePage, startHost, until, useServedSites } from './host_harness.mjs';

const LED = (colour) => `/Corvane/led-${colour}.gif`;
const DEVICES = 'A1 | no | off | Kitchen | Lamp\nA2 | no | on | Hall | Light\n';
const srcOf = (frame, name) => frame.$eval(`img[name="${name}"]`, (i) => i.getAttribute('src'));

async function serve({ unknownClient = false } = {}) {
  const site = makeSite({ devices: DEVICES });
  if (unknownClient) {
    const sql = site.file('config', 'menus.sql');
    fs.writeFileSync(sql, fs.readFileSync(sql, 'utf8').replace("'127.0.0.1'", "'192.0.2.1'"));
  }
  const host = await startHost(site.site);
  return { site, host };
}

describe('the demo page with the built-in chrome', () => {
  const sites = useServedSites(serve);

  test('renders the chrome, runs its scripts without errors, and a click switches', async () => {
    const served = await sites.serve();
    const { page, visible, errors } = await openDevicePage(sites.browser, served.host.base, {
      firstImage: 'I1',
      viewport: { width: 1000, height: 700 },
    });
    assert.match(await visible.title(), /^Maple Street - /);
    const bar = await visible.$eval('table[summary="Logo Bar"]', (t) => t.textContent);
    assert.match(bar, /Device Status and Control/);
    assert.match(bar, /Sunrise:/);
    assert.match(bar, /User: Owner/);
    await until(() => visible.$eval('#corvaneClock', (c) => /^\d\d:\d\d:\d\d$/.test(c.textContent)), {
      what: 'the clock script to show the time',
    });
    await until(() => visible.$eval('#tickerText', (t) => /Currently/.test(t.textContent)), { what: 'the ticker' });
    assert.equal(await visible.$$eval('#slideMenu a', (a) => a.length > 0), true);
    fs.mkdirSync(artifactsDir(), { recursive: true });
    await page.screenshot({ path: path.join(artifactsDir(), 'demo-chrome.png') });

    assert.equal(await srcOf(visible, 'I0'), LED('red'));
    await visible.click('a:has(img[name="I0"])');
    await until(async () => (await srcOf(visible, 'I0')) === LED('green'), { what: 'A1 to switch on' });
    assert.deepEqual(errors, []);
  });

  test('a client at level 0 sees the grid but cannot switch', async () => {
    const served = await sites.serve({ unknownClient: true });
    const { page, visible } = await openDevicePage(sites.browser, served.host.base, { firstImage: 'I1' });
    assert.match(await visible.$eval('table[summary="Logo Bar"]', (t) => t.textContent), /User: None/);
    await visible.click('a:has(img[name="I0"])');
    await until(async () => (await srcOf(visible, 'I0')) === LED('red'), { what: 'A1 back to its real colour' });
    await new Promise((r) => setTimeout(r, 800));
    assert.equal(await srcOf(visible, 'I0'), LED('red'));
    const log = fs.readFileSync(served.site.file('logs', 'host.log'), 'utf8');
    assert.match(log, /Unauthorized.*None at 127\.0\.0\.1 attempted to switch A1:Kitchen Lamp/);
  });

  test('on a phone an LED is at least 32 px wide and a tap switches it', async () => {
    const served = await sites.serve();
    const context = await sites.browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
    const { page, visible } = await openDevicePage(context, served.host.base, { firstImage: 'I1' });
    const led = await visible.$('img[name="I1"]');
    const box = await until(async () => {
      const b = await led.boundingBox();
      return b && b.width > 0 && b;
    }, { what: 'the LED to be laid out' });
    // The page is laid out at desktop width and scaled to the screen.
    const scale = await page.evaluate(() => window.visualViewport.scale);
    assert.ok(box.width * scale >= 32, `LED ${box.width} px at scale ${scale}: ${box.width * scale} px on the screen`);
    await led.tap();
    await until(async () => (await srcOf(visible, 'I1')) === LED('red'), { what: 'A2 to switch off' });
    await context.close();
  });
});
