// A page of another site, open in the same browser as the grid, tries to
// switch devices and change the settings through the user's browser (images,
// an auto-submitted form, a no-cors fetch). The host refuses all of it, while
// the grid page itself still switches a device with a click.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';

import { freePort, launchBrowser, makeSite, readIni, startHost, until } from './host_harness.mjs';

const DEVICES = `A1 | no | on  | Kitchen | Lamp
A2 | no | off | Hall    | Light
`;

const stateOf = async (host, code) => {
  const stat = await (await fetch(host.base + '/stat')).text();
  const row = stat.match(new RegExp(`<td>${code}</td>.*?<td class="state">([^<]*)</td>`));
  return row && row[1];
};

// The attacker's page: everything a page can make the browser send without
// reading the answer.
function attackPage(target) {
  return `<!DOCTYPE html><html><body>
<img src="${target}/ctrl?device=A1&amp;command=off">
<img src="${target}/Corvane/Corvane.asp?ClientAction=A2%3AHall+Light">
<iframe name="sink"></iframe>
<form id="save" method="post" target="sink" action="${target}/Corvane/Corvane.asp">
  <input name="Save" value="Save Setup"><input name="Background" value="#ff0000"><input name="Refresh" value="99">
</form>
<form id="ctrl" method="post" target="sink" action="${target}/ctrl">
  <input name="device" value="A2"><input name="command" value="on">
</form>
<script>
  document.getElementById('save').submit();
  setTimeout(() => document.getElementById('ctrl').submit(), 300);
  fetch('${target}/ctrl?device=A1&command=off', { mode: 'no-cors' }).catch(() => {});
  setTimeout(() => (document.title = 'done'), 1200);
</script>
</body></html>`;
}

describe('a page of another site', () => {
  let site;
  let host;
  let browser;
  let context;
  let attacker;
  let attackerBase;

  before(async () => {
    site = makeSite({ devices: DEVICES, ini: { Refresh: '1', Background: 'black' } });
    host = await startHost(site.site);
    // Another origin and another site: "localhost" against the host's 127.0.0.1.
    const port = await freePort();
    attacker = http.createServer((req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(attackPage(host.base));
    });
    await new Promise((resolve) => attacker.listen(port, '127.0.0.1', resolve));
    attackerBase = `http://localhost:${port}`;
    browser = await launchBrowser();
    // The attacker's page and the grid page in one browser context: the
    // same browser, as a person has it.
    context = await browser.newContext();
  });

  after(async () => {
    if (browser) await browser.close();
    if (attacker) await new Promise((resolve) => attacker.close(resolve));
    if (host) {
      const ended = await host.stop();
      assert.deepEqual(ended, { code: 0, signal: null }, host.output);
    }
    if (site) site.remove();
  });

  test('cannot switch a device or save the setup, while the grid page itself still can', async () => {
    const iniFile = site.file('config', 'Corvane.ini');
    const iniBefore = fs.readFileSync(iniFile, 'utf8');
    const page = await context.newPage();
    await page.goto(attackerBase + '/');
    await until(async () => (await page.title()) === 'done', { what: 'the attack page to finish' });
    await page.close();

    assert.equal(await stateOf(host, 'A1'), 'on', 'A1 was not switched off');
    assert.equal(await stateOf(host, 'A2'), 'off', 'A2 was not switched on');
    assert.equal(fs.readFileSync(iniFile, 'utf8'), iniBefore, 'the settings are unchanged');
    const log = fs.readFileSync(site.file('logs', 'host.log'), 'utf8');
    const refusals = log.split('\n').filter((l) => l.includes('Refused a request of another site'));
    assert.ok(refusals.length >= 4, `the refusals are logged:\n${refusals.join('\n')}`);

    // The grid page, opened by the user, switches A1 with a click.
    const grid = await context.newPage();
    await grid.goto(host.base + '/Corvane/Corvane.asp');
    const frame = grid.frame({ name: 'visible' });
    await frame.waitForSelector('img[name="I0"]');
    await frame.click('a:has(img[name="I0"])');
    await until(async () => (await stateOf(host, 'A1')) === 'off', { what: 'A1 to go off' });
    await until(
      async () => (await frame.$eval('img[name="I0"]', (i) => i.getAttribute('src'))) === '/Corvane/led-red.gif',
      { what: 'the LED to show off' },
    );
    // Its own setup form still saves.
    await frame.fill('input[name="Refresh"]', '2');
    await Promise.all([frame.waitForNavigation(), frame.click('input[name="Save"]')]);
    await frame.waitForSelector('img[name="I0"]');
    assert.equal(readIni(iniFile, 'General', 'Refresh'), '2');
    await grid.close();
  });
});
