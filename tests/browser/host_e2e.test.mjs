// End to end: corvane-host with the plug-in, a test site and headless
// Chromium. The page is used as a person would: it loads, shows the devices,
// switches them on a click, follows changes made elsewhere, saves its setup
// and rebuilds its grid after the device list changed.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { artifactsDir, buildDir, makeSite, readIni, sleep, until, useBrowser, useHostedSite } from './host_harness.mjs';

const LED = (colour) => `/Corvane/led-${colour}.gif`;

// Houses A and B, units 1 to 3: six cells, numbered row by row.
const DEVICES = `# test site
A1 | no  | on      | Kitchen | Lamp
A2 | yes | off     | Hall    | Dimmer
A3 | no  | off     | Porch   | Light
B1 | no  | unknown | Garage  | Door
B3 | yes | dim 40  | Bedroom | Reading
`;

const START = {
  I0: { alt: 'A1:Kitchen Lamp', src: LED('green') },
  I1: { alt: 'A2:Hall Dimmer', src: LED('red') },
  I2: { alt: 'A3:Porch Light', src: LED('red') },
  I3: { alt: 'B1:Garage Door', src: LED('ltBlue') },
  I4: { alt: 'B2', src: LED('blue') },
  I5: { alt: 'B3:Bedroom Reading', src: LED('yellow') },
};

// The grid's LEDs of a frame: name, src attribute, alt text, loaded size.
function leds(frame) {
  return frame.$$eval('img', (imgs) =>
    imgs
      .filter((i) => /^I\d+$/.test(i.name))
      .map((i) => ({ name: i.name, src: i.getAttribute('src'), alt: i.alt, width: i.complete ? i.naturalWidth : 0 })),
  );
}

const srcOf = (frame, name) => frame.$eval(`img[name="${name}"]`, (i) => i.getAttribute('src'));

async function waitForSrc(frame, name, src, timeout = 20000) {
  await until(async () => (await srcOf(frame, name)) === src, { timeout, what: `${name} to show ${src}` });
}

// Records every src the grid's images take, and marks the document so that a
// reload would show.
function watchImages(frame) {
  return frame.evaluate(() => {
    window.__srcLog = {};
    window.__sameDocument = true;
    const observer = new MutationObserver((records) => {
      for (const r of records) (window.__srcLog[r.target.name] ||= []).push(r.target.getAttribute('src'));
    });
    for (const img of document.images) observer.observe(img, { attributes: true, attributeFilter: ['src'] });
  });
}
const srcLog = (frame, name) => frame.evaluate((n) => window.__srcLog[n] || [], name);
const sameDocument = (frame) => frame.evaluate(() => window.__sameDocument === true);

// One browser for the file's suites.
const browser = useBrowser();

describe('the device grid on the reference host', () => {
  const ctx = useHostedSite(() => ({ site: makeSite({ devices: DEVICES, ini: { Refresh: '1', Background: 'black' } }) }), browser);
  let page;
  const polls = [];
  const visible = () => page.frame({ name: 'visible' });

  before(async () => {
    page = await ctx.context.newPage();
    await page.setViewportSize({ width: 760, height: 560 });
    // Each poll with its start by the browser's clock, which a busy test
    // process does not delay.
    const devtools = await ctx.context.newCDPSession(page);
    devtools.on('Network.requestWillBeSent', (e) => {
      const url = new URL(e.request.url);
      const action = url.searchParams.get('ClientAction');
      if (/^\/corvane\/corvane\.asp$/i.test(url.pathname) && (action === 'x' || action === 'y'))
        polls.push({ time: e.wallTime * 1000, action });
    });
    await devtools.send('Network.enable');
  });

  test('the frameset loads and shows one LED per cell in the colours of the states', async () => {
    await page.goto(ctx.host.base + '/Corvane/Corvane.asp');
    const names = page.frames().map((f) => f.name());
    for (const name of ['hidden', 'poll', 'visible']) assert.ok(names.includes(name), `frame ${name} in ${names}`);
    await visible().waitForSelector('img[name="I5"]');
    assert.match(visible().url(), /ClientAction=xx/);

    const shown = await until(async () => {
      const all = await leds(visible());
      return all.every((l) => l.width > 0) && all;
    }, { what: 'the LED images to load' });
    assert.deepEqual(
      Object.fromEntries(shown.map((l) => [l.name, { alt: l.alt, src: l.src }])),
      START,
    );
    assert.ok(shown.every((l) => l.width === 96), 'LEDs are drawn at 96 pixels (and shown smaller)');

    // The images are what their names say: their lens is mostly their colour
    // (the mean of the opaque, coloured pixels at 16 x 16: the grey bezel and
    // the marks of the unknown and "no device" states left out).
    const colours = await visible().evaluate(() =>
      Array.from(document.images)
        .filter((i) => /^I\d+$/.test(i.name))
        .map((i) => {
          const c = document.createElement('canvas');
          c.width = c.height = 16;
          const g = c.getContext('2d');
          g.drawImage(i, 0, 0, 16, 16);
          const data = g.getImageData(0, 0, 16, 16).data;
          const sum = [0, 0, 0];
          let n = 0;
          for (let p = 0; p < data.length; p += 4) {
            const [r, gr, b] = data.slice(p, p + 3);
            if (data[p + 3] === 255 && Math.max(r, gr, b) - Math.min(r, gr, b) > 60) {
              sum[0] += r; sum[1] += gr; sum[2] += b; n++;
            }
          }
          const [r, gr, b] = sum.map((v) => Math.round(v / n));
          return { name: i.name, r, g: gr, b, a: g.getImageData(8, 8, 1, 1).data[3] };
        }),
    );
    const look = Object.fromEntries(colours.map((c) => [c.name, c]));
    assert.ok(look.I0.g > look.I0.r + 60 && look.I0.g > look.I0.b + 60, `green: ${JSON.stringify(look.I0)}`);
    assert.ok(look.I1.r > look.I1.g + 60 && look.I1.r > look.I1.b + 60, `red: ${JSON.stringify(look.I1)}`);
    assert.ok(look.I4.b > look.I4.r + 60 && look.I4.b > look.I4.g + 60, `blue: ${JSON.stringify(look.I4)}`);
    assert.ok(look.I5.r > look.I5.b + 60 && look.I5.g > look.I5.b + 60, `yellow: ${JSON.stringify(look.I5)}`);
    assert.ok(look.I3.b > look.I3.r + 40 && look.I3.g > look.I3.r, `light blue: ${JSON.stringify(look.I3)}`);
    assert.equal(look.I0.a, 255);

    const css = await fetch(ctx.host.base + '/Corvane/styleNoBody.css');
    assert.equal(css.status, 200);
    assert.match(css.headers.get('content-type'), /^text\/css/);

    const artifact = path.join(artifactsDir(), 'grid.png');
    await page.screenshot({ path: artifact });
    assert.ok(fs.statSync(artifact).size > 1000);
  });

  test('a click on a lamp that is on shows the violet LED, then the off colour', async () => {
    const frame = visible();
    await watchImages(frame);
    await frame.click('a:has(img[name="I0"])');
    await waitForSrc(frame, 'I0', LED('red'));
    const log = await srcLog(frame, 'I0');
    assert.equal(log[0], LED('violet'), `first change is the violet LED: ${log}`);
    assert.equal(log.at(-1), LED('red'));
    const stat = await (await fetch(ctx.host.base + '/stat')).text();
    assert.match(stat, /<td>A1<\/td><td>Kitchen<\/td><td>Lamp<\/td><td class="state">off<\/td>/);
    assert.ok(await sameDocument(frame));
  });

  test('a device switched through /ctrl changes colour by the next poll, without a reload', async () => {
    const frame = visible();
    const res = await fetch(ctx.host.base + '/ctrl?device=A3&command=on');
    assert.equal(res.status, 200);
    const switched = Date.now();
    await waitForSrc(frame, 'I2', LED('green'), 20000);
    assert.ok(polls.some((p) => p.time >= switched - 50), 'a poll carried the change');
    assert.ok(await sameDocument(frame), 'the visible page was not reloaded');
    const bad = await fetch(ctx.host.base + '/ctrl?device=Z9&command=on');
    assert.equal(bad.status, 400);
  });

  test('a dimmable device steps off, dim, on', async () => {
    const frame = visible();
    assert.equal(await srcOf(frame, 'I1'), LED('red'));
    await frame.click('a:has(img[name="I1"])');
    await waitForSrc(frame, 'I1', LED('yellow'));
    assert.match(await (await fetch(ctx.host.base + '/stat')).text(), /<td>A2<\/td>.*?dimmed \(50%\)/);
    await frame.click('a:has(img[name="I1"])');
    await waitForSrc(frame, 'I1', LED('green'));
    const log = (await srcLog(frame, 'I1')).filter((src, i, all) => src !== all[i - 1]);
    assert.deepEqual(log, [LED('violet'), LED('yellow'), LED('violet'), LED('green')]);
    assert.ok(await sameDocument(frame));
  });

  test('Save Setup with a new background colour and refresh interval takes effect', async () => {
    const frame = visible();
    await frame.fill('input[name="Background"]', '#203040');
    await frame.fill('input[name="Refresh"]', '2');
    const saved = Date.now();
    await Promise.all([frame.waitForNavigation(), frame.click('input[name="Save"]')]);
    await frame.waitForSelector('img[name="I5"]');
    assert.equal(await frame.$eval('body', (b) => b.getAttribute('bgcolor')), '#203040');
    assert.equal(await frame.$eval('input[name="Background"]', (i) => i.value), '#203040');
    assert.equal(await frame.$eval('input[name="Refresh"]', (i) => i.value), '2');
    const script = await frame.$$eval('script', (all) => all.map((s) => s.textContent).join('\n'));
    assert.match(script, /setTimeout\("document\.poll\.submit\(\)",2000\)/);
    const ini = ctx.site.file('config', 'Corvane.ini');
    assert.equal(readIni(ini, 'General', 'Background'), '#203040');
    assert.equal(readIni(ini, 'General', 'Refresh'), '2');
    // The LEDs keep the states reached so far.
    assert.equal(await srcOf(frame, 'I0'), LED('red'));
    assert.equal(await srcOf(frame, 'I1'), LED('green'));

    // Polls now come every two seconds. The poll chain that was under way
    // may fire once more, just before or just after the new page's own poll
    // (x), whose navigation of the poll frame it then replaces; from the poll
    // after x on there is one chain, and the gaps are the new interval.
    const first = await until(() => {
      const i = polls.findIndex((p) => p.time >= saved && p.action === 'x');
      return i >= 0 && polls.length >= i + 5 && i + 1;
    }, { timeout: 15000, what: 'the new page poll and four more' });
    const times = polls.slice(first, first + 4).map((p) => p.time);
    const gaps = times.slice(1).map((t, i) => t - times[i]);
    assert.ok(Math.min(...gaps) >= 1500, `poll gaps ${gaps}`);
    // The poll frame's page is replaced every two seconds; read it between two.
    await until(
      async () => /setTimeout\('document\.hiddenForm\.submit\(\)',2000\)/.test(await page.frame({ name: 'poll' }).content()),
      { what: 'a poll page with the new interval' },
    );
  });

  // Without a script host the page falls back to the built-in chrome, so it
  // keeps its header, polling and setup form, and the box can be unticked.
  test('ticking Use Extrenal HTML Includes keeps the page working and can be undone', async () => {
    const frame = visible();
    const ini = ctx.site.file('config', 'Corvane.ini');
    await frame.check('input[name="Compatibility"]');
    const saved = Date.now();
    await Promise.all([frame.waitForNavigation(), frame.click('input[name="Save"]')]);
    await frame.waitForSelector('img[name="I5"]');
    assert.equal(readIni(ini, 'General', 'Compatibility'), '1');
    assert.equal(await frame.$eval('body', (b) => b.getAttribute('onload')), 'delayedSubmit()');
    assert.match(await frame.title(), /Device Status and Control/);
    assert.ok(await frame.$eval('input[name="Compatibility"]', (i) => i.checked));
    await until(() => polls.some((p) => p.time >= saved && p.action === 'x'), { what: 'a poll after the save' });

    await frame.uncheck('input[name="Compatibility"]');
    await Promise.all([frame.waitForNavigation(), frame.click('input[name="Save"]')]);
    await frame.waitForSelector('img[name="I5"]');
    assert.equal(readIni(ini, 'General', 'Compatibility'), '0');
    assert.ok(!(await frame.$eval('input[name="Compatibility"]', (i) => i.checked)));
  });

  test('a device added to the running host makes the page offer Rebuild Grid, and the rebuild shows it', async () => {
    fs.appendFileSync(ctx.site.file('config', 'devices.txt'), 'C4 | no | on | Attic | Fan\n');
    const frame = visible();
    // The screen offers the rebuild once the host has reported the change.
    await until(async () => {
      await frame.goto(ctx.host.base + '/Corvane/Corvane.asp?ClientAction=xx');
      return (await frame.$('input[name="Rebuild"]')) !== null;
    }, { timeout: 15000, what: 'the Rebuild Grid button' });
    assert.equal(await frame.$('input[name="Save"]'), null);
    assert.match(await frame.content(), /Device Properties Refresh Needed/);
    assert.equal((await leds(frame)).length, 6, 'the old grid until the rebuild');

    await Promise.all([frame.waitForNavigation(), frame.click('input[name="Rebuild"]')]);
    await frame.waitForSelector('img[name="I11"]');
    const grid = Object.fromEntries((await leds(frame)).map((l) => [l.name, l]));
    assert.equal(Object.keys(grid).length, 12, 'houses A to C, units 1 to 4');
    assert.equal(grid.I11.alt, 'C4:Attic Fan');
    assert.equal(grid.I11.src, LED('green'));
    assert.equal(grid.I8.alt, 'C1');
    assert.equal(grid.I8.src, LED('blue'));
    assert.ok(await frame.$('input[name="Save"]'));
    assert.doesNotMatch(await frame.content(), /Device Properties Refresh Needed/);
  });
});

describe('the demo site', () => {
  const ctx = useHostedSite(undefined, browser);

  test('shows its whole grid with every LED loaded', async () => {
    const page = await ctx.context.newPage();
    await page.setViewportSize({ width: 980, height: 640 });
    await page.goto(ctx.host.base + '/Corvane/Corvane.asp');
    const frame = page.frame({ name: 'visible' });
    await frame.waitForSelector('img[name="I0"]');
    const all = await until(async () => {
      const l = await leds(frame);
      return l.every((x) => x.width > 0) && l;
    }, { what: 'the demo LEDs to load' });
    const houses = (await frame.$$('tr')).length;
    assert.ok(all.length >= 20, `${all.length} cells`);
    assert.ok(houses >= 3);
    // The grid and its setup form, with a margin of the page around them.
    await sleep(200);
    const box = await frame.evaluate(() => {
      const rects = Array.from(document.querySelectorAll('table')).map((t) => t.getBoundingClientRect());
      const x = Math.min(...rects.map((r) => r.left));
      const y = Math.min(...rects.map((r) => r.top));
      return {
        x,
        y,
        width: Math.max(...rects.map((r) => r.right)) - x,
        height: Math.max(...rects.map((r) => r.bottom)) - y,
      };
    });
    const margin = 16;
    const clip = {
      x: Math.max(0, box.x - margin),
      y: Math.max(0, box.y - margin),
      width: box.width + 2 * margin,
      height: box.height + 2 * margin,
    };
    await page.screenshot({ path: path.join(artifactsDir(), 'demo-grid.png'), clip });
  });
});

describe('a host that asks for a login', () => {
  const ctx = useHostedSite(() => {
    const site = makeSite({ devices: 'A1 | no | on | Kitchen | Lamp\n' });
    const users = site.file('config', 'users');
    // The password goes in on standard input and only its hash is stored.
    execFileSync(path.join(buildDir(), 'corvane-passwd'), [users, 'alice'], {
      input: 'looking-glass\n',
      stdio: ['pipe', 'ignore', 'ignore'],
    });
    const text = fs.readFileSync(users, 'utf8');
    assert.match(text, /^alice:\$y\$\S+\n$/);
    assert.doesNotMatch(text, /looking-glass/);
    assert.equal(fs.statSync(users).mode & 0o777, 0o600);
    return { site, args: ['--users', users] };
  }, browser);

  after(() => {
    if (ctx.host) assert.doesNotMatch(ctx.host.output, /looking-glass/);
  });

  test('refuses requests without the right password and serves the grid with it', async () => {
    const none = await fetch(ctx.host.base + '/Corvane/Corvane.asp');
    assert.equal(none.status, 401);
    assert.equal(none.headers.get('www-authenticate'), 'Basic realm="Corvane"');
    const wrong = await fetch(ctx.host.base + '/Corvane/led-red.gif', {
      headers: { Authorization: 'Basic ' + Buffer.from('alice:wrong').toString('base64') },
    });
    assert.equal(wrong.status, 401);

    const context = await ctx.browser.newContext({ httpCredentials: { username: 'alice', password: 'looking-glass' } });
    const page = await context.newPage();
    await page.goto(ctx.host.base + '/Corvane/Corvane.asp');
    const frame = page.frame({ name: 'visible' });
    await frame.waitForSelector('img[name="I0"]');
    await until(async () => (await leds(frame)).every((l) => l.width > 0), { what: 'the LED to load' });
    assert.equal(await srcOf(frame, 'I0'), LED('green'));
    await context.close();
    const logs = fs.readdirSync(ctx.site.file('logs')).map((f) => fs.readFileSync(ctx.site.file('logs', f), 'utf8'));
    assert.ok(logs.every((l) => !l.includes('looking-glass')));
  });
});
