// End to end with real-device settings: corvane-host drives a fake mochad
// daemon on loopback and a real mosquitto broker, and the page in headless
// Chromium follows what happens on the power line and over MQTT.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';

import { freePort, launchBrowser, makeSite, setIni, startHost, until } from './host_harness.mjs';

const run = promisify(execFile);
const LED = (colour) => `/Corvane/led-${colour}.gif`;

// Houses A and B, units 1 to 3.
const DEVICES = `A1 | no  | on  | Kitchen | Lamp
A2 | yes | off | Hall    | Dimmer
B3 | no  | off | Porch   | Light
`;

// A stand-in for mochad: records its clients' lines and answers a "pl"
// command with the lines the daemon sends for it.
class FakeMochad {
  constructor() {
    this.lines = [];
    this.clients = new Set();
    this.server = net.createServer((socket) => {
      this.clients.add(socket);
      socket.on('close', () => this.clients.delete(socket));
      socket.on('error', () => {});
      let buffer = '';
      socket.on('data', (chunk) => {
        buffer += chunk;
        for (let at = buffer.indexOf('\n'); at >= 0; at = buffer.indexOf('\n')) {
          const line = buffer.slice(0, at);
          buffer = buffer.slice(at + 1);
          this.lines.push(line);
          const m = line.match(/^pl ([A-P])(\d+) (on|off|dim|bright)(?: (\d+))?$/);
          if (!m) continue;
          const func = { on: 'On', off: 'Off', dim: `Dim(${m[4]})`, bright: `Bright(${m[4]})` }[m[3]];
          this.report(`Tx PL HouseUnit: ${m[1]}${m[2]}`);
          this.report(`Tx PL House: ${m[1]} Func: ${func}`);
        }
      });
    });
  }
  listen() {
    return new Promise((resolve) => this.server.listen(0, '127.0.0.1', () => resolve(this.server.address().port)));
  }
  report(line) {
    for (const c of this.clients) c.write(`12/18 10:00:00 ${line}\n`);
  }
  drop() {
    for (const c of this.clients) c.destroy();
  }
  close() {
    this.drop();
    return new Promise((resolve) => this.server.close(resolve));
  }
}

async function startBroker() {
  const port = await freePort();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-broker-'));
  const conf = path.join(dir, 'mosquitto.conf');
  fs.writeFileSync(conf, `listener ${port} 127.0.0.1\nallow_anonymous true\npersistence false\nuser root\n`);
  const bin = ['/usr/sbin/mosquitto', '/usr/bin/mosquitto'].find((p) => fs.existsSync(p)) || 'mosquitto';
  const proc = spawn(bin, ['-c', conf], { stdio: 'ignore' });
  await until(
    () =>
      new Promise((resolve) => {
        const s = net.connect(port, '127.0.0.1', () => {
          s.destroy();
          resolve(true);
        });
        s.on('error', () => resolve(false));
      }),
    { what: 'mosquitto to listen' },
  );
  return {
    port,
    stop: () => {
      proc.kill('SIGTERM');
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// What the broker retains on a topic ('' when nothing).
async function retained(port, topic) {
  try {
    const { stdout } = await run('mosquitto_sub', ['-h', '127.0.0.1', '-p', String(port), '-t', topic, '-C', '1', '-W', '5', '--retained-only']);
    return stdout.replace(/\n$/, '');
  } catch {
    return '';
  }
}
const publish = (port, topic, message) =>
  run('mosquitto_pub', ['-h', '127.0.0.1', '-p', String(port), '-t', topic, '-m', message]);

describe('the grid with a real controller and MQTT', () => {
  let daemon;
  let broker;
  let site;
  let host;
  let browser;
  let page;
  const visible = () => page.frame({ name: 'visible' });
  const srcOf = (name) => visible().$eval(`img[name="${name}"]`, (i) => i.getAttribute('src'));
  const shows = (name, colour, what) =>
    until(async () => (await srcOf(name)) === LED(colour), { timeout: 10000, what: what || `${name} ${colour}` });
  const stat = async () => (await fetch(host.base + '/stat')).text();

  before(async () => {
    daemon = new FakeMochad();
    const mochadPort = await daemon.listen();
    broker = await startBroker();
    site = makeSite({ devices: DEVICES, ini: { Refresh: '1' } });
    const settings = site.file('config', 'settings.ini');
    let text = fs.readFileSync(settings, 'utf8');
    text = setIni(text, 'Devices', 'Backend', 'mochad');
    text = setIni(text, 'Devices', 'MochadPort', String(mochadPort));
    text = setIni(text, 'MQTT', 'Broker', '127.0.0.1');
    text = setIni(text, 'MQTT', 'Port', String(broker.port));
    fs.writeFileSync(settings, text);
    host = await startHost(site.site);
    browser = await launchBrowser();
    page = await browser.newPage({ viewport: { width: 760, height: 560 } });
  });

  after(async () => {
    if (browser) await browser.close();
    if (host) {
      const ended = await host.stop();
      assert.deepEqual(ended, { code: 0, signal: null }, 'corvane-host ends cleanly:\n' + host.output);
      assert.equal(await retained(broker.port, 'corvane/status'), 'offline', 'a clean stop says offline');
    }
    if (broker) broker.stop();
    if (daemon) await daemon.close();
    if (site) site.remove();
  });

  test('the host connects, says so once, and its devices start unknown', async () => {
    await until(() => daemon.lines.includes('rftopl 0'), { what: 'rftopl 0 at connection' });
    await until(async () => /Devices: mochad at 127\.0\.0\.1:\d+: connected since/.test(await stat()), { what: '/stat' });
    await until(async () => /MQTT: connected to 127\.0\.0\.1:/.test(await stat()), { what: 'MQTT on /stat' });
    await page.goto(host.base + '/Corvane/Corvane.asp');
    await visible().waitForSelector('img[name="I5"]');
    for (const name of ['I0', 'I1', 'I5']) assert.equal(await srcOf(name), LED('ltBlue'), `${name} starts unknown`);
  });

  test('a wall switch changes the LED in the open page', async () => {
    daemon.report('Rx PL HouseUnit: A1');
    daemon.report('Rx PL House: A Func: On');
    await shows('I0', 'green', 'A1 to turn green after the wall switch');
    daemon.report('Rx RF HouseUnit: B3 Func: On');
    await shows('I5', 'green', 'B3 to turn green after the remote');
    assert.equal(await retained(broker.port, 'corvane/A1/state'), 'ON');
  });

  test('a click goes out to the daemon', async () => {
    const before = daemon.lines.length;
    await visible().click('img[name="I1"]');
    await until(() => daemon.lines.slice(before).includes('pl A2 on'), { what: 'pl A2 on' });
    await shows('I1', 'green');
    assert.equal(await retained(broker.port, 'corvane/A2/brightness'), '100');
  });

  test('MQTT sees the devices and switches them, and the page follows', async () => {
    const config = JSON.parse(await retained(broker.port, 'homeassistant/light/corvane/a2/config'));
    assert.equal(config.unique_id, 'corvane_a2');
    assert.equal(config.optimistic, true);
    assert.equal(config.device.name, 'Dimmer');
    assert.ok(await retained(broker.port, 'homeassistant/switch/corvane/a1/config'));
    const before = daemon.lines.length;
    await publish(broker.port, 'corvane/A1/set', 'OFF');
    await until(() => daemon.lines.slice(before).includes('pl A1 off'), { what: 'pl A1 off from MQTT' });
    await shows('I0', 'red', 'A1 to turn red after the MQTT command');
    assert.equal(await retained(broker.port, 'corvane/A1/state'), 'OFF');
  });

  test('a daemon that goes away is connected again, and the log says so once', async () => {
    daemon.drop();
    await until(async () => /Devices: mochad at [^<]*not connected|connected since/.test(await stat()), { what: '/stat' });
    await until(() => daemon.clients.size === 1, { timeout: 15000, what: 'the host to connect again' });
    await until(async () => /connected since/.test(await stat()), { what: '/stat connected again' });
    const log = await (await fetch(host.base + '/elog?n=200')).text();
    assert.equal((log.match(/Lost the connection to mochad/g) || []).length, 1, log);
    assert.equal((log.match(/Connected to mochad/g) || []).length, 2, log);
    daemon.report('Rx PL HouseUnit: A1');
    daemon.report('Rx PL House: A Func: On');
    await shows('I0', 'green', 'A1 to follow the daemon after the reconnection');
  });
});
