<span id="corvaneClock"></span><script>
(function () {
  // The house's time, not the browser's: the clock image of the logo bar
  // tells the host's time at the page's making ("12/18/2026 7:36:57 PM",
  // the date alone at midnight), which gives the house's offset from UTC;
  // the browser's own clock then counts the seconds.
  var el = document.getElementById('corvaneClock');
  var offset = null;
  var image = document.querySelector('img[src="/clock.gif"]');
  var m = image && /(\d+)\/(\d+)\/(\d+)(?: (\d+):(\d+):(\d+) ([AP]M))?/.exec(image.alt);
  if (m) {
    var hour = m[4] ? (+m[4] % 12) + (m[7] === 'PM' ? 12 : 0) : 0;
    var house = Date.UTC(+m[3], +m[1] - 1, +m[2], hour, m[5] ? +m[5] : 0, m[6] ? +m[6] : 0);
    // Zones are whole quarter hours from UTC.
    offset = Math.round((house - Date.now()) / 900000) * 900000;
  }
  function pad(n) { return (n < 10 ? '0' : '') + n; }
  function tick() {
    var d = offset === null ? new Date() : new Date(Date.now() + offset);
    var h = offset === null ? d.getHours() : d.getUTCHours();
    var min = offset === null ? d.getMinutes() : d.getUTCMinutes();
    var s = offset === null ? d.getSeconds() : d.getUTCSeconds();
    el.textContent = pad(h) + ':' + pad(min) + ':' + pad(s);
  }
  tick();
  setInterval(tick, 1000);
})();
</script>
