// The demo page with "Compatibility" on: the site's own include scripts,
// run in the script engine, make the header (title, logo bar, menu row from
// the menu database, ticker, slide-in menu) and the styled cells; clicks and
// polls work as with the built-in chrome; the setup form switches between
// the two; and an include that loops for ever costs one logged time-out, not
// the server.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { artifactsDir, makeSite, openDevicePage, setIni, startHost, until, useServedSites } from './host_harness.mjs';

const LED = (colour) => `/Corvane/led-${colour}.gif`;
const DEVICES = 'A1 | no | off | Kitchen | Lamp\nA2 | no | on | Hall | Light\nA3 | no | off | Porch | Light\n';
const srcOf = (frame, name) => frame.$eval(`img[name="${name}"]`, (i) => i.getAttribute('src'));
const hostLog = (site) => fs.readFileSync(site.file('logs', 'host.log'), 'utf8');

async function serve({ change } = {}) {
  const site = makeSite({ devices: DEVICES, ini: { Compatibility: '1', Refresh: '1' } });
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

describe('the demo page with Compatibility on', () => {
  const sites = useServedSites(serve);

  test('shows the script-made header and cells; clicks and polls work', async () => {
    const served = await sites.serve();
    const { page, visible, errors } = await openDevicePage(sites.browser, served.host.base, {
      firstImage: 'I2',
      viewport: { width: 1000, height: 700 },
    });
    assert.match(await visible.title(), /^Maple Street - /);
    const bar = await visible.$eval('table[summary="Logo Bar"]', (t) => t.textContent);
    assert.match(bar, /Device Status and Control/);
    assert.match(bar, /Sunrise:/);
    assert.match(bar, /User: Owner/);
    await showsScriptChrome(visible);
    await until(() => visible.$eval('#corvaneClock', (c) => /^\d\d:\d\d:\d\d$/.test(c.textContent)), {
      what: 'the clock script',
    });
    await until(() => visible.$eval('#tickerText', (t) => /Currently/.test(t.textContent)), { what: 'the ticker' });
    assert.equal(await visible.$$eval('#slideMenu a', (a) => a.length > 0), true);
    await page.screenshot({ path: path.join(artifactsDir(), 'demo-compatibility.png') });

    // A click switches through the hidden frame.
    assert.equal(await srcOf(visible, 'I0'), LED('red'));
    await visible.click('a:has(img[name="I0"])');
    await until(async () => (await srcOf(visible, 'I0')) === LED('green'), { what: 'A1 to switch on' });
    // A device switched elsewhere shows by a poll.
    assert.equal((await fetch(served.host.base + '/ctrl?device=A3&command=on')).status, 200);
    await until(async () => (await srcOf(visible, 'I2')) === LED('green'), { what: 'the poll to show A3 on' });
    assert.deepEqual(errors, []);
    assert.doesNotMatch(hostLog(served.site), /:\d\d Corvane .* Line \d+ /);
  });

  test('the setup form switches to the built-in chrome and back', async () => {
    const served = await sites.serve();
    const { page, visible } = await openDevicePage(sites.browser, served.host.base, { firstImage: 'I2' });
    await showsScriptChrome(visible);

    await visible.uncheck('input[name="Compatibility"]');
    await Promise.all([visible.waitForNavigation(), visible.click('input[name="Save"]')]);
    await visible.waitForSelector('img[name="I2"]');
    assert.equal(await visible.$('div.menurow'), null);
    assert.match(await visible.$eval('table[summary="Logo Bar"]', (t) => t.textContent), /User: Owner/);
    assert.notEqual(await visible.$eval('td.TABLEHEADER', (td) => getComputedStyle(td).backgroundColor),
      'rgb(74, 59, 107)');

    await visible.check('input[name="Compatibility"]');
    await Promise.all([visible.waitForNavigation(), visible.click('input[name="Save"]')]);
    await visible.waitForSelector('img[name="I2"]');
    await showsScriptChrome(visible);
    assert.equal(await visible.$eval('input[name="Compatibility"]', (i) => i.checked), true);
  });

  test('an include that loops for ever costs one logged time-out; the pages go on', async () => {
    const served = await sites.serve({
      change: (site) => {
        const brisset = site.file('config', 'Brisset.ini');
        fs.writeFileSync(brisset, setIni(fs.readFileSync(brisset, 'utf8'), 'Corvane', 'ScriptTimeout', '700'));
        fs.writeFileSync(site.file('html', 'includes', 'busy.asp'), '<%\r\nDo While True\r\nLoop\r\n%>\r\n');
        const header = site.file('html', 'includes', 'header.asp');
        fs.writeFileSync(header, '<!-- #include file="includes/busy.asp" -->\r\n' + fs.readFileSync(header, 'utf8'));
      },
    });
    const page = await sites.browser.newPage();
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
  });
});
