<div id="ticker"><span id="tickerText"></span></div><script>
(function () {
  var wcontent = [];
  (******REPLACE_PAGESCROLL******)
  var items = [];
  for (var i = 0; i < wcontent.length; i++) if (wcontent[i]) items.push(wcontent[i]);
  var box = document.getElementById('tickerText');
  var n = 0;
  function next() {
    if (!items.length) return;
    box.innerHTML = items[n % items.length];
    n++;
  }
  next();
  setInterval(next, 5000);
})();
</script>
