// Many pages open at once on the reference host: browser pages and plain
// HTTP clients that poll the way a page does (the "Seen" position travels
// with each poll). Every page shows every change, whoever polls first; a
// page whose position fell out of the change log, or dates from before a
// rebuild, is made right by its next poll.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import { makeSite, until, useHostedSite } from './host_harness.mjs';

const LED = (colour) => `/Corvane/led-${colour}.gif`;
const PAGE = '/Corvane/Corvane.asp';

// Houses A and B, units 1 to 3: six cells, numbered row by row.
const DEVICES = `# test site
A1 | no  | on      | Kitchen | Lamp
A2 | yes | off     | Hall    | Dimmer
A3 | no  | off     | Porch   | Light
B1 | no  | unknown | Garage  | Door
B3 | yes | dim 40  | Bedroom | Reading
`;

const REFRESH_MS = 1000;
// One refresh interval, and the time a poll takes on a loaded machine.
const WITHIN = REFRESH_MS + 1500;

// A client that keeps a page's LEDs the way the page does: drawn once in
// full, then polled with its position, each answer's command applied in order.
class HttpPage {
  constructor(base) {
    this.base = base;
    this.leds = {};
    this.seen = undefined;
  }

  async draw() {
    const text = await (await fetch(`${this.base}${PAGE}?ClientAction=xx`)).text();
    this.leds = {};
    for (const m of text.matchAll(/<img name='(I\d+)' border='0' src='([^']*)'/g)) this.leds[m[1]] = m[2];
    this.seen = text.match(/<form name='poll'[^>]*><input type='hidden' name='ClientAction' value='x'><input type='hidden' name='Seen' value='(\d+)'>/)[1];
    return text;
  }

  // One poll: the answer's command, applied; the position moves to the answer's.
  async poll(query = `ClientAction=y&Seen=${this.seen}`) {
    const text = await (await fetch(`${this.base}${PAGE}?${query}`)).text();
    const command = text.match(/var command="([^"]*)";/)[1];
    for (const m of command.matchAll(/(I\d+)\.src=([^|]*)\|/g)) this.leds[m[1]] = m[2];
    const seen = text.match(/<form NAME='hiddenForm' METHOD='get'>.*?name='Seen' value='(\d+)'/);
    if (seen) this.seen = seen[1];
    return command;
  }
}

const ctrl = async (base, device, command) => {
  const res = await fetch(`${base}/ctrl?device=${device}&command=${command}`);
  assert.equal(res.status, 200);
  await res.arrayBuffer();
};

async function openPages(browser, base, n) {
  const pages = [];
  for (let k = 0; k < n; k++) {
    const page = await browser.newPage({ viewport: { width: 700, height: 500 } });
    await page.goto(base + PAGE);
    await page.frame({ name: 'visible' }).waitForSelector('img[name="I5"]');
    pages.push(page);
  }
  return pages;
}

const visibleSrc = (page, name) =>
  page.frame({ name: 'visible' }).$eval(`img[name="${name}"]`, (i) => i.getAttribute('src'));

async function allShow(pages, name, src, what) {
  await Promise.all(
    pages.map((p, k) => until(async () => (await visibleSrc(p, name)) === src, { timeout: WITHIN, what: `page ${k}: ${what}` })),
  );
}

describe('several pages open at once', () => {
  const ctx = useHostedSite(() => ({ site: makeSite({ devices: DEVICES, ini: { Refresh: '1' } }) }));
  let pages;

  before(async () => {
    pages = await openPages(ctx.browser, ctx.host.base, 2);
  });

  test('a change from /ctrl reaches both pages and every HTTP client, whoever polls first', async () => {
    const clients = [new HttpPage(ctx.host.base), new HttpPage(ctx.host.base)];
    for (const c of clients) await c.draw();
    await ctrl(ctx.host.base, 'A3', 'on');
    // A tool's poll without a position and one client's poll come first.
    await (await fetch(`${ctx.host.base}${PAGE}?ClientAction=y`)).text();
    assert.match(await clients[0].poll(), /I2\.src=\/Corvane\/led-green\.gif\|/);
    await allShow(pages, 'I2', LED('green'), 'A3 on');
    assert.match(await clients[1].poll(), /I2\.src=\/Corvane\/led-green\.gif\|/);
    // Each change once: a poll after that carries nothing new.
    assert.equal(await clients[0].poll(), '');
    assert.equal(clients[0].leds.I2, LED('green'));
  });

  test('a click on either page shows on the other', async () => {
    const first = pages[0].frame({ name: 'visible' });
    await first.click('a:has(img[name="I0"])');  // A1 on -> off
    await allShow(pages, 'I0', LED('red'), 'A1 off after the click on page 0');
    const second = pages[1].frame({ name: 'visible' });
    await second.click('a:has(img[name="I1"])');  // A2 off -> dim
    await allShow(pages, 'I1', LED('yellow'), 'A2 dimmed after the click on page 1');
    // The click form's position follows the polls, so a click answer does
    // not bring back every change since the page was drawn.
    const seen = await first.$eval('form[name="hidden"] input[name="Seen"]', (i) => Number(i.value));
    const poll = await first.$eval('form[name="poll"] input[name="Seen"]', (i) => Number(i.value));
    assert.ok(seen > poll, `the click form's position ${seen} moved on from the drawn ${poll}`);
  });

  test('a client whose position fell out of the log gets every cell and the true state', async () => {
    const behind = new HttpPage(ctx.host.base);
    await behind.draw();
    // More changes than the log keeps, with nobody polling in between.
    for (let k = 0; k < 1100; k++) await ctrl(ctx.host.base, 'B3', k % 2 ? 'on' : 'off');
    await ctrl(ctx.host.base, 'A3', 'off');
    const command = await behind.poll();
    const truth = new HttpPage(ctx.host.base);
    await truth.draw();
    assert.equal((command.match(/\.src=/g) || []).length, 6, 'one item per cell');
    assert.deepEqual(behind.leds, truth.leds);
    assert.equal(behind.leds.I2, LED('red'));
    assert.equal(behind.leds.I5, LED('green'));
    await allShow(pages, 'I5', LED('green'), 'B3 on after the long run');
  });

  test('a client from before a rebuild comes back to the true state after one poll', async () => {
    const old = new HttpPage(ctx.host.base);
    await old.draw();
    await ctrl(ctx.host.base, 'B1', 'on');
    const rebuilt = await fetch(`${ctx.host.base}${PAGE}?ClientAction=xx`, {
      method: 'POST',
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
      body: 'Rebuild=Rebuild+Grid',
    });
    assert.equal(rebuilt.status, 200);
    await rebuilt.text();
    await old.poll();
    const truth = new HttpPage(ctx.host.base);
    await truth.draw();
    assert.equal(old.leds.I3, LED('green'));
    assert.deepEqual(old.leds, truth.leds);
    // A position from another run of the host (newer than any change) too.
    const future = new HttpPage(ctx.host.base);
    future.seen = '999999999';
    await future.poll();
    assert.deepEqual(future.leds, truth.leds);
  });
});

describe('ten pages open at once', () => {
  const ctx = useHostedSite(() => ({ site: makeSite({ devices: DEVICES, ini: { Refresh: '1' } }) }));

  test('every page and client shows every change within one refresh interval', async () => {
    const pages = await openPages(ctx.browser, ctx.host.base, 10);
    const clients = Array.from({ length: 10 }, () => new HttpPage(ctx.host.base));
    for (const c of clients) await c.draw();
    await ctrl(ctx.host.base, 'A1', 'off');
    await ctrl(ctx.host.base, 'A3', 'on');
    await ctrl(ctx.host.base, 'A1', 'on');  // the later change of A1 last
    for (const c of clients) await c.poll();
    await Promise.all([
      allShow(pages, 'I0', LED('green'), 'A1 on'),
      allShow(pages, 'I2', LED('green'), 'A3 on'),
    ]);
    for (const c of clients) {
      assert.equal(c.leds.I0, LED('green'));
      assert.equal(c.leds.I2, LED('green'));
    }
    await pages[3].frame({ name: 'visible' }).click('a:has(img[name="I2"])');  // A3 on -> off
    await allShow(pages, 'I2', LED('red'), 'A3 off after a click on page 3');
    for (const c of clients) {
      await c.poll();
      assert.equal(c.leds.I2, LED('red'));
    }
  });
});
