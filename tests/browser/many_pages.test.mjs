// Many pages open at once on the reference host: browser pages and plain
// HTTP clients that poll the way a page does (the "Seen" position travels
// with each poll). Every page shows every change, whoever polls first; a
// page whose position fell out of the change log, or dates from before a
// rebuild, is made right by its next poll.
import assert from 'node:assert/strict';
import http from 'node:http';
import { before, describe, test } from 'node:test';

import { makeSite, until, useBrowser, useHostedSite } from './host_harness.mjs';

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

// How long a page may take to show a change at most before the test gives
// up. What is checked is not this time but the poll that brought the change:
// each page shows it by its first poll after the change (pollsBefore).
const GIVE_UP = 30000;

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

// A change through /ctrl, over a pool of kept-alive connections: a plain
// request costs the test process half the processor time that fetch does,
// which tells in the long run of changes below.
const agent = new http.Agent({ keepAlive: true });
const ctrl = (base, device, command) =>
  new Promise((resolve, reject) => {
    http.get(`${base}/ctrl?device=${device}&command=${command}`, { agent }, (res) => {
      res.resume();
      res.on('end', () => (res.statusCode === 200 ? resolve() : reject(new Error(`/ctrl answered ${res.statusCode}`))));
    }).on('error', reject);
  });

// Opens n device pages at once in a browser context. Each records the start of its polls (the
// poll frame's requests, by the browser's clock) and, in its frame
// "visible", every src an LED takes with the time (by the same clock).
async function openPages(context, base, n) {
  return Promise.all(
    Array.from({ length: n }, async () => {
      const page = await context.newPage();
      await page.setViewportSize({ width: 700, height: 500 });
      page.polls = [];
      page.on('request', (r) => {
        const url = new URL(r.url());
        const action = url.searchParams.get('ClientAction');
        if (url.pathname.toLowerCase() === PAGE.toLowerCase() && (action === 'x' || action === 'y')) page.polls.push(r);
      });
      await page.goto(base + PAGE, { timeout: GIVE_UP });
      const visible = page.frame({ name: 'visible' });
      await visible.waitForSelector('img[name="I5"]', { timeout: GIVE_UP });
      await visible.evaluate(() => {
        window.__srcLog = [];
        const observer = new MutationObserver((records) => {
          for (const r of records) window.__srcLog.push({ name: r.target.name, src: r.target.getAttribute('src'), at: Date.now() });
        });
        for (const img of document.images) observer.observe(img, { attributes: true, attributeFilter: ['src'] });
      });
      return page;
    }),
  );
}

const visibleSrc = (page, name) =>
  page.frame({ name: 'visible' }).$eval(`img[name="${name}"]`, (i) => i.getAttribute('src'));

// The number of polls the page started after `done` and before its LED
// `name` first took `src` after `sent`; 0 when it showed `src` all along.
async function pollsBefore(page, name, src, { sent, done }) {
  const changes = await page.frame({ name: 'visible' }).evaluate(() => window.__srcLog);
  const change = changes.find((c) => c.name === name && c.src === src && c.at >= sent);
  if (!change) {
    assert.ok(!changes.some((c) => c.name === name && c.at >= sent), `${name} took ${src} after the change: ${JSON.stringify(changes)}`);
    return 0;
  }
  return page.polls.filter((r) => {
    const start = r.timing().startTime;
    return start >= done && start < change.at;
  }).length;
}

// Every page shows `src` on LED `name`, each by its first poll after the
// change (sent: before the change was asked for; done: the host has made
// it): within one refresh interval of the page, however busy the machine is.
async function allShow(pages, name, src, what, when) {
  await Promise.all(
    pages.map(async (p, k) => {
      await until(async () => (await visibleSrc(p, name)) === src, { timeout: GIVE_UP, what: `page ${k}: ${what}` });
      const polls = await pollsBefore(p, name, src, when);
      assert.ok(polls <= 1, `page ${k}: ${what} came after ${polls} polls`);
    }),
  );
}

// Makes a change through /ctrl and gives the times allShow takes. The host
// hands the plug-in a status change after /ctrl has answered: the change is
// made once a page drawn then shows LED `name` as `src`.
async function change(base, make, name, src) {
  const sent = Date.now();
  await make();
  await until(async () => {
    const drawn = new HttpPage(base);
    await drawn.draw();
    return drawn.leds[name] === src;
  }, { timeout: GIVE_UP, what: `a page drawn after the change to show ${name} as ${src}` });
  return { sent, done: Date.now() };
}

// A click on LED `name` of a page's frame "visible"; the change is made
// once the clicked page shows `src`, its answer.
async function click(frame, name, src) {
  const sent = Date.now();
  await frame.click(`a:has(img[name="${name}"])`);
  await until(async () => (await frame.$eval(`img[name="${name}"]`, (i) => i.getAttribute('src'))) === src,
    { timeout: GIVE_UP, what: `${name} to show ${src} on the clicked page` });
  return { sent, done: Date.now() };
}

// One browser for the file's suites.
const browser = useBrowser();

describe('several pages open at once', () => {
  const ctx = useHostedSite(() => ({ site: makeSite({ devices: DEVICES, ini: { Refresh: '1' } }) }), browser);
  let pages;

  before(async () => {
    pages = await openPages(ctx.context, ctx.host.base, 2);
  });

  test('a change from /ctrl reaches both pages and every HTTP client, whoever polls first', async () => {
    const clients = [new HttpPage(ctx.host.base), new HttpPage(ctx.host.base)];
    for (const c of clients) await c.draw();
    const a3 = await change(ctx.host.base, () => ctrl(ctx.host.base, 'A3', 'on'), 'I2', LED('green'));
    // A tool's poll without a position and one client's poll come first.
    await (await fetch(`${ctx.host.base}${PAGE}?ClientAction=y`)).text();
    assert.match(await clients[0].poll(), /I2\.src=\/Corvane\/led-green\.gif\|/);
    await allShow(pages, 'I2', LED('green'), 'A3 on', a3);
    assert.match(await clients[1].poll(), /I2\.src=\/Corvane\/led-green\.gif\|/);
    // Each change once: a poll after that carries nothing new.
    assert.equal(await clients[0].poll(), '');
    assert.equal(clients[0].leds.I2, LED('green'));
  });

  test('a click on either page shows on the other', async () => {
    const first = pages[0].frame({ name: 'visible' });
    const a1 = await click(first, 'I0', LED('red'));  // A1 on -> off
    await allShow(pages, 'I0', LED('red'), 'A1 off after the click on page 0', a1);
    const second = pages[1].frame({ name: 'visible' });
    const a2 = await click(second, 'I1', LED('yellow'));  // A2 off -> dim
    await allShow(pages, 'I1', LED('yellow'), 'A2 dimmed after the click on page 1', a2);
    // The click form's position follows the polls, so a click answer does
    // not bring back every change since the page was drawn.
    const seen = await first.$eval('form[name="hidden"] input[name="Seen"]', (i) => Number(i.value));
    const poll = await first.$eval('form[name="poll"] input[name="Seen"]', (i) => Number(i.value));
    assert.ok(seen > poll, `the click form's position ${seen} moved on from the drawn ${poll}`);
  });

  test('a client whose position fell out of the log gets every cell and the true state', async () => {
    const behind = new HttpPage(ctx.host.base);
    await behind.draw();
    // More changes than the log keeps, with nobody polling in between: every
    // command is a change, so they go eight at a time in any order; the last
    // two go alone, in order, and set the states checked.
    let next = 0;
    await Promise.all(Array.from({ length: 8 }, async () => {
      for (let k = next++; k < 1100; k = next++) await ctrl(ctx.host.base, 'B3', k % 2 ? 'on' : 'off');
    }));
    const b3 = await change(ctx.host.base, () => ctrl(ctx.host.base, 'B3', 'on'), 'I5', LED('green'));
    await ctrl(ctx.host.base, 'A3', 'off');
    const command = await behind.poll();
    const truth = new HttpPage(ctx.host.base);
    await truth.draw();
    assert.equal((command.match(/\.src=/g) || []).length, 6, 'one item per cell');
    assert.deepEqual(behind.leds, truth.leds);
    assert.equal(behind.leds.I2, LED('red'));
    assert.equal(behind.leds.I5, LED('green'));
    await allShow(pages, 'I5', LED('green'), 'B3 on after the long run', b3);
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
  const ctx = useHostedSite(() => ({ site: makeSite({ devices: DEVICES, ini: { Refresh: '1' } }) }), browser);

  test('every page and client shows every change within one refresh interval', async () => {
    const pages = await openPages(ctx.context, ctx.host.base, 10);
    const clients = Array.from({ length: 10 }, () => new HttpPage(ctx.host.base));
    for (const c of clients) await c.draw();
    await ctrl(ctx.host.base, 'A1', 'off');
    const a3 = await change(ctx.host.base, () => ctrl(ctx.host.base, 'A3', 'on'), 'I2', LED('green'));
    const a1 = await change(ctx.host.base, () => ctrl(ctx.host.base, 'A1', 'on'), 'I0', LED('green'));  // the later change of A1 last
    for (const c of clients) await c.poll();
    await Promise.all([
      allShow(pages, 'I0', LED('green'), 'A1 on', a1),
      allShow(pages, 'I2', LED('green'), 'A3 on', a3),
    ]);
    for (const c of clients) {
      assert.equal(c.leds.I0, LED('green'));
      assert.equal(c.leds.I2, LED('green'));
    }
    const third = pages[3].frame({ name: 'visible' });
    const off = await click(third, 'I2', LED('red'));  // A3 on -> off
    await allShow(pages, 'I2', LED('red'), 'A3 off after a click on page 3', off);
    for (const c of clients) {
      await c.poll();
      assert.equal(c.leds.I2, LED('red'));
    }
  });
});
