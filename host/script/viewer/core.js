// The viewer's shared state: the run object, its samples decoded for lookups at any time, the
// cursor's time and the visible span of the one time axis every part draws on.
var SVGNS = 'http://www.w3.org/2000/svg';
// Every time axis leaves this much room on its left for lane and plot names, and this on its
// right, so that the same time falls on the same pixel column in every part.
var AXIS_LEFT = 180, AXIS_RIGHT = 16;
var MIN_SPAN = 0.05;   // the narrowest zoom, s

var V = {
  run: null, options: {live: false, keys: true},
  t: 0, view0: 0, view1: 1, following: true,
  listeners: [], parts: [], data: null
};

function el(tag, attrs, text) {
  var e = document.createElement(tag);
  if (attrs) for (var k in attrs) e.setAttribute(k, attrs[k]);
  if (text !== undefined) e.textContent = text;
  return e;
}
function svgEl(tag, attrs) {
  var e = document.createElementNS(SVGNS, tag);
  if (attrs) for (var k in attrs) e.setAttribute(k, attrs[k]);
  return e;
}
function part(name) { return document.querySelector('[data-part="' + name + '"]'); }
function clear(node) { while (node.firstChild) node.removeChild(node.firstChild); }

// A number as the table and the plots show it: up to `d` decimals, no trailing zeros.
function num(v, d) {
  if (v === null || v === undefined || !isFinite(v)) return '';
  var s = v.toFixed(d === undefined ? 4 : d);
  if (s.indexOf('.') >= 0) s = s.replace(/0+$/, '').replace(/\.$/, '');
  return s === '-0' ? '0' : s;
}
function seconds(t) { return num(t, 2) + ' s'; }

// The last index at or before t of a sorted array of times, or -1.
function atOrBefore(times, t) {
  var lo = 0, hi = times.length - 1, best = -1;
  while (lo <= hi) {
    var m = (lo + hi) >> 1;
    if (times[m] <= t + 1e-9) { best = m; lo = m + 1; } else { hi = m - 1; }
  }
  return best;
}

// The recorded samples as dense columns: for each vessel, for each column, one value per
// sample (NaN where the vessel did not exist or had no such value); the run object lists only
// values that changed since the vessel's sample before.
function decode(run) {
  var s = run.samples || {t: [], frame: [], rows: []};
  var n = s.t.length, nv = (run.vessels || []).length, nc = (run.columns || []).length;
  var d = {t: s.t, frame: s.frame || [], present: [], parent: [], values: []};
  for (var v = 0; v < nv; ++v) {
    d.present.push(new Uint8Array(n));
    d.parent.push(new Int32Array(n).fill(-1));
    var cols = [];
    for (var c = 0; c < nc; ++c) cols.push(null);
    d.values.push(cols);
  }
  var last = [];
  for (v = 0; v < nv; ++v) last.push(new Float64Array(nc).fill(NaN));
  for (var i = 0; i < n; ++i) {
    var rows = s.rows[i] || [];
    for (var r = 0; r < rows.length; ++r) {
      var row = rows[r], vi = row[0];
      if (vi < 0 || vi >= nv) continue;
      d.present[vi][i] = 1;
      d.parent[vi][i] = row[1];
      var prev = last[vi];
      // A vessel that was gone is listed whole again.
      if (i > 0 && !d.present[vi][i - 1]) prev.fill(NaN);
      for (var k = 2; k + 1 < row.length; k += 2) prev[row[k]] = row[k + 1] === null ? NaN : row[k + 1];
      for (c = 0; c < nc; ++c) {
        if (isNaN(prev[c])) continue;
        var col = d.values[vi][c];
        if (!col) { col = d.values[vi][c] = new Float64Array(n).fill(NaN); }
        col[i] = prev[c];
      }
    }
  }
  return d;
}

// The sample shown at the cursor: the last one recorded at or before it.
function sampleAt(t) {
  var i = atOrBefore(V.data.t, t);
  return i < 0 && V.data.t.length ? 0 : i;
}
function value(vessel, column, i) {
  var col = V.data.values[vessel] && V.data.values[vessel][column];
  return col && i >= 0 ? col[i] : NaN;
}
function columnIndex(name) { return (V.run.columns || []).map(function (c) { return c.name; }).indexOf(name); }

// Pixel column of a time on an axis of this width, and back.
function xOf(t, width) {
  return AXIS_LEFT + (t - V.view0) / (V.view1 - V.view0) * (width - AXIS_LEFT - AXIS_RIGHT);
}
function tOf(x, width) {
  var f = (x - AXIS_LEFT) / Math.max(1, width - AXIS_LEFT - AXIS_RIGHT);
  return V.view0 + f * (V.view1 - V.view0);
}
function clampT(t) { return Math.min(V.run.t1, Math.max(V.run.t0, t)); }

// Round steps for an axis' ticks: about one per `px` pixels.
function tickStep(span, width, px) {
  var raw = span / Math.max(1, width / px), p = Math.pow(10, Math.floor(Math.log(raw) / Math.LN10));
  var steps = [1, 2, 5, 10];
  for (var i = 0; i < steps.length; ++i) if (steps[i] * p >= raw) return steps[i] * p;
  return 10 * p;
}

// A time axis' marks and the cursor, drawn into an SVG group of the given height.
function drawTimeGrid(g, width, y0, y1, ticks) {
  var step = tickStep(V.view1 - V.view0, width - AXIS_LEFT - AXIS_RIGHT, 90);
  for (var t = Math.ceil(V.view0 / step) * step; t <= V.view1 + 1e-9; t += step) {
    var x = xOf(t, width);
    g.appendChild(svgEl('line', {x1: x, x2: x, y1: y0, y2: y1, stroke: '#e6e8eb'}));
    if (ticks) {
      var label = svgEl('text', {x: x, y: y1 + 12, 'font-size': 11, 'text-anchor': 'middle', fill: '#52606d'});
      label.textContent = num(t, step < 1 ? 2 : 0);
      g.appendChild(label);
    }
  }
}

function addCursor(svg, width, y0, y1) {
  var x = xOf(V.t, width);
  svg.appendChild(svgEl('line', {class: 'cursor', x1: x, x2: x, y1: y0, y2: y1, stroke: '#263238', 'stroke-width': 1.5}));
}
function moveCursors() {
  document.querySelectorAll('svg.axis').forEach(function (svg) {
    var width = svg.clientWidth || svg.getBoundingClientRect().width, x = xOf(V.t, width);
    svg.querySelectorAll('line.cursor').forEach(function (l) {
      l.setAttribute('x1', x); l.setAttribute('x2', x);
      l.setAttribute('display', V.t < V.view0 || V.t > V.view1 ? 'none' : 'inline');
    });
  });
}

// Click and drag on an axis set the time; the wheel zooms about the pointer.
function bindAxis(svg) {
  var dragging = false;
  function at(e) {
    var r = svg.getBoundingClientRect();
    return tOf(e.clientX - r.left, r.width);
  }
  svg.addEventListener('mousedown', function (e) {
    if (e.button !== 0) return;
    dragging = true; setTime(at(e)); e.preventDefault();
  });
  window.addEventListener('mousemove', function (e) { if (dragging) setTime(at(e)); });
  window.addEventListener('mouseup', function () { dragging = false; });
  svg.addEventListener('wheel', function (e) {
    e.preventDefault();
    zoom(e.deltaY > 0 ? 1.25 : 0.8, at(e));
  }, {passive: false});
}

function setTime(t, fromUser) {
  if (!V.run) return;
  t = clampT(t);
  V.t = t;
  if (fromUser !== false) V.following = t >= V.run.t1 - 1e-9;
  // The view keeps the cursor in sight.
  var span = V.view1 - V.view0;
  if (t < V.view0 || t > V.view1) {
    V.view0 = Math.max(V.run.t0, Math.min(t - span / 2, V.run.t1 - span));
    V.view1 = V.view0 + span;
    redraw();
  }
  document.body.setAttribute('data-t', String(t));
  V.parts.forEach(function (p) { if (p.time) p.time(t); });
  moveCursors();
  V.listeners.forEach(function (fn) { fn(t); });
}

// Zoom by a factor about a time (the cursor when none given).
function zoom(factor, about) {
  var r = V.run, full = r.t1 - r.t0;
  if (!(full > 0)) return;
  if (about === undefined) about = V.t;
  var span = Math.min(full, Math.max(MIN_SPAN, (V.view1 - V.view0) * factor));
  var f = (about - V.view0) / (V.view1 - V.view0);
  var v0 = about - f * span;
  v0 = Math.max(r.t0, Math.min(v0, r.t1 - span));
  setView(v0, v0 + span);
}
function setView(v0, v1) {
  V.view0 = v0; V.view1 = v1;
  redraw();
}
function pan(fraction) {
  var span = V.view1 - V.view0;
  var v0 = Math.max(V.run.t0, Math.min(V.view0 + fraction * span, V.run.t1 - span));
  setView(v0, v0 + span);
}

// Every part drawn anew (the span or the data changed), then the cursor's time.
function redraw() {
  V.parts.forEach(function (p) { if (p.draw) p.draw(); });
  V.parts.forEach(function (p) { if (p.time) p.time(V.t); });
  moveCursors();
}

function load(run) {
  V.run = run;
  if (!(run.t1 > run.t0)) run.t1 = (run.t0 || 0) + 1;
  V.data = decode(run);
  (run.events || []).forEach(function (e, i) { e.index = i; });
}

function init(run, options) {
  if (options) for (var k in options) V.options[k] = options[k];
  load(run);
  V.view0 = run.t0; V.view1 = run.t1;
  V.t = run.t0;
  var m = /(?:^|[#&])t=([-0-9.]+)/.exec(location.hash);
  if (m && isFinite(parseFloat(m[1]))) { V.t = clampT(parseFloat(m[1])); V.following = false; }
  else if (V.options.live) V.t = run.t1;
  V.parts.forEach(function (p) { if (p.build) p.build(); });
  redraw();
  setTime(V.t, false);
}

function update(run) {
  if (!V.run) return init(run, {});
  var follow = V.options.live && V.following, full = V.view0 <= V.run.t0 + 1e-9 && V.view1 >= V.run.t1 - 1e-9;
  load(run);
  if (full) { V.view0 = run.t0; V.view1 = run.t1; }
  V.parts.forEach(function (p) { if (p.build) p.build(); });
  redraw();
  setTime(follow ? run.t1 : V.t, false);
}

function append(delta) {
  if (!V.run) return update(delta);
  var r = V.run;
  function concat(obj, key, more) { if (more) obj[key] = (obj[key] || []).concat(more); }
  for (var k in delta) {
    if (k === 'events') concat(r, 'events', delta.events);
    else if (k === 'samples') {
      r.samples = r.samples || {t: [], frame: [], rows: []};
      ['t', 'frame', 'rows'].forEach(function (f) { concat(r.samples, f, delta.samples[f]); });
    } else if (k === 'scene') {
      r.scene = r.scene || {samples: []};
      concat(r.scene, 'samples', delta.scene.samples);
    } else if (k === 'hud') {
      r.hud = r.hud || {shots: [], pictures: []};
      concat(r.hud, 'shots', delta.hud.shots);
      concat(r.hud, 'pictures', delta.hud.pictures);
    } else r[k] = delta[k];
  }
  update(r);
}

window.FleetViewer = {
  init: init, update: update, append: append,
  setTime: function (t) { setTime(t); },
  time: function () { return V.t; },
  view: function () { return [V.view0, V.view1]; },
  zoom: zoom,
  on: function (what, fn) { if (what === 'time') V.listeners.push(fn); }
};
