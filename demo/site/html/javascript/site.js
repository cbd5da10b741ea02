// The Maple Street site's script for the pages that wear the host's chrome
// (linked from meta.htm). It leaves the page's markup as the page wrote it
// and adds at run time what people need besides:
//   - on the device grid, each LED's device name and state next to it on
//     hover, keyboard focus and tap, as its link's name for screen readers,
//     and a change of state told through a polite live region;
//   - a legend of the LED states under the grid;
//   - labels for the setup form's fields (the text before each field);
//   - the document's language, titles for the frames of the frame set, and
//     a viewport line for it, so that a phone lays the page out at its
//     screen's width instead of shrinking a desktop page.
(function () {
  'use strict';
  var doc = document;

  if (!doc.documentElement.lang) doc.documentElement.lang = 'en';

  // The frame set around the page (the parent window, same site).
  (function fitFrameSet() {
    var top;
    try {
      top = window.parent !== window ? window.parent.document : null;
      if (!top || !top.body || top.body.nodeName !== 'FRAMESET') return;
    } catch (e) {
      return;
    }
    var titles = { hidden: 'Device commands', poll: 'Device updates', visible: 'Device grid' };
    var frames = top.getElementsByTagName('frame');
    for (var i = 0; i < frames.length; i++) {
      var title = titles[frames[i].name];
      if (title && !frames[i].title) frames[i].title = title;
    }
    if (top.head && !top.querySelector('meta[name="viewport"]')) {
      var meta = top.createElement('meta');
      meta.name = 'viewport';
      meta.content = 'width=device-width, initial-scale=1';
      top.head.appendChild(meta);
    }
  })();

  // The setup form: each field's label is the text just before it.
  (function labelFields() {
    var save = doc.querySelector('form input[name="Save"], form input[name="Rebuild"]');
    if (!save) return;
    var inputs = save.form.querySelectorAll('input[type="text"], input[type="checkbox"]');
    for (var i = 0; i < inputs.length; i++) {
      var input = inputs[i];
      var text = input.previousSibling;
      if (input.labels && input.labels.length) continue;
      if (!text || text.nodeType !== 3 || !text.nodeValue.replace(/\u00a0/g, ' ').trim()) continue;
      if (!input.id) input.id = 'setup' + input.name;
      var label = doc.createElement('label');
      label.htmlFor = input.id;
      text.parentNode.insertBefore(label, text);
      label.appendChild(text);
    }
  })();

  // The grid's LEDs: images named I0, I1, ... in the links that switch them.
  var STATES = {
    'led-green.gif': 'on',
    'led-red.gif': 'off',
    'led-yellow.gif': 'dimmed',
    'led-ltBlue.gif': 'unknown',
    'led-blue.gif': 'no device',
    'led-violet.gif': 'switching'
  };
  var LEGEND = [
    ['led-green.gif', 'On'],
    ['led-red.gif', 'Off'],
    ['led-yellow.gif', 'Dimmed'],
    ['led-ltBlue.gif', 'Unknown'],
    ['led-blue.gif', 'No device']
  ];

  var leds = [];
  var images = doc.images;
  for (var n = 0; n < images.length; n++) {
    var link = images[n].parentNode;
    if (/^I\d+$/.test(images[n].name) && link.nodeName === 'A' && /SubmitHidden/.test(link.getAttribute('href') || '')) {
      leds.push(images[n]);
    }
  }
  if (!leds.length) return;

  function fileOf(img) {
    var src = img.getAttribute('src') || '';
    return src.slice(src.lastIndexOf('/') + 1);
  }
  function stateOf(img) {
    return STATES[fileOf(img)] || '';
  }
  // The cell's text: "A1:Living Room Floor Lamp" (code, location and name),
  // or the code alone where the house has no device.
  function deviceOf(img) {
    var text = img.getAttribute('alt') || '';
    var colon = text.indexOf(':');
    return colon < 0 ? { code: text, name: '' } : { code: text.slice(0, colon), name: text.slice(colon + 1) };
  }
  function nameOf(img) {
    var d = deviceOf(img);
    return d.name ? d.code + ' ' + d.name : d.code;
  }
  function labelOf(img) {
    var state = stateOf(img);
    return nameOf(img) + (state ? ', ' + state : '');
  }

  // The name next to the LED.
  var tip = doc.createElement('div');
  tip.id = 'ledTip';
  tip.hidden = true;
  tip.setAttribute('aria-hidden', 'true');  // the link's own name says the same
  doc.body.appendChild(tip);
  var tipFor = null;
  var hideTimer = null;

  function showTip(img) {
    clearTimeout(hideTimer);
    tipFor = img;
    var d = deviceOf(img);
    tip.textContent = '';
    var title = doc.createElement('span');
    title.textContent = d.name ? d.code + ' \u00b7 ' + d.name : d.code;
    var state = doc.createElement('span');
    state.className = 'ledTipState';
    var s = stateOf(img);
    state.textContent = s ? s.charAt(0).toUpperCase() + s.slice(1) : '';
    tip.appendChild(title);
    tip.appendChild(state);
    tip.hidden = false;
    // Just above the LED, so that it covers no LED of the row the pointer
    // moves along (under it when there is no room above), kept inside the
    // window's width.
    var box = img.getBoundingClientRect();
    var sx = window.pageXOffset, sy = window.pageYOffset;
    var width = doc.documentElement.clientWidth;
    var left = Math.max(4, Math.min(box.left + box.width / 2 - tip.offsetWidth / 2, width - 4 - tip.offsetWidth));
    var top = box.top - 6 - tip.offsetHeight;
    if (top + sy < 0) top = box.bottom + 6;
    tip.style.left = Math.round(left + sx) + 'px';
    tip.style.top = Math.round(top + sy) + 'px';
  }
  function hideTip() {
    clearTimeout(hideTimer);
    tip.hidden = true;
    tipFor = null;
  }
  function hideTipSoon(ms) {
    clearTimeout(hideTimer);
    hideTimer = setTimeout(hideTip, ms);
  }

  // Hover, focus and tap show the name; Escape puts it away. The pointer
  // passes through it to the LEDs under it.
  doc.addEventListener('keydown', function (e) {
    if (e.key === 'Escape' && !tip.hidden) hideTip();
  });
  leds.forEach(function (img) {
    var link = img.parentNode;
    link.setAttribute('aria-label', labelOf(img));
    link.addEventListener('mouseenter', function () { showTip(img); });
    link.addEventListener('mouseleave', function () { if (doc.activeElement !== link) hideTipSoon(300); });
    link.addEventListener('focus', function () { showTip(img); });
    link.addEventListener('blur', function () { if (tipFor === img) hideTipSoon(100); });
    link.addEventListener('pointerdown', function (e) {
      if (e.pointerType === 'mouse') return;
      showTip(img);
      hideTipSoon(4000);
    });
  });

  // The legend, under the grid.
  var folder = (leds[0].getAttribute('src') || '').replace(/[^/]*$/, '');
  var legend = doc.createElement('ul');
  legend.className = 'ledLegend';
  legend.setAttribute('aria-label', 'What the LED colours mean');
  LEGEND.forEach(function (entry) {
    var item = doc.createElement('li');
    var picture = doc.createElement('img');
    picture.src = folder + entry[0];
    picture.alt = '';
    item.appendChild(picture);
    item.appendChild(doc.createTextNode(entry[1]));
    legend.appendChild(item);
  });
  var grid = leds[0].closest('table');
  grid.parentNode.insertBefore(legend, grid.nextSibling);

  // Changes of state: the link's name follows the picture, and a change to
  // a settled state (not the "switching" of a click) is told politely.
  var news = doc.createElement('div');
  news.className = 'readerOnly';
  news.setAttribute('role', 'status');
  news.setAttribute('aria-live', 'polite');
  doc.body.appendChild(news);
  var settled = new WeakMap();
  leds.forEach(function (img) { settled.set(img, stateOf(img)); });
  var told = [];
  var tellTimer = null;
  function tell() {
    var text = told.length > 4 ? told.slice(0, 4).join('. ') + '. And ' + (told.length - 4) + ' more changes.'
                               : told.join('. ') + '.';
    told = [];
    news.textContent = text;
  }
  var watcher = new MutationObserver(function (records) {
    records.forEach(function (r) {
      var img = r.target;
      img.parentNode.setAttribute('aria-label', labelOf(img));
      if (tipFor === img) showTip(img);
      var state = stateOf(img);
      if (state === 'switching' || state === settled.get(img)) return;
      settled.set(img, state);
      told.push(nameOf(img) + ': ' + state);
    });
    if (told.length) {
      clearTimeout(tellTimer);
      tellTimer = setTimeout(tell, 250);
    }
  });
  leds.forEach(function (img) { watcher.observe(img, { attributes: true, attributeFilter: ['src'] }); });
})();
