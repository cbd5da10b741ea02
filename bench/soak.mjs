// The soak of the reference host (run by scripts/soak): for MINUTES, 200
// polling clients (wrk, bench/soak.lua), 100 idle connections (opened again
// whenever the host closes one) and a device switched every second through
// /ctrl, with the host's RSS sampled every 5 s, and the device page open in
// headless Chromium throughout. At the end it checks that the RSS stayed flat
// within 10% after the warm-up, that nothing failed, and that the open page
// and two pages loaded afresh show every LED in the colour of the device's
// state on /stat.
//
//   node bench/soak.mjs --build DIR [--minutes 10] [--warmup 60] [--poll-interval 100]
//                       [--clients 200] [--idle 100]
//
// Exits with 1 when a check fails.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

import { launchBrowser, makeSite, sleep, startHost, until } from '../tests/browser/host_harness.mjs';

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) => (a.startsWith('--') ? [...pairs, [a.slice(2), all[i + 1]]] : pairs), []),
);
process.env.CORVANE_BUILD_DIR = path.resolve(args.build || 'build/load');
const minutes = Number(args.minutes || 10);
const warmupSeconds = Number(args.warmup || 60);
const pollInterval = Number(args['poll-interval'] || 100);
const clients = Number(args.clients || 200);
const idleCount = Number(args.idle || 100);
const sampleSeconds = 5;
const durationMs = minutes * 60 * 1000;

const rssKb = (pid) => {
  const m = fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/);
  return m ? Number(m[1]) : 0;
};
const mb = (kb) => (kb / 1024).toFixed(1);

// wrk for the whole soak; resolves to its figures.
function runWrk(base) {
  return new Promise((resolve, reject) => {
    const child = spawn('wrk', [
      '-t', '4', '-c', String(clients), '-d', `${Math.round(durationMs / 1000)}s`, '--timeout', '5s', '--latency',
      '-s', path.join(import.meta.dirname, 'soak.lua'), base, '--', String(pollInterval),
    ]);
    let out = '';
    child.stdout.on('data', (d) => (out += d));
    child.stderr.on('data', (d) => (out += d));
    child.on('error', reject);
    child.on('exit', (code) => {
      const socket = out.match(/Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)/);
      const non2xx = out.match(/Non-2xx or 3xx responses: (\d+)/);
      const p = (label) => (out.match(new RegExp(`^\\s*${label}\\s+(\\S+)`, 'm')) || [])[1] || '?';
      resolve({
        code,
        out,
        requests: Number((out.match(/(\d+) requests in/) || [])[1] || 0),
        rps: Number((out.match(/Requests\/sec:\s+([\d.]+)/) || [])[1] || 0),
        p50: p('50%'),
        p99: p('99%'),
        socketErrors: socket ? socket.slice(1).reduce((a, b) => a + Number(b), 0) : 0,
        non2xx: non2xx ? Number(non2xx[1]) : 0,
      });
    });
  });
}

// `count` connections that send one poll, read its answer and then stay
// idle; one the host closes (it closes idle kept-alive connections after
// 10 s) is opened again at once. Counts reopenings, errors and bad answers.
function idleConnections(port, count) {
  const stats = { reopened: 0, errors: 0, badAnswers: 0, lastError: '' };
  let running = true;
  const open = new Set();
  const connect = () => {
    const s = net.connect(port, '127.0.0.1');
    let head = '';
    s.setEncoding('latin1');
    s.on('connect', () => s.write('GET /Corvane/Corvane.asp?ClientAction=y HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n'));
    s.on('data', (d) => {
      if (head.length < 16) {
        head += d;
        if (head.length >= 12 && !head.startsWith('HTTP/1.1 200')) {
          stats.badAnswers++;
          stats.lastError = head.slice(0, 40);
        }
      }
    });
    s.on('error', (e) => {
      stats.errors++;
      stats.lastError = e.message;
    });
    s.on('close', () => {
      open.delete(s);
      if (!running) return;
      stats.reopened++;
      connect();
    });
    open.add(s);
  };
  for (let i = 0; i < count; i++) connect();
  stats.stop = () => {
    running = false;
    for (const s of open) s.destroy();
  };
  stats.openNow = () => open.size;
  return stats;
}

// Switches one device per second through /ctrl: the devices in turn, on,
// then off, then dimmed to 30% (a device that cannot dim goes on).
function switcher(base, codes) {
  const stats = { switched: 0, errors: 0, lastError: '' };
  let tick = 0;
  const timer = setInterval(async () => {
    const t = tick++;
    const code = codes[t % codes.length];
    const command = ['on', 'off', 'dim'][Math.floor(t / codes.length) % 3];
    try {
      const res = await fetch(`${base}/ctrl?device=${code}&command=${command}&level=30`);
      await res.arrayBuffer();
      if (res.status === 200) stats.switched++;
      else {
        stats.errors++;
        stats.lastError = `/ctrl ${code} ${command}: ${res.status}`;
      }
    } catch (e) {
      stats.errors++;
      stats.lastError = e.message;
    }
  }, 1000);
  stats.stop = () => clearInterval(timer);
  return stats;
}

// The devices of /stat: code and the LED its state shows.
async function statLeds(base) {
  const html = await (await fetch(base + '/stat')).text();
  const leds = {};
  for (const m of html.matchAll(/<tr><td>([A-P]\d+)<\/td><td>.*?<\/td><td>.*?<\/td><td class="state">(.*?)<\/td>/g)) {
    const state = m[2];
    leds[m[1]] = state === 'on' ? 'green' : state === 'off' ? 'red' : state.startsWith('dimmed') ? 'yellow' : 'ltBlue';
  }
  return leds;
}

// Every LED of the page's grid against /stat: a device's LED in the colour of
// its state, a cell without a device blue. Returns the LEDs that differ.
async function wrongLeds(frame, expected) {
  const shown = await until(
    async () => {
      const all = await frame.$$eval('img', (imgs) =>
        imgs
          .filter((i) => /^I\d+$/.test(i.name))
          .map((i) => ({ alt: i.alt, src: i.getAttribute('src'), width: i.complete ? i.naturalWidth : 0 })),
      );
      return all.length > 0 && all.every((l) => l.width > 0) && all;
    },
    { what: 'the LED images to load' },
  );
  const wrong = [];
  const seen = new Set();
  for (const led of shown) {
    const code = led.alt.split(':')[0];
    const colour = expected[code] || 'blue';
    if (expected[code]) seen.add(code);
    if (led.src !== `/Corvane/led-${colour}.gif`) wrong.push(`${led.alt}: ${led.src}, /stat says ${colour}`);
  }
  for (const code of Object.keys(expected)) if (!seen.has(code)) wrong.push(`${code}: no LED`);
  return { count: shown.length, wrong };
}

async function main() {
  const site = makeSite();
  const host = await startHost(site.site);
  const failures = [];
  let browser;
  try {
    const codes = Object.keys(await statLeds(host.base));
    console.log(
      `soak: ${minutes} min; ${clients} clients polling every ${pollInterval} ms (wrk), ${idleCount} idle connections, ` +
        `one of ${codes.length} devices switched every second; RSS every ${sampleSeconds} s, warm-up ${warmupSeconds} s`,
    );
    // A page open through the whole soak, polling as a person's would.
    browser = await launchBrowser();
    const open = await browser.newPage();
    await open.goto(host.base + '/Corvane/Corvane.asp');
    const openFrame = await until(() => open.frame({ name: 'visible' }), { what: 'the visible frame' });
    await openFrame.waitForSelector('img[name="I0"]');
    const start = Date.now();
    const samples = [{ t: 0, kb: rssKb(host.proc.pid) }];
    const idle = idleConnections(host.port, idleCount);
    const switches = switcher(host.base, codes);
    const wrkDone = runWrk(host.base);
    const sampler = setInterval(() => {
      const t = (Date.now() - start) / 1000;
      const kb = rssKb(host.proc.pid);
      samples.push({ t, kb });
      if (Math.round(t) % 60 < sampleSeconds)
        console.log(
          `  ${(t / 60).toFixed(1)} min: RSS ${mb(kb)} MB, switched ${switches.switched}, idle open ${idle.openNow()} ` +
            `(reopened ${idle.reopened})`,
        );
    }, sampleSeconds * 1000);
    const result = await wrkDone;
    clearInterval(sampler);
    switches.stop();
    idle.stop();
    const elapsed = (Date.now() - start) / 1000;
    await sleep(1500);  // the last /ctrl answers

    const after = samples.filter((s) => s.t >= warmupSeconds).map((s) => s.kb);
    const low = Math.min(...after);
    const high = Math.max(...after);
    const spread = (high - low) / low;
    console.log(`\nran ${(elapsed / 60).toFixed(2)} min`);
    console.log(
      `polls: ${result.requests} (${result.rps.toFixed(0)}/s), p50 ${result.p50}, p99 ${result.p99}, ` +
        `socket errors ${result.socketErrors}, non-2xx ${result.non2xx}`,
    );
    console.log(`devices switched: ${switches.switched}, /ctrl errors ${switches.errors} ${switches.lastError}`);
    console.log(
      `idle connections: reopened after the host closed them ${idle.reopened} times, errors ${idle.errors}, ` +
        `bad answers ${idle.badAnswers} ${idle.lastError}`,
    );
    console.log(
      `RSS: at start ${mb(samples[0].kb)} MB, after warm-up ${mb(after[0])} MB, lowest ${mb(low)} MB, ` +
        `highest ${mb(high)} MB, at the end ${mb(after.at(-1))} MB; spread after warm-up ${(spread * 100).toFixed(1)}% ` +
        `(${after.length} samples)`,
    );
    if (result.code !== 0 || result.requests === 0) failures.push(`wrk failed:\n${result.out}`);
    if (result.socketErrors || result.non2xx) failures.push('polls failed');
    if (switches.errors) failures.push('/ctrl failed');
    if (idle.errors || idle.badAnswers) failures.push('idle connections failed');
    if (after.length < 2) failures.push('too few RSS samples after the warm-up');
    else if (spread > 0.1) failures.push(`RSS not flat: ${(spread * 100).toFixed(1)}% > 10%`);

    // The page left open: within a few of its polls every LED as /stat says.
    const expected = await statLeds(host.base);
    let last;
    try {
      await until(async () => (last = await wrongLeds(openFrame, expected)).wrong.length === 0, {
        timeout: 15000,
        what: 'the open page to catch up',
      });
    } catch {
      // reported below
    }
    last ||= { count: 0, wrong: ['its LEDs could not be read'] };
    console.log(
      `page open through the soak: ${last.count} LEDs, ${last.wrong.length} wrong` +
        `${last.wrong.length ? ': ' + last.wrong.join('; ') : ''}`,
    );
    if (last.wrong.length) failures.push('the open page: LEDs wrong');
    // The page, loaded now, in full: every LED as /stat says. Two pages, as
    // two browsers would open it.
    for (const n of [1, 2]) {
      const page = await browser.newPage();
      await page.goto(host.base + '/Corvane/Corvane.asp');
      const frame = await until(() => page.frame({ name: 'visible' }), { what: 'the visible frame' });
      await frame.waitForSelector('img[name="I0"]');
      const { count, wrong } = await wrongLeds(frame, expected);
      console.log(`page ${n}: ${count} LEDs, ${wrong.length} wrong${wrong.length ? ': ' + wrong.join('; ') : ''}`);
      if (wrong.length) failures.push(`page ${n}: LEDs wrong`);
      await page.close();
    }
  } finally {
    if (browser) await browser.close();
    const ended = await host.stop();
    if (ended.code !== 0) failures.push(`the host did not end cleanly: ${JSON.stringify(ended)}\n${host.output}`);
    // The host log: nothing may have failed.
    const log = fs.readFileSync(site.file('logs', 'host.log'), 'utf8').split('\n').filter(Boolean);
    const bad = log.filter((l) => /fail|error|refused|cannot/i.test(l));
    console.log(`host log: ${log.length} lines, ${bad.length} of failures${bad.length ? ':\n  ' + bad.slice(0, 5).join('\n  ') : ''}`);
    if (bad.length) failures.push('failures in the host log');
    site.remove();
  }
  if (failures.length) {
    console.log(`\nFAILED: ${failures.join('; ')}`);
    process.exit(1);
  }
  console.log('\nsoak passed: RSS flat, no errors, every LED right');
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
