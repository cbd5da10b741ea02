// The demo site's page on the reference host in both chrome modes: the
// built-in chrome, and "Compatibility" on, where the site's own include
// scripts (run in the script engine) make the header and the styled cells.
// In each the title row, logo bar with clock, ticker and slide-in menu render
// and their scripts run without a page error, a click switches a device and
// a poll shows one switched elsewhere. Then, by mode: a client the menu
// database does not know sees the grid but cannot switch; on a phone (390 x
// 844, touch) an LED is big enough to tap; the setup form switches between
// the modes; and an include that loops for ever costs one logged time-out,
// not the server.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { artifactsDir, makeSite, openDevicePage, setIni, startHost, until, useServedSites } from './host_harness.mjs';

const LED = (colour) => `/Corvane/led-${colour}.gif`;
const DEVICES = 'A1 | no | off | Kitchen | Lamp\nA2 | no | on | Hall | Light\nA3 | no | off | Porch | Light\n';
const srcOf = (frame, name) => frame.$eval(`img[name="${name}"]`, (i) => i.getAttribute('src'));
const hostLog = (site) => fs.readFileSync(site.file('logs', 'host.log'), 'utf8');

async function serve({ compatibility = false, unknownClient = false, change } = {}) {
  const site = makeSite({ devices: DEVICES, ini: { Compatibility: compatibility ? '1' : '0', Refresh: '1' } });
  if (unknownClient) {
    const sql = site.file('config', 'menus.sql');
    fs.writeFileSync(sql, fs.readFileSync(sql, 'utf8').replace("'127.0.0.1'", "'192.0.2.1'"));
  }
  if (change) change(site);
  const host = await startHost(site.site);
  return { site, host };
}

// The page as the scripts make it: their menu row and their cell colours.
async function showsScriptChrome(visible) {
  const row = await visible.$eval('div.menurow', (d) => d.textContent);
  assert.match(row, /Home \| +Devices \| \* Device Grid \| +Log/);
  const cell = await visible.$eval('td.TABLEHEADER', (td) => getComputedStyle(td).backgroundColor);
  assert.equal(cell, 'rgb(74, 59, 107)');
}

// The page as the built-in chrome makes it: no menu row of the scripts.
async function showsBuiltInChrome(visible) {
  assert.equal(await visible.$('div.menurow'), null);
  assert.notEqual(await visible.$eval('td.TABLEHEADER', (td) => getComputedStyle(td).backgroundColor),
    'rgb(74, 59, 107)');
}

const MODES = [
  { name: 'the built-in chrome', compatibility: false, shows: showsBuiltInChrome, screenshot: 'demo-chrome.png' },
  { name: 'Compatibility on', compatibility: true, shows: showsScriptChrome, screenshot: 'demo-compatibility.png' },
];

describe('the demo page in both chrome modes', () => {
  const sites = useServedSites(serve);

  for (const mode of MODES) {
    test(`${mode.name}: renders the chrome, runs its scripts without errors; clicks and polls work`, async () => {
      const served = await sites.serve({ compatibility: mode.compatibility });
      const { page, visible, errors } = await openDevicePage(sites.context, served.host.base, {
        firstImage: 'I2',
        viewport: { width: 1000, height: 700 },
      });
      assert.match(await visible.title(), /^Maple Street - /);
      const bar = await visible.$eval('table[summary="Logo Bar"]', (t) => t.textContent);
      assert.match(bar, /Device Status and Control/);
      assert.match(bar, /Sunrise:/);
      assert.match(bar, /User: Owner/);
      await mode.shows(visible);
      await until(() => visible.$eval('#corvaneClock', (c) => /^\d\d:\d\d:\d\d$/.test(c.textContent)), {
        what: 'the clock script to show the time',
      });
      await until(() => visible.$eval('#tickerText', (t) => /Currently/.test(t.textContent)), { what: 'the ticker' });
      assert.equal(await visible.$$eval('#slideMenu a', (a) => a.length > 0), true);
      fs.mkdirSync(artifactsDir(), { recursive: true });
      await page.screenshot({ path: path.join(artifactsDir(), mode.screenshot) });

      // A click switches through the hidden frame.
      assert.equal(await srcOf(visible, 'I0'), LED('red'));
      await visible.click('a:has(img[name="I0"])');
      await until(async () => (await srcOf(visible, 'I0')) === LED('green'), { what: 'A1 to switch on' });
      // A device switched elsewhere shows by a poll.
      assert.equal((await fetch(served.host.base + '/ctrl?device=A3&command=on')).status, 200);
      await until(async () => (await srcOf(visible, 'I2')) === LED('green'), { what: 'the poll to show A3 on' });
      assert.deepEqual(errors, []);
      assert.doesNotMatch(hostLog(served.site), /:\d\d Corvane .* Line \d+ /);
      await page.close();
    });
  }

  test('the built-in chrome: a client at level 0 sees the grid but cannot switch', async () => {
    const served = await sites.serve({ unknownClient: true });
    const { page, visible } = await openDevicePage(sites.context, served.host.base, { firstImage: 'I2' });
    assert.match(await visible.$eval('table[summary="Logo Bar"]', (t) => t.textContent), /User: None/);
    await visible.click('a:has(img[name="I0"])');
    await until(async () => (await srcOf(visible, 'I0')) === LED('red'), { what: 'A1 back to its real colour' });
    await new Promise((r) => setTimeout(r, 800));
    assert.equal(await srcOf(visible, 'I0'), LED('red'));
    assert.match(hostLog(served.site), /Unauthorized.*None at 127\.0\.0\.1 attempted to switch A1:Kitchen Lamp/);
    await page.close();
  });

  test('the built-in chrome: on a phone an LED is at least 32 px wide and a tap switches it', async () => {
    const served = await sites.serve();
    const context = await sites.browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
    const { page, visible } = await openDevicePage(context, served.host.base, { firstImage: 'I2' });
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

  test('the setup form switches from Compatibility to the built-in chrome and back', async () => {
    const served = await sites.serve({ compatibility: true });
    const { page, visible } = await openDevicePage(sites.context, served.host.base, { firstImage: 'I2' });
    await showsScriptChrome(visible);

    await visible.uncheck('input[name="Compatibility"]');
    await Promise.all([visible.waitForNavigation(), visible.click('input[name="Save"]')]);
    await visible.waitForSelector('img[name="I2"]');
    await showsBuiltInChrome(visible);
    assert.match(await visible.$eval('table[summary="Logo Bar"]', (t) => t.textContent), /User: Owner/);

    await visible.check('input[name="Compatibility"]');
    await Promise.all([visible.waitForNavigation(), visible.click('input[name="Save"]')]);
    await visible.waitForSelector('img[name="I2"]');
    await showsScriptChrome(visible);
    assert.equal(await visible.$eval('input[name="Compatibility"]', (i) => i.checked), true);
    await page.close();
  });

  test('Compatibility on: an include that loops for ever costs one logged time-out; the pages go on', async () => {
    const served = await sites.serve({
      compatibility: true,
      change: (site) => {
        const brisset = site.file('config', 'Brisset.ini');
        fs.writeFileSync(brisset, setIni(fs.readFileSync(brisset, 'utf8'), 'Corvane', 'ScriptTimeout', '700'));
        fs.writeFileSync(site.file('html', 'includes', 'busy.asp'), '<%\r\nDo While True\r\nLoop\r\n%>\r\n');
        const header = site.file('html', 'includes', 'header.asp');
        fs.writeFileSync(header, '<!-- #include file="includes/busy.asp" -->\r\n' + fs.readFileSync(header, 'utf8'));
      },
    });
    const page = await sites.context.newPage();
    const started = Date.now();
    await page.goto(served.host.base + '/Corvane/Corvane.asp');
    const visible = page.frame({ name: 'visible' });
    await visible.waitForSelector('img[name="I2"]');
    await showsScriptChrome(visible);
    // The host still answers, and later requests are quick.
    const t0 = Date.now();
    assert.equal((await fetch(served.host.base + '/Corvane/Corvane.asp?ClientAction=xx')).status, 200);
    assert.ok(Date.now() - t0 < 700, `a later page took ${Date.now() - t0} ms`);
    await visible.click('a:has(img[name="I0"])');
    await until(async () => (await srcOf(visible, 'I0')) === LED('green'), { what: 'A1 to switch on' });
    const timeouts = hostLog(served.site).split('\n').filter((l) => /AccumulateHTMLReferences Line 90 .*busy\.asp/.test(l));
    assert.equal(timeouts.length, 1, `log:\n${hostLog(served.site)}`);
    assert.ok(Date.now() - started >= 700);
    await page.close();
  });
});
