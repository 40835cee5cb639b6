// Keys: a frame back and on, the previous and next event, the next failure, play and pause,
// zoom. The cursor's time is kept in the address (#t=39.4) so a moment can be linked to.
function stepFrame(dir) {
  var t = V.data.t, i = atOrBefore(t, V.t);
  if (dir > 0) { if (i + 1 < t.length) setTime(t[i + 1]); }
  else if (i >= 0) {
    var j = t[i] < V.t - 1e-9 ? i : i - 1;
    if (j >= 0) setTime(t[j]);
  }
}
// The next (dir > 0) or previous event's time after or before the cursor, of those `which` takes.
function jumpEvent(dir, which) {
  var list = (V.run.events || []).filter(which), best = null;
  list.forEach(function (e) {
    if (dir > 0 && e.t > V.t + 1e-6 && (best === null || e.t < best)) best = e.t;
    if (dir < 0 && e.t < V.t - 1e-6 && (best === null || e.t > best)) best = e.t;
  });
  if (best === null && dir > 0 && which === isFailure) {
    // Round to the first failure again.
    list.forEach(function (e) { if (best === null || e.t < best) best = e.t; });
  }
  if (best !== null) setTime(best);
  return best;
}
function isFailure(e) { return e.kind === 'check' && !e.ok; }
function isEvent(e) { return !(e.kind === 'check' && e.ok); }

function onKey(e) {
  if (!V.options.keys || e.ctrlKey || e.metaKey || e.altKey) return;
  var tag = (e.target && e.target.tagName) || '';
  if (tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA') return;
  var handled = true;
  switch (e.key) {
    case 'ArrowRight': stepFrame(1); break;
    case 'ArrowLeft': stepFrame(-1); break;
    case ']': jumpEvent(1, isEvent); break;
    case '[': jumpEvent(-1, isEvent); break;
    case 'f': jumpEvent(1, isFailure); break;
    case 'F': jumpEvent(-1, isFailure); break;
    case ' ': setPlaying(!Play.on); break;
    case '+': case '=': zoom(0.5); break;
    case '-': zoom(2); break;
    case '0': setView(V.run.t0, V.run.t1); break;
    case 'Home': setTime(V.run.t0); break;
    case 'End': setTime(V.run.t1); break;
    default: handled = false;
  }
  if (handled) e.preventDefault();
}

var hashTimer = null;
V.listeners.push(function (t) {
  if (V.options.live) return;
  clearTimeout(hashTimer);
  hashTimer = setTimeout(function () { history.replaceState(null, '', '#t=' + num(t, 3)); }, 250);
});
window.addEventListener('keydown', onKey);
window.addEventListener('hashchange', function () {
  var m = /(?:^|[#&])t=([-0-9.]+)/.exec(location.hash);
  if (m && V.run) setTime(parseFloat(m[1]));
});
var resizeTimer = null;
window.addEventListener('resize', function () {
  clearTimeout(resizeTimer);
  resizeTimer = setTimeout(function () { if (V.run) redraw(); }, 100);
});

// A part's heading folds it away and back (the scene and the HUD, say, to keep the numbers and
// plots in view on a small screen).
document.addEventListener('click', function (e) {
  var h = e.target;
  if (!h || h.tagName !== 'H2') return;
  var section = h.closest('[data-part]');
  if (!section || section.getAttribute('data-part') === 'banner' || section.getAttribute('data-part') === 'timebar') return;
  section.classList.toggle('folded');
  if (!section.classList.contains('folded')) redraw();
});
