// Pieces of the end-to-end tests against the reference host: a test site
// made from the demo site, the corvane-host process on a free port, headless
// Chromium, and waiting for a condition.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';

import { launchBrowser } from './chromium.mjs';

export const buildDir = () => {
  const dir = process.env.CORVANE_BUILD_DIR;
  if (!dir) throw new Error('CORVANE_BUILD_DIR is not set');
  return dir;
};
export const sourceDir = () => process.env.CORVANE_SOURCE_DIR || path.resolve(import.meta.dirname, '..', '..');

export async function freePort() {
  const server = net.createServer();
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Sets key=value in a section of an INI text, adding the key (or the section)
// when missing.
export function setIni(text, section, key, value) {
  const lines = text.split(/\r?\n/);
  let inSection = false;
  let sectionEnd = -1;
  for (let i = 0; i < lines.length; i++) {
    const header = lines[i].match(/^\s*\[(.*)\]\s*$/);
    if (header) {
      if (inSection) break;
      inSection = header[1].trim().toLowerCase() === section.toLowerCase();
      if (inSection) sectionEnd = i + 1;
      continue;
    }
    if (!inSection) continue;
    const entry = lines[i].match(/^\s*([^=;#]+?)\s*=/);
    if (entry && entry[1].toLowerCase() === key.toLowerCase()) {
      lines[i] = `${key}=${value}`;
      return lines.join('\n');
    }
    if (lines[i].trim() !== '') sectionEnd = i + 1;
  }
  if (sectionEnd < 0) {
    while (lines.length && lines[lines.length - 1] === '') lines.pop();
    lines.push(`[${section}]`, `${key}=${value}`, '');
    return lines.join('\n');
  }
  lines.splice(sectionEnd, 0, `${key}=${value}`);
  return lines.join('\n');
}

export function readIni(file, section, key) {
  let inSection = false;
  for (const line of fs.readFileSync(file, 'utf8').split(/\r?\n/)) {
    const header = line.match(/^\s*\[(.*)\]\s*$/);
    if (header) {
      inSection = header[1].trim().toLowerCase() === section.toLowerCase();
      continue;
    }
    const entry = line.match(/^\s*([^=;#]+?)\s*=(.*)$/);
    if (inSection && entry && entry[1].toLowerCase() === key.toLowerCase()) return entry[2].trim();
  }
  return undefined;
}

// A copy of the demo site in a temporary folder. `devices` replaces the
// device list (config/devices.txt) when given; `ini` sets Corvane.ini keys
// of the section General.
export function makeSite({ devices, ini = {} } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-e2e-'));
  const site = path.join(root, 'site');
  fs.cpSync(path.join(sourceDir(), 'demo', 'site'), site, { recursive: true });
  if (devices !== undefined) fs.writeFileSync(path.join(site, 'config', 'devices.txt'), devices);
  const iniFile = path.join(site, 'config', 'Corvane.ini');
  let text = fs.existsSync(iniFile) ? fs.readFileSync(iniFile, 'utf8') : '';
  for (const [key, value] of Object.entries(ini)) text = setIni(text, 'General', key, value);
  fs.writeFileSync(iniFile, text);
  return {
    root,
    site,
    file: (...parts) => path.join(site, ...parts),
    remove: () => fs.rmSync(root, { recursive: true, force: true }),
  };
}

// Starts corvane-host on the site and waits until the plug-in runs and the
// host answers HTTP.
export async function startHost(site, { args = [] } = {}) {
  // Port 0: the host binds a free port itself and names it in its first
  // line, so no other program can take the port between a look and the bind.
  const argv = [
    '--site', site,
    '--plugin', path.join(buildDir(), 'hspi_Corvane.so'),
    '--web', path.join(sourceDir(), 'web'),
    '--port', '0',
    ...args,
  ];
  const proc = spawn(path.join(buildDir(), 'corvane-host'), argv, {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, ASAN_OPTIONS: process.env.ASAN_OPTIONS || 'detect_leaks=0' },
  });
  const host = { proc, port: 0, base: '', output: '' };
  proc.stdout.on('data', (d) => (host.output += d));
  proc.stderr.on('data', (d) => (host.output += d));
  host.exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  let gone = null;
  host.exited.then((e) => (gone = e));
  const until = Date.now() + 30000;
  for (;;) {
    if (gone) throw new Error(`corvane-host ended (${JSON.stringify(gone)}):\n${host.output}`);
    // The host prints the page's address once the plug-in has started.
    const served = host.output.match(/Corvane is served at http:\/\/127\.0\.0\.1:(\d+)\//);
    if (served) {
      host.port = Number(served[1]);
      host.base = `http://127.0.0.1:${host.port}`;
      try {
        const res = await fetch(host.base + '/stat');
        await res.arrayBuffer();
        break;
      } catch {
        // not answering yet
      }
    }
    if (Date.now() > until) {
      proc.kill('SIGKILL');
      throw new Error('corvane-host did not start:\n' + host.output);
    }
    await sleep(50);
  }
  // Stops the host with SIGTERM; resolves to how it ended.
  host.stop = async () => {
    if (!gone) proc.kill('SIGTERM');
    const timer = setTimeout(() => proc.kill('SIGKILL'), 15000);
    const result = await host.exited;
    clearTimeout(timer);
    return result;
  };
  return host;
}

export { chromiumPath, launchBrowser, useBrowser } from './chromium.mjs';

// The set-up of one suite: a site, corvane-host serving it and a browser
// with one context, made before the suite's tests and removed after them;
// the host must end cleanly on SIGTERM. `prepare` gives the site and the
// host's extra arguments (a copy of the demo site by default). The returned
// object holds them as site, host, browser and context; pages that need no
// context of their own open in that one (a context costs the browser far
// more than a page). With `shared` (from useBrowser) the suite uses the
// file's browser and closes only its context.
export function useHostedSite(prepare = () => ({ site: makeSite() }), shared = null) {
  const ctx = {};
  before(async () => {
    const { site, args = [] } = await prepare();
    ctx.site = site;
    ctx.host = await startHost(site.site, { args });
    ctx.browser = shared ? shared.browser : await launchBrowser();
    ctx.context = await ctx.browser.newContext();
  });
  after(async () => {
    if (shared) await ctx.context?.close();
    else if (ctx.browser) await ctx.browser.close();
    if (ctx.host) {
      const ended = await ctx.host.stop();
      assert.deepEqual(ended, { code: 0, signal: null }, 'corvane-host ends cleanly on SIGTERM:\n' + ctx.host.output);
    }
    if (ctx.site) ctx.site.remove();
  });
  return ctx;
}

// The set-up of a suite whose tests each serve a site of their own: `serve`
// makes one (its site and host); `ctx.serve(...)` calls it, keeps what it
// made for the clean-up after the suite and launches the suite's one browser,
// `ctx.browser`, with one context, `ctx.context`, on first use.
export function useServedSites(serve) {
  const ctx = { open: [], browser: null, context: null };
  ctx.serve = async (...args) => {
    const served = await serve(...args);
    ctx.open.push(served);
    ctx.browser ||= await launchBrowser();
    ctx.context ||= await ctx.browser.newContext();
    return served;
  };
  after(async () => {
    if (ctx.browser) await ctx.browser.close();
    for (const { site, host } of ctx.open) {
      await host.stop();
      site.remove();
    }
  });
  return ctx;
}

// Opens the device page of the host at `base` in a new page of `target` (a
// browser or a browser context), collecting the page's script errors, and
// waits for the image `firstImage` of the frame "visible".
export async function openDevicePage(target, base, { firstImage = 'I0', viewport } = {}) {
  const page = await target.newPage();
  if (viewport) await page.setViewportSize(viewport);
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(base + '/Corvane/Corvane.asp');
  const visible = page.frame({ name: 'visible' });
  await visible.waitForSelector(`img[name="${firstImage}"]`);
  return { page, visible, errors };
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits until `check` returns a truthy value and returns it.
export async function until(check, { timeout = 10000, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; last: ${last}`);
    await sleep(50);
  }
}

export function artifactsDir() {
  const dir = path.join(buildDir(), 'test-artifacts');
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}
