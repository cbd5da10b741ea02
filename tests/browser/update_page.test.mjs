// Hidden-frame update pages in a browser, loaded into the frameset beside the
// device screen: re-colouring, the apostrophe marker, unterminated items,
// form values, the player items, the poll timer and its re-try, script
// errors, and the trigger forms.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

import { frame, images, openFrameset, useFixturePages } from './harness.mjs';

// The fixture's pages, their server and the browser's context, for the whole file.
const ctx = useFixturePages();

beforeEach(() => {
  ctx.server.requests.length = 0;
  ctx.server.screen = 'screen_quiet.html';  // polls only after an hour
  ctx.server.answer = () => 'update_idle.html';
});

// Loads an update page into one of the invisible frames.
async function load(target, file) {
  await target.goto(`${ctx.server.base}/pages/${file}`);
}

test('an update page re-colours the named images of the frame "visible"', async () => {
  const { page, visible, hidden, errors } = await openFrameset(ctx.context, ctx.server);
  const before_update = await images(visible);
  await load(hidden, 'update_recolor.html');
  const shown = await images(visible);
  assert.equal(shown.I0.src, '/Corvane/led-blue.gif');  // the later item for I0 wins
  assert.equal(shown.I2.src, '/Corvane/led-yellow.gif');
  for (const name of ['I1', 'I3', 'I4', 'I5']) assert.equal(shown[name].src, before_update[name].src);
  assert.deepEqual(errors, []);
  await page.close();
});

test('"^" arrives as an apostrophe, and an item without its closing "|" gets an empty value', async () => {
  const { page, visible, hidden, errors } = await openFrameset(ctx.context, ctx.server);
  await load(hidden, 'update_alt.html');
  let shown = await images(visible);
  assert.equal(shown.I1.alt, "John's");
  assert.equal(shown.I3.alt, "'quoted'");

  await load(hidden, 'update_unterminated.html');
  shown = await images(visible);
  assert.equal(shown.I1.alt, 'first');
  assert.equal(shown.I0.alt, '');

  // A missing "=" ends the reading: I0 keeps its text.
  await load(hidden, 'update_stops_at_missing_separator.html');
  shown = await images(visible);
  assert.equal(shown.I1.alt, 'one');
  assert.equal(shown.I0.alt, '');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a "value" item sets a field of the target form', async () => {
  const { page, visible, hidden, errors } = await openFrameset(ctx.context, ctx.server);
  await load(hidden, 'update_value.html');
  assert.equal(await visible.evaluate(() => document.forms.hidden.ClientAction.value), "set'by'update");
  assert.deepEqual(errors, []);
  await page.close();
});

test('player items reach the player element; mute inverts per item', async () => {
  const { page, visible, hidden, errors } = await openFrameset(ctx.context, ctx.server);
  await visible.goto(`${ctx.server.base}/pages/player.html`);
  await load(hidden, 'update_player.html');
  const player = await visible.evaluate(() => ({
    mute: document.player.settings.mute,
    volume: document.player.settings.volume,
    url: document.player.URL,
    calls: window.calls,
  }));
  assert.deepEqual(player, { mute: true, volume: '30', url: '/song.mp3', calls: ['next'] });
  assert.deepEqual(errors, []);
  await page.close();
});

test('a poll page submits its form after its interval and re-arms when no answer comes', async () => {
  const { page, poll } = await openFrameset(ctx.context, ctx.server);
  ctx.server.requests.length = 0;
  // The poll page itself, then no answer to its submissions.
  let served = 0;
  ctx.server.answer = (r) => (r.query.ClientAction === 'y' && served++ === 0 ? 'update_poll.html' : null);
  // The submissions' starts and the poll page's load, by the browser's clock.
  const sent = [];
  const devtools = await page.context().newCDPSession(page);
  devtools.on('Network.requestWillBeSent', (e) => /ClientAction=y/.test(e.request.url) && sent.push(e.wallTime * 1000));
  await devtools.send('Network.enable');
  await poll.goto(`${ctx.server.base}/Corvane/Corvane.asp?ClientAction=y`);
  const loaded = await poll.evaluate(() => performance.timeOrigin + performance.getEntriesByType('navigation')[0].loadEventStart);
  await ctx.server.waitFor(() => ctx.server.pageRequests().filter((r) => r.query.ClientAction === 'y').length >= 3, 20000);
  const polls = ctx.server.pageRequests().filter((r) => r.query.ClientAction === 'y');
  // The submission carries the frame value; the second comes from the re-armed timer
  // (UpdateStatus again after 2 s, submitting 1 s later).
  assert.deepEqual(polls[1].query, { ClientAction: 'y', Frame: 'visible' });
  assert.deepEqual(polls[2].query, { ClientAction: 'y', Frame: 'visible' });
  // The browser tells of a submission on its own channel, maybe after the server saw it.
  const submitted = () => sent.filter((t) => t > loaded);
  for (let n = 0; n < 200 && submitted().length < 2; n++) await new Promise((r) => setTimeout(r, 25));
  const [first, second] = submitted().map((t) => t - loaded);
  // Due at 1 s and at 3 s after the load: neither early, and the first
  // nearer the load than the second is to the first (1 s against 2 s),
  // however late a busy machine runs the timers.
  assert.ok(first >= 800, `first submission after ${first} ms`);
  assert.ok(second >= 2700 && second - first >= 1500, `second submission after ${second} ms`);
  assert.ok(first < second - first, `first submission after ${first} ms, the second ${second - first} ms later`);
  await page.close();
});

test('a failing item stops the command, while the timers still poll', async () => {
  const { page, visible, poll, errors } = await openFrameset(ctx.context, ctx.server);
  ctx.server.requests.length = 0;
  let served = 0;
  ctx.server.answer = (r) => (r.query.ClientAction === 'y' && served++ === 0 ? 'update_error.html' : 'update_idle.html');
  await poll.goto(`${ctx.server.base}/Corvane/Corvane.asp?ClientAction=y`);
  const shown = await images(visible);
  assert.equal(shown.I0.src, '/Corvane/led-red.gif');
  assert.equal(shown.I1.src, '/Corvane/led-blue.gif');  // after the failing item: not applied
  assert.equal(errors.length, 1);
  await ctx.server.waitFor(() => ctx.server.pageRequests().filter((r) => r.query.ClientAction === 'y').length >= 2, 5000);
  await page.close();
});

test('trigger forms are submitted after the command, with their action and frame values', async () => {
  const { page, hidden, errors } = await openFrameset(ctx.context, ctx.server);
  ctx.server.requests.length = 0;
  await load(hidden, 'update_trigger.html');
  const trigger = await ctx.server.waitFor((r) => r.path === '/trigger');
  assert.deepEqual(trigger.query, { ClientAction: 'refresh', Frame: 'visible' });
  const second = await ctx.server.waitFor((r) => r.path === '/second');
  assert.deepEqual(second.query, { ClientAction: 'yes' });
  await (await frame(page, 'visible')).waitForURL(/\/trigger\?/);
  assert.deepEqual(errors, []);
  await page.close();
});
