// Shared pieces of the page tests: the pages written by page_writer_fixture,
// a small web server that stands in for the plug-in's page, and headless
// Chromium.
//
// The server answers "/" with the frameset, "/Corvane/Corvane.asp" by its
// ClientAction ("xx": the screen page; anything else: whatever `answer`
// picks, or no answer at all for null), "/pages/<file>" with a written page,
// and records every request it receives.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';

import { launchBrowser } from './chromium.mjs';

export function writePages() {
  const build = process.env.CORVANE_BUILD_DIR;
  if (!build) throw new Error('CORVANE_BUILD_DIR is not set');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'corvane-pages-'));
  execFileSync(path.join(build, 'page_writer_fixture'), [dir], { stdio: ['ignore', 'inherit', 'inherit'] });
  const texts = JSON.parse(fs.readFileSync(path.join(dir, 'pages.json'), 'utf8'));
  return { dir, texts, remove: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

export async function startServer(dir) {
  const server = {
    requests: [],
    screen: 'screen.html',
    // Picks the page that answers a request of the device page; null: hold it.
    answer: () => 'update_idle.html',
  };
  const send = (res, file) => {
    const text = fs.readFileSync(path.join(dir, file));
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(text);
  };
  const http_server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const entry = {
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      time: Date.now(),
    };
    server.requests.push(entry);
    if (url.pathname === '/') return send(res, 'frameset.html');
    if (url.pathname.toLowerCase() === '/corvane/corvane.asp') {
      const file = entry.query.ClientAction === 'xx' ? server.screen : server.answer(entry);
      if (file === null) return;  // never answered
      return send(res, file);
    }
    const page = url.pathname.match(/^\/pages\/([\w.]+)$/);
    if (page && fs.existsSync(path.join(dir, page[1]))) return send(res, page[1]);
    res.writeHead(404, { 'Content-Type': 'text/plain' });
    res.end('not found');
  });
  await new Promise((resolve) => http_server.listen(0, '127.0.0.1', resolve));
  server.base = `http://127.0.0.1:${http_server.address().port}`;
  server.close = () =>
    new Promise((resolve) => {
      http_server.closeAllConnections();
      http_server.close(resolve);
    });
  // The device page's requests (not the frameset, pages or images).
  server.pageRequests = () => server.requests.filter((r) => r.path.toLowerCase() === '/corvane/corvane.asp');
  server.waitFor = async (predicate, timeout = 10000) => {
    const until = Date.now() + timeout;
    for (;;) {
      const found = server.requests.find(predicate);
      if (found) return found;
      if (Date.now() > until) throw new Error('request not seen; got ' + JSON.stringify(server.requests));
      await new Promise((r) => setTimeout(r, 25));
    }
  };
  return server;
}

export { launchBrowser as launch } from './chromium.mjs';

// The set-up of a suite of fixture pages: the written pages, their server
// and a browser with one context, made before the suite's tests and removed
// after them. The returned object holds them as pages, server, browser and
// context; the tests open their pages in the one context (a context costs
// the browser far more than a page).
export function useFixturePages() {
  const ctx = {};
  before(async () => {
    ctx.pages = writePages();
    ctx.server = await startServer(ctx.pages.dir);
    ctx.browser = await launchBrowser();
    ctx.context = await ctx.browser.newContext();
  });
  after(async () => {
    await ctx.browser?.close();
    await ctx.server?.close();
    ctx.pages?.remove();
  });
  return ctx;
}

// Opens the frame set in a new page of `target` (a browser or a context).
export async function openFrameset(target, server) {
  const page = await target.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(server.base + '/');
  const visible = await frame(page, 'visible');
  await visible.waitForFunction(() => document.readyState === 'complete' && document.forms.hidden !== undefined);
  return { page, errors, visible, hidden: await frame(page, 'hidden'), poll: await frame(page, 'poll') };
}

export async function frame(page, name) {
  for (let n = 0; n < 200; n++) {
    const f = page.frame({ name });
    if (f) return f;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error('no frame ' + name);
}

// The src and alt of every image of the visible frame, by name.
export async function images(visible) {
  return visible.evaluate(() =>
    // The LEDs (named I0, I1, ...), not the page chrome's images.
    Object.fromEntries(
      Array.from(document.images)
        .filter((i) => /^I\d+$/.test(i.name))
        .map((i) => [i.name, { src: i.getAttribute('src'), alt: i.alt }]),
    ),
  );
}
