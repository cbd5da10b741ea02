// The device screen in a browser: the poll started by the load handler, the
// click through SubmitHidden, and a page full of hostile names and settings.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { images, openFrameset, useFixturePages } from './harness.mjs';

// The fixture's pages, their server and the browser's context, for the whole file.
const ctx = useFixturePages();

test('the load handler submits the poll form into the frame "poll" after the refresh interval', async () => {
  ctx.server.requests.length = 0;
  ctx.server.screen = 'screen.html';  // RefreshSeconds 1
  const { page, poll, errors } = await openFrameset(ctx.context, ctx.server);
  const screen = await ctx.server.waitFor((r) => r.query.ClientAction === 'xx');
  const first = await ctx.server.waitFor((r) => r.query.ClientAction === 'x');
  assert.ok(first.time - screen.time >= 900, `poll after ${first.time - screen.time} ms`);
  await poll.waitForURL(/ClientAction=x&Seen=0$/);  // the page's position travels with the poll
  assert.equal(ctx.server.pageRequests().filter((r) => r.query.ClientAction === 'x').length, 1);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a click shows the violet image and sends the exact cell text into the frame "hidden"', async () => {
  ctx.server.screen = 'screen.html';
  const { page, visible, hidden, errors } = await openFrameset(ctx.context, ctx.server);
  const texts = ctx.pages.texts.screen;
  assert.equal(Object.keys(await images(visible)).length, texts.length);
  for (let n = 0; n < texts.length; n++) {
    ctx.server.requests.length = 0;
    await visible.click(`img[name="I${n}"]`);
    const click = await ctx.server.waitFor((r) => r.path.toLowerCase() === '/corvane/corvane.asp' && r.query.ClientAction !== 'x');
    assert.equal(click.query.ClientAction, texts[n]);
    assert.deepEqual(click.query, { ClientAction: texts[n], Seen: '0' });
    assert.equal((await images(visible))[`I${n}`].src, '/Corvane/led-violet.gif');
    await hidden.waitForFunction(() => document.readyState === 'complete' && document.forms.hiddenForm !== undefined);
    assert.equal(new URL(hidden.url()).searchParams.get('ClientAction'), texts[n]);
  }
  assert.ok(texts.includes('A3:Den O\'Brien\'s "Big" Lamp <2>'));
  assert.deepEqual(errors, []);
  await page.close();
});

test('hostile names and settings leave the page intact and still travel back exactly', async () => {
  ctx.server.screen = 'screen_hostile.html';
  const { page, visible, errors } = await openFrameset(ctx.context, ctx.server);
  const texts = ctx.pages.texts.hostile;
  const shown = await images(visible);
  assert.equal(Object.keys(shown).length, texts.length);
  texts.forEach((text, n) => assert.equal(shown[`I${n}`].alt, text, `alt of I${n}`));

  const layout = await visible.evaluate(() => ({
    hacked: window.hacked,
    scripts: document.scripts.length,
    rows: Array.from(document.images.I0.closest('table').rows, (r) => r.cells.length),
    forms: Array.from(document.forms, (f) => f.name),
    poll: document.forms.poll.ClientAction.value,
    click: document.forms.hidden.ClientAction.value,
    server: document.querySelector('input[name=Server]').value,
    background: document.querySelector('input[name=Background]').value,
    refresh: document.querySelector('input[name=Refresh]').value,
    bgcolor: document.body.getAttribute('bgcolor'),
    onload: document.body.getAttribute('onload'),
  }));
  assert.equal(layout.hacked, undefined);
  assert.equal(layout.scripts, 1);
  assert.deepEqual(layout.rows, [4, 4, 4, 4]);
  assert.deepEqual(layout.forms, ['', 'poll', 'hidden']);
  assert.equal(layout.poll, 'x');
  assert.equal(layout.click, 'z');
  assert.equal(layout.server, ctx.pages.texts.hostileSettings.Server);
  assert.equal(layout.background, ctx.pages.texts.hostileSettings.Background);
  assert.equal(layout.refresh, ctx.pages.texts.hostileSettings.Refresh);
  assert.equal(layout.bgcolor, "black' onload='window.hacked=6' x='");
  assert.equal(layout.onload, 'delayedSubmit()');

  for (let n = 0; n < texts.length; n++) {
    // The status text on mouse-over, and the click's ClientAction.
    const status = await visible.evaluate((name) => {
      document.images[name].parentNode.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
      return window.status;
    }, `I${n}`);
    assert.equal(status, texts[n], `status of I${n}`);
    ctx.server.requests.length = 0;
    await visible.click(`img[name="I${n}"]`);
    const click = await ctx.server.waitFor((r) => r.path.toLowerCase() === '/corvane/corvane.asp');
    assert.equal(click.query.ClientAction, texts[n], `click on I${n}`);
  }
  assert.equal(await visible.evaluate(() => window.hacked), undefined);
  assert.deepEqual(errors, []);
  await page.close();
});
