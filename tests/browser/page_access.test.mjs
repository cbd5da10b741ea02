// The demo page as people use it, on a desk (1280 x 900) and on a phone
// (390 x 844, touch), in the light and the dark look: axe-core finds no
// violation of the WCAG 2.1 A and AA rules in the frame's document; an LED's
// name and state show next to it on hover, keyboard focus and tap, are its
// link's name, and a change is told through a polite live region; the
// legend of the states; every text of the frame at least 12 CSS pixels as
// shown (font size times the page's scale) and the page within the screen's
// width; the menu tab covering nothing; a temperature image for every whole
// degree; the favicon. All of it comes from the demo site's own files and
// the plug-in's web files: the page text the plug-in writes is checked byte
// for byte by the page tests elsewhere.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { artifactsDir, readIni, setIni, until, useHostedSite } from './host_harness.mjs';

const AXE = fs.readFileSync(path.join(import.meta.dirname, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');

// Violations that markup the plug-in must write as it is would cause, each
// with its reason: rule id -> reason. The demo site's files and script leave
// none in the frame's document (the frame set's frames lack titles in the
// plug-in's text, which the site's script gives them; that document is not
// the frame's).
const ALLOWED = {};

const SIZES = {
  desk: { viewport: { width: 1280, height: 900 } },
  phone: { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, deviceScaleFactor: 3 },
};

const ctx = useHostedSite();

// One browser context for each size, made on first use: a context costs the
// browser far more than a page.
const contexts = {};

// A new page of that size and look with the device page open; waits for the
// site's script (the legend it adds). close() closes the page.
async function open(size, colorScheme = 'light') {
  contexts[size] ||= await ctx.browser.newContext(SIZES[size]);
  const page = await contexts[size].newPage();
  await page.emulateMedia({ colorScheme });
  const errors = [];
  const consoleErrors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => m.type() === 'error' && consoleErrors.push(m.text()));
  await page.goto(ctx.host.base + '/Corvane/Corvane.asp');
  const visible = page.frame({ name: 'visible' });
  await visible.waitForSelector('img[name="I0"]');
  await visible.waitForSelector('.ledLegend');
  return { page, visible, errors, consoleErrors, close: () => page.close() };
}

const link = (frame, name) => frame.locator(`a:has(> img[name="${name}"])`);
const tipText = (frame) => frame.$eval('#ledTip', (t) => (t.hidden ? '' : t.innerText.replace(/\s+/g, ' ').trim()));

// The tip's box and the LED's, in the frame's coordinates.
function boxes(frame, name) {
  return frame.evaluate((n) => {
    const r = (e) => {
      const b = e.getBoundingClientRect();
      return { left: b.left, right: b.right, top: b.top, bottom: b.bottom };
    };
    return { tip: r(document.getElementById('ledTip')), led: r(document.images[n]) };
  }, name);
}

// Next to the LED: touching a band of 16 px around it.
function assertBeside({ tip, led }) {
  const gapX = Math.max(tip.left - led.right, led.left - tip.right, 0);
  const gapY = Math.max(tip.top - led.bottom, led.top - tip.bottom, 0);
  assert.ok(gapX <= 16 && gapY <= 16, `tip ${JSON.stringify(tip)} beside LED ${JSON.stringify(led)}`);
}

describe('the demo page at desk and phone sizes', () => {
  for (const size of Object.keys(SIZES)) {
    for (const look of ['light', 'dark']) {
      test(`axe-core finds no WCAG 2.1 A/AA violation (${size}, ${look})`, async () => {
        const { close, visible, errors, consoleErrors } = await open(size, look);
        await visible.evaluate(AXE);
        const result = await visible.evaluate(() =>
          window.axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] } }),
        );
        const found = result.violations
          .filter((v) => !ALLOWED[v.id])
          .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
        assert.deepEqual(found, []);
        // The checks that matter here ran on the page's nodes.
        const passed = Object.fromEntries(result.passes.map((p) => [p.id, p.nodes.length]));
        assert.ok(passed['color-contrast'] > 20, `color-contrast checked ${passed['color-contrast']} nodes`);
        assert.equal(passed.label, 5, 'the five setup fields have names');
        assert.deepEqual(errors, []);
        assert.deepEqual(consoleErrors, [], 'no console errors (the favicon is there)');
        await close();
      });
    }
  }

  test('the look follows the system: a light page and a dark one', async () => {
    const luminance = (frame) =>
      frame.evaluate(() => {
        const [r, g, b] = getComputedStyle(document.body).backgroundColor.match(/\d+/g).map(Number);
        return (r + g + b) / 3;
      });
    const light = await open('desk', 'light');
    const dark = await open('desk', 'dark');
    assert.ok((await luminance(light.visible)) > 200);
    assert.ok((await luminance(dark.visible)) < 40);
    await light.close();
    await dark.close();
  });

  test('on a desk the name shows on hover and on keyboard focus, with a ring around the LED', async () => {
    const { close, page, visible } = await open('desk');
    await link(visible, 'I1').hover();
    await until(async () => (await tipText(visible)) === 'A2 · Living Room Reading Lamp Dimmed', { what: 'the tip on hover' });
    assertBeside(await boxes(visible, 'I1'));
    await visible.hover('.sitehead');
    await until(async () => (await tipText(visible)) === '', { what: 'the tip to go when the pointer leaves' });

    // Tab to the first LED (after the skip link and the site's links).
    for (let n = 0; n < 40 && !(await visible.evaluate(() => document.activeElement === document.images.I0.parentNode)); n++) {
      await page.keyboard.press('Tab');
    }
    assert.equal(await tipText(visible), 'A1 · Living Room Floor Lamp On');
    assertBeside(await boxes(visible, 'I0'));
    const ring = await visible.$eval('img[name="I0"]', (i) => {
      const s = getComputedStyle(i);
      return { style: s.outlineStyle, width: s.outlineWidth, shadow: s.boxShadow };
    });
    assert.deepEqual({ style: ring.style, width: ring.width }, { style: 'solid', width: '3px' });
    assert.match(ring.shadow, /7px/);
    await page.keyboard.press('Escape');
    assert.equal(await tipText(visible), '');
    await close();
  });

  test('on a phone a tap shows the name beside the LED', async () => {
    const { close, visible } = await open('phone');
    await visible.tap('img[name="I27"]');  // D1, which the tap also switches on
    await until(async () => /^D1 · Basement Dehumidifier /.test(await tipText(visible)), { what: 'the tip on tap' });
    assertBeside(await boxes(visible, 'I27'));
    await close();
  });

  test('a screen reader hears name and state, and a change of state', async () => {
    const { close, visible } = await open('desk');
    const grid = visible.locator('table', { has: visible.locator('img[name="I0"]') });
    for (const name of ['A1 Living Room Floor Lamp, on', 'A2 Living Room Reading Lamp, dimmed', 'A3 Living Room Television, off',
      'C8 Yard Sprinkler, unknown', 'A8, no device']) {
      assert.equal(await grid.getByRole('link', { name, exact: true }).count(), 1, name);
    }
    const news = visible.getByRole('status');
    assert.equal(await news.getAttribute('aria-live'), 'polite');
    assert.equal(await news.textContent(), '');
    await link(visible, 'I2').click();  // A3 on
    await until(async () => (await news.textContent()) === 'A3 Living Room Television: on.', { what: 'the change told' });
    assert.equal(await grid.getByRole('link', { name: 'A3 Living Room Television, on', exact: true }).count(), 1);
    await close();
  });

  test('the setup fields have their labels as names', async () => {
    const { close, visible } = await open('desk');
    for (const [role, name] of [['checkbox', 'Use Extrenal HTML Includes'], ['checkbox', 'Show In Menu'],
      ['textbox', 'Web Server IP'], ['textbox', 'Background Color'], ['textbox', 'Refresh']]) {
      assert.equal(await visible.getByRole(role, { name, exact: true }).count(), 1, name);
    }
    await close();
  });

  for (const size of Object.keys(SIZES)) {
    test(`the legend of the five states under the grid (${size})`, async () => {
      const { close, visible } = await open(size);
      const legend = await visible.evaluate(() => {
        const list = document.querySelector('.ledLegend');
        const grid = document.images.I0.closest('table').getBoundingClientRect();
        return {
          items: Array.from(list.children, (li) => ({
            text: li.textContent.trim(),
            src: li.querySelector('img').getAttribute('src'),
            loaded: li.querySelector('img').naturalWidth > 0,
          })),
          below: list.getBoundingClientRect().top >= grid.bottom,
          name: list.getAttribute('aria-label'),
        };
      });
      assert.deepEqual(legend.items, [
        { text: 'On', src: '/Corvane/led-green.gif', loaded: true },
        { text: 'Off', src: '/Corvane/led-red.gif', loaded: true },
        { text: 'Dimmed', src: '/Corvane/led-yellow.gif', loaded: true },
        { text: 'Unknown', src: '/Corvane/led-ltBlue.gif', loaded: true },
        { text: 'No device', src: '/Corvane/led-blue.gif', loaded: true },
      ]);
      assert.ok(legend.below);
      assert.equal(legend.name, 'What the LED colours mean');
      await close();
    });

    test(`every text is readable, the page fits the screen and the menu tab covers nothing (${size})`, async () => {
      const { close, page, visible } = await open(size);
      const scale = await page.evaluate(() => window.visualViewport.scale);
      const screenWidth = SIZES[size].viewport.width;
      const shown = await visible.evaluate(() => {
        const texts = [];
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let t = walker.nextNode(); t; t = walker.nextNode()) {
          const el = t.parentElement;
          if (!t.nodeValue.trim() || el.closest('.readerOnly, #ledTip, script')) continue;
          const range = document.createRange();
          range.selectNodeContents(t);
          const r = range.getBoundingClientRect();
          if (r.width === 0) continue;
          texts.push({ text: t.nodeValue.trim().slice(0, 30), px: parseFloat(getComputedStyle(el).fontSize), right: r.right });
        }
        const bar = document.querySelector('#slideMenu .ssmBar').getBoundingClientRect();
        const covered = [];
        for (const el of document.body.querySelectorAll('a, img, td, p, div, span, b, font, input, li')) {
          if (el.closest('#slideMenu') || el.contains(document.getElementById('slideMenu'))) continue;
          const r = el.getBoundingClientRect();
          if (r.width && r.height && r.left < bar.right && r.right > bar.left && r.top < bar.bottom && r.bottom > bar.top) {
            covered.push(el.outerHTML.slice(0, 60));
          }
        }
        return {
          texts,
          covered,
          frameWidth: window.innerWidth,
          scrollWidth: document.documentElement.scrollWidth,
          form: document.forms[0].getBoundingClientRect().right,
          bar: { left: bar.left, width: bar.width },
        };
      });
      assert.ok(shown.texts.length > 40, `${shown.texts.length} texts`);
      const small = shown.texts.filter((t) => t.px * scale < 12).map((t) => `"${t.text}" ${t.px} px x ${scale}`);
      assert.deepEqual(small, []);
      assert.ok(shown.frameWidth * scale <= screenWidth + 1, `the frame is ${shown.frameWidth} px at ${scale}`);
      assert.ok(shown.scrollWidth <= shown.frameWidth, `the page is ${shown.scrollWidth} px wide in ${shown.frameWidth}`);
      assert.ok(shown.form * scale <= screenWidth, `the setup form ends at ${shown.form * scale} px of ${screenWidth}`);
      assert.ok(shown.texts.every((t) => t.right <= shown.frameWidth), 'no text beyond the frame\'s right edge');
      assert.ok(shown.bar.width > 0);
      assert.deepEqual(shown.covered, []);
      await page.screenshot({ path: path.join(artifactsDir(), `page-${size}.png`) });
      await close();
    });
  }

  test('a temperature image for every whole degree from -40 to 120 F, and the favicon', async () => {
    const { close, page, visible } = await open('desk');
    const broken = await visible.evaluate(async () => {
      const bad = [];
      await Promise.all(Array.from({ length: 161 }, (_, i) => i - 40).map((t) => new Promise((resolve) => {
        const img = new Image();
        img.onload = () => { if (!img.naturalWidth) bad.push(t); resolve(); };
        img.onerror = () => { bad.push(t); resolve(); };
        img.src = `/weathericons/dewpoint/t${t}.gif`;
      })));
      return bad.sort((a, b) => a - b);
    });
    assert.deepEqual(broken, []);

    // The logo bar shows the one the weather file names.
    const weather = ctx.site.file('config', 'WeatherData.ini');
    const before = fs.readFileSync(weather, 'utf8');
    try {
      for (const t of ['-40', '-7', '0', '120']) {
        fs.writeFileSync(weather, setIni(before, 'WeatherCom_CurrentData', 'Temp', t));
        assert.equal(readIni(weather, 'WeatherCom_CurrentData', 'Temp'), t);
        await page.reload();
        const frame = page.frame({ name: 'visible' });
        const img = await until(() => frame.$(`img[src="/weathericons/dewpoint/t${t}.gif"]`), { what: `the image for ${t}` });
        await until(() => img.evaluate((i) => i.complete && i.naturalWidth > 0), { what: `t${t}.gif to load` });
      }
    } finally {
      fs.writeFileSync(weather, before);
    }

    const icon = await fetch(ctx.host.base + '/favicon.ico');
    assert.equal(icon.status, 200);
    assert.equal(icon.headers.get('content-type'), 'image/x-icon');
    const bytes = Buffer.from(await icon.arrayBuffer());
    assert.deepEqual([...bytes.subarray(0, 4)], [0, 0, 1, 0]);  // an icon file
    await close();
  });
});
