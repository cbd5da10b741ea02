// The site's time zone on the reference host, on a machine (and a browser)
// set to UTC: with the demo's America/New_York the page's time and date, its
// sunrise, the site's clock and the log's stamps are Boston's; without the
// setting, or with a name the system does not know, they are the machine's.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { describe, test } from 'node:test';

import { makeSite, openDevicePage, setIni, startHost, until, useServedSites } from './host_harness.mjs';

// The host inherits the test's environment: its machine zone is UTC.
process.env.TZ = 'UTC';

// Minutes since the epoch of the wall clock in `zone` (Intl, not the host).
function wallMinutes(zone, at = new Date()) {
  const parts = Object.fromEntries(
    new Intl.DateTimeFormat('en-US', {
      timeZone: zone, hourCycle: 'h23', year: 'numeric', month: 'numeric', day: 'numeric', hour: 'numeric', minute: 'numeric',
    }).formatToParts(at).map((p) => [p.type, p.value]),
  );
  return Date.UTC(+parts.year, +parts.month - 1, +parts.day, +parts.hour, +parts.minute) / 60000;
}
// "12/18/2026 2:49:43 PM" (the page's general date) or "2026-12-18 14:49:43"
// (the log's stamp) as minutes since the epoch of that wall clock.
function shownMinutes(text) {
  let m = /(\d+)\/(\d+)\/(\d+) (\d+):(\d+):\d+ ([AP]M)/.exec(text);
  if (m) return Date.UTC(+m[3], +m[1] - 1, +m[2], (+m[4] % 12) + (m[6] === 'PM' ? 12 : 0), +m[5]) / 60000;
  m = /(\d+)-(\d+)-(\d+) (\d+):(\d+):\d+/.exec(text);
  assert.ok(m, `a time in "${text}"`);
  return Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5]) / 60000;
}
const near = (shown, expected, what) =>
  assert.ok(Math.abs(shown - expected) <= 2, `${what}: ${shown - expected} minutes from the expected time`);

async function serve(zone) {
  const site = makeSite({ devices: 'A1 | no | off | Kitchen | Lamp\n' });
  const settings = site.file('config', 'settings.ini');
  const text = fs.readFileSync(settings, 'utf8');
  fs.writeFileSync(settings, zone === undefined ? text.replace(/^TimeZone=.*\n/m, '') : setIni(text, 'Settings', 'TimeZone', zone));
  const host = await startHost(site.site);
  return { site, host };
}

// The browser's context in UTC, made on first use; each site's page opens in it.
let utc;

// What the page and the host show of the time.
async function shownTimes(sites, served) {
  utc ||= await sites.browser.newContext({ timezoneId: 'UTC' });
  const { page, visible } = await openDevicePage(utc, served.host.base);
  const bar = await visible.$eval('table[summary="Logo Bar"]', (t) => ({
    alt: t.querySelector('img[src="/clock.gif"]').alt,
    date: t.querySelector('tr.logobar').cells[1].textContent,
    text: t.textContent,
  }));
  const clock = await until(() => visible.$eval('#corvaneClock', (c) => /^\d\d:\d\d:\d\d$/.test(c.textContent) && c.textContent),
    { what: 'the clock' });
  await page.close();
  const log = fs.readFileSync(served.site.file('logs', 'host.log'), 'utf8').trim().split('\n');
  return { ...bar, clock, log };
}

describe('the site time zone', () => {
  const sites = useServedSites(serve);

  test('the demo\'s America/New_York is the zone of every time the host shows, on a UTC machine', async () => {
    const served = await sites.serve('America/New_York');
    const shown = await shownTimes(sites, served);
    const boston = wallMinutes('America/New_York');
    near(shownMinutes(shown.alt), boston, 'the page\'s time');
    const today = new Date(boston * 60000);  // Boston's wall clock, read in UTC
    const minute = boston % 1440;
    if (minute > 2 && minute < 1437) {
      assert.equal(shown.date, `${today.getUTCMonth() + 1}/${today.getUTCDate()}/${today.getUTCFullYear()}`);
    }
    // Boston's sunrise lies between about 5:07 AM (June) and 7:14 AM
    // (January) local time; UTC would say 9 AM to noon.
    assert.match(shown.text, /Sunrise: [567]:\d\d AM/);
    const [h, m] = shown.clock.split(':').map(Number);
    near(boston - minute + h * 60 + m, boston, 'the site\'s clock');
    near(shownMinutes(shown.log[shown.log.length - 1]), boston, 'the log\'s newest stamp');
    assert.ok(shown.log.some((l) => l.endsWith(' Host Local times are of the time zone America/New_York')));
  });

  test('without the setting, or with a name the system does not know, the machine\'s zone is used', async () => {
    for (const [zone, line] of [
      [undefined, null],
      ['Boston', 'Host TimeZone=Boston in settings.ini is no time zone of this system; the machine\'s time zone is used'],
    ]) {
      const served = await sites.serve(zone);
      const shown = await shownTimes(sites, served);
      near(shownMinutes(shown.alt), wallMinutes('UTC'), `the page's time (${zone})`);
      near(shownMinutes(shown.log[shown.log.length - 1]), wallMinutes('UTC'), `the log's newest stamp (${zone})`);
      assert.equal(shown.log.some((l) => / Host (Local times|TimeZone=)/.test(l) && !l.endsWith(line)), false);
      if (line) assert.ok(shown.log.some((l) => l.endsWith(line)), line);
    }
  });
});
