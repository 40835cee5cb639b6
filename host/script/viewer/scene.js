// The scene: every vessel seen from the reference vessel, from above (x to the right, z up) and
// from its right side (z to the right, y up), in the recorded vessel's body axes; or around
// the Earth, in the global frame, for launches and long tracks. Each vessel's path is drawn
// only while it exists, solid up to the cursor and faint after it; the wheel zooms, dragging
// pans, "fit" shows everything again.
var SCENE_H = 360;
var Scene = {
  zoom: 1, cx: [0, 0], cy: [0, 0], fitted: false, pending: false, mode: 'vessel',
  build: function () {
    var p = part('scene');
    if (p.getAttribute('data-built')) return;
    p.setAttribute('data-built', '1');
    var head = el('div', {class: 'part-head'});
    head.appendChild(el('h2', null, 'Scene'));
    var sc = V.run.scene || {};
    if ((V.run.vessels || []).length) {
      var l = el('label', null, 'seen from ');
      l.appendChild(referenceSelect('scene-reference', function () { Scene.fitted = false; Scene.draw(); }));
      head.appendChild(l);
    }
    var frame = el('select', {id: 'scene-frame', title: 'the frame the scene is drawn in'});
    frame.appendChild(el('option', {value: 'vessel'}, 'its body axes'));
    frame.appendChild(el('option', {value: 'orbit'}, 'its local orbital frame'));
    frame.appendChild(el('option', {value: 'earth'}, 'around the Earth (global axes)'));
    frame.addEventListener('change', function () { Scene.mode = frame.value; Scene.fitted = false; Scene.draw(); });
    head.appendChild(frame);
    var fit = el('button', {type: 'button', title: 'show every vessel'}, 'fit');
    fit.addEventListener('click', function () { Scene.fitted = false; Scene.draw(); });
    head.appendChild(fit);
    p.appendChild(head);
    p.appendChild(el('p', {class: 'muted', id: 'scene-caption'},
      'axes of ' + (sc.frame || 'the reference vessel') + '; circle: each vessel\u2019s size; dashed: attached to its parent'));
    var views = el('div', {class: 'scene-views'});
    ['from above: x \u2192, z \u2191', 'from the right: z \u2192, y \u2191'].forEach(function (caption, k) {
      var box = el('div', {class: 'scene-view'});
      box.appendChild(el('div', {class: 'muted'}, caption));
      var svg = svgEl('svg', {class: 'view', 'data-view': String(k), height: SCENE_H});
      box.appendChild(svg);
      views.appendChild(box);
      Scene.bind(svg, k);
    });
    p.appendChild(views);
  },
  axes: [[0, 2], [2, 1]],
  // The samples drawn: times, and per sample each vessel's [x, y, z, parent]. Around the Earth
  // they are the recorded states' global positions.
  source: function () {
    if (Scene.mode === 'orbit') return Scene.orbital();
    if (Scene.mode === 'earth') {
      var d = V.data, ix = ['x', 'y', 'z'].map(columnIndex), out = [];
      for (var i = 0; i < d.t.length; ++i) {
        var pos = {};
        for (var v = 0; v < d.present.length; ++v) {
          if (!d.present[v][i]) continue;
          pos[v] = [value(v, ix[0], i), value(v, ix[1], i), value(v, ix[2], i), d.parent[v][i]];
        }
        out.push(pos);
      }
      return {times: d.t, rels: out};
    }
    var s = (V.run.scene || {}).samples || [];
    return {times: s.map(function (x) { return x[0]; }), rels: s.map(Scene.rel)};
  },
  // The recorded states relative to the reference vessel in its local orbital frame: x along
  // its velocity's horizontal part, y against its orbit's normal, z down to the Earth's centre.
  orbital: function () {
    var d = V.data, ix = ['x', 'y', 'z', 'vx', 'vy', 'vz'].map(columnIndex), out = [], ref = V.reference;
    var earth = (V.run.bodies || [])[0], c = earth ? earth.pos : [0, 0, 0];
    function sub(a, b) { return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]; }
    function cross(a, b) { return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]; }
    function unit(a) { var l = Math.sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); return l > 0 ? [a[0] / l, a[1] / l, a[2] / l] : null; }
    function dot(a, b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
    for (var i = 0; i < d.t.length; ++i) {
      var pos = {};
      out.push(pos);
      if (!d.present[ref] || !d.present[ref][i]) continue;
      var at = function (v, k0) { return [value(v, ix[k0], i), value(v, ix[k0 + 1], i), value(v, ix[k0 + 2], i)]; };
      var r = sub(at(ref, 0), c), vel = at(ref, 3);
      var z = unit([-r[0], -r[1], -r[2]]), y = unit(cross(vel, r)), x = z && y ? cross(y, z) : null;
      if (!x) continue;
      for (var v = 0; v < d.present.length; ++v) {
        if (!d.present[v][i]) continue;
        var p = sub(at(v, 0), at(ref, 0));
        pos[v] = [dot(p, x), dot(p, y), dot(p, z), d.parent[v][i]];
      }
    }
    return {times: d.t, rels: out};
  },
  // Positions of a sample relative to the chosen reference vessel (the recorded frame's axes).
  rel: function (sample) {
    var out = {}, ref = null;
    sample[1].forEach(function (e) { if (e[0] === V.reference) ref = e; });
    sample[1].forEach(function (e) {
      var p = ref ? [e[1] - ref[1], e[2] - ref[2], e[3] - ref[3], e[4]] : [e[1], e[2], e[3], e[4]];
      if (e.length > 7) p.push([e[5], e[6], e[7]]);   // its forward axis
      out[e[0]] = p;
    });
    return out;
  },
  fit: function (w, src) {
    var lo = [Infinity, Infinity, Infinity], hi = [-Infinity, -Infinity, -Infinity];
    src.rels.forEach(function (pos) {
      for (var v in pos) for (var a = 0; a < 3; ++a) { lo[a] = Math.min(lo[a], pos[v][a]); hi[a] = Math.max(hi[a], pos[v][a]); }
    });
    // Around the Earth the view takes in a margin of its own size, so a track near the ground
    // shows the ground's curve.
    if (Scene.mode === 'earth') for (var a = 0; a < 3; ++a) {
      var pad = Math.max(1000, 0.25 * (hi[a] - lo[a]));
      lo[a] -= pad; hi[a] += pad;
    }
    if (!(hi[0] >= lo[0])) { lo = [-10, -10, -10]; hi = [10, 10, 10]; }
    var scale = Infinity;
    Scene.axes.forEach(function (ax, k) {
      Scene.cx[k] = (lo[ax[0]] + hi[ax[0]]) / 2;
      Scene.cy[k] = (lo[ax[1]] + hi[ax[1]]) / 2;
      scale = Math.min(scale, (w - 40) / Math.max(2, hi[ax[0]] - lo[ax[0]]), (SCENE_H - 40) / Math.max(2, hi[ax[1]] - lo[ax[1]]));
    });
    Scene.scale = scale;
    Scene.fitted = true;
  },
  bind: function (svg, k) {
    var drag = null;
    svg.addEventListener('wheel', function (e) {
      e.preventDefault();
      Scene.scale *= e.deltaY > 0 ? 0.8 : 1.25;
      Scene.draw();
    }, {passive: false});
    svg.addEventListener('mousedown', function (e) { drag = [e.clientX, e.clientY]; e.preventDefault(); });
    window.addEventListener('mousemove', function (e) {
      if (!drag) return;
      var ax = Scene.axes[k];
      var dx = (e.clientX - drag[0]) / Scene.scale, dy = (e.clientY - drag[1]) / Scene.scale;
      // Both views share the axis they have in common (z).
      Scene.axes.forEach(function (bx, j) {
        if (bx[0] === ax[0]) Scene.cx[j] -= dx; if (bx[1] === ax[0]) Scene.cy[j] -= dx;
        if (bx[0] === ax[1]) Scene.cx[j] += dy; if (bx[1] === ax[1]) Scene.cy[j] += dy;
      });
      drag = [e.clientX, e.clientY];
      Scene.draw();
    });
    window.addEventListener('mouseup', function () { drag = null; });
  },
  draw: function () {
    if (Scene.pending) return;
    Scene.pending = true;
    requestAnimationFrame(function () { Scene.pending = false; Scene.render(); });
  },
  time: function () { Scene.draw(); },
  render: function () {
    var svgs = document.querySelectorAll('[data-part="scene"] svg.view');
    if (!svgs.length) return;
    var w = svgs[0].clientWidth || svgs[0].getBoundingClientRect().width || 400;
    var src = Scene.source(), rels = src.rels, now = atOrBefore(src.times, V.t);
    if (!Scene.fitted) Scene.fit(w, src);
    if (now < 0 && rels.length) now = 0;
    var earth = (V.run.bodies || [])[0], sc = V.run.scene || {};
    var refName = (V.run.vessels[V.reference] || {}).name || 'the reference vessel';
    document.getElementById('scene-caption').textContent = (Scene.mode === 'earth'
      ? 'global axes, the Earth' + (earth ? ' (green) at its place' : ' not recorded')
      : Scene.mode === 'orbit' ? refName + '\u2019s local orbital frame: x along its track, y against its orbit\u2019s normal, z down'
      : 'axes of ' + (sc.frame || 'the reference vessel') + '; line: each vessel\u2019s forward axis') +
      '; circle: each vessel\u2019s size; dashed: attached to its parent';
    svgs.forEach(function (svg, k) {
      clear(svg);
      var width = svg.clientWidth || w, ax = Scene.axes[k];
      svg.setAttribute('viewBox', '0 0 ' + width + ' ' + SCENE_H);
      function px(p) { return [width / 2 + (p[ax[0]] - Scene.cx[k]) * Scene.scale, SCENE_H / 2 - (p[ax[1]] - Scene.cy[k]) * Scene.scale]; }
      svg.appendChild(svgEl('rect', {x: 0, y: 0, width: width, height: SCENE_H, fill: '#f7f8fa', stroke: '#c8ccd2'}));
      var o = px([0, 0, 0]);
      if (Scene.mode === 'earth' && earth) {
        var c = px(earth.pos);
        svg.appendChild(svgEl('circle', {class: 'body', cx: c[0], cy: c[1], r: earth.radius * Scene.scale,
                                         fill: '#dbe7d5', stroke: '#7a9a6b'}));
      } else {
        svg.appendChild(svgEl('line', {x1: 0, x2: width, y1: o[1], y2: o[1], stroke: '#e3e6ea'}));
        svg.appendChild(svgEl('line', {x1: o[0], x2: o[0], y1: 0, y2: SCENE_H, stroke: '#e3e6ea'}));
      }
      // Paths: one line per stretch in which the vessel existed, split at the cursor.
      V.run.vessels.forEach(function (vessel, v) {
        var past = '', future = '';
        function flush() {
          if (past) svg.appendChild(svgEl('polyline', {class: 'path', 'data-v': v, points: past, fill: 'none', stroke: vessel.colour, 'stroke-width': 1.5}));
          if (future) svg.appendChild(svgEl('polyline', {class: 'path future', 'data-v': v, points: future, fill: 'none', stroke: vessel.colour, 'stroke-opacity': 0.25, 'stroke-width': 1}));
          past = future = '';
        }
        for (var i = 0; i < rels.length; ++i) {
          var p = rels[i][v];
          if (!p) { flush(); continue; }
          var q = px(p), pt = q[0].toFixed(1) + ',' + q[1].toFixed(1) + ' ';
          if (i <= now) past += pt;
          if (i >= now) future += pt;
        }
        flush();
      });
      if (now < 0) return;
      var pos = rels[now], placed = [];
      for (var v in pos) {
        var parent = pos[v][3];
        if (parent >= 0 && pos[parent]) {
          var a = px(pos[v]), b = px(pos[parent]);
          svg.appendChild(svgEl('line', {class: 'link', x1: b[0], y1: b[1], x2: a[0], y2: a[1], stroke: '#333', 'stroke-dasharray': '4 2'}));
        }
      }
      V.run.vessels.forEach(function (vessel, v) {
        var g = svgEl('g', {class: 'vessel', 'data-v': String(v)});
        svg.appendChild(g);
        if (!pos[v]) { g.setAttribute('display', 'none'); return; }
        var c = px(pos[v]);
        g.setAttribute('transform', 'translate(' + c[0].toFixed(1) + ' ' + c[1].toFixed(1) + ')');
        var title = svgEl('title');
        title.textContent = vessel.name + ' (' + vessel['class'] + '), size ' + num(vessel.size, 1) + ' m';
        g.appendChild(title);
        g.appendChild(svgEl('circle', {r: Math.max(2, vessel.size * Scene.scale), fill: 'none', stroke: vessel.colour, 'stroke-opacity': 0.45}));
        g.appendChild(svgEl('circle', {r: 3, fill: vessel.colour}));
        // Its orientation: its forward (+z) axis as seen in this view.
        var f = pos[v][4];
        if (f) {
          var len = Math.min(40, Math.max(14, 0.5 * vessel.size * Scene.scale));
          g.appendChild(svgEl('line', {class: 'heading', x1: 0, y1: 0, x2: (f[ax[0]] * len).toFixed(1),
                                       y2: (-f[ax[1]] * len).toFixed(1), stroke: vessel.colour, 'stroke-width': 2}));
        }
        // The name where it keeps clear of the names already written, else only in the title.
        var tw = 7 * vessel.name.length, h = 13, cand = [[6, -6], [6, 16], [-6 - tw, -6], [-6 - tw, 16], [6, -22], [6, 30]];
        for (var n = 0; n < cand.length; ++n) {
          var bx = [c[0] + cand[n][0], c[1] + cand[n][1] - h, c[0] + cand[n][0] + tw, c[1] + cand[n][1]];
          var clearOf = placed.every(function (q) { return bx[2] < q[0] || q[2] < bx[0] || bx[3] < q[1] || q[3] < bx[1]; });
          if (!clearOf) continue;
          placed.push(bx);
          var label = svgEl('text', {x: cand[n][0], y: cand[n][1], 'font-size': 12, fill: vessel.colour});
          label.textContent = vessel.name;
          g.appendChild(label);
          break;
        }
      });
      // A scale bar.
      var len = tickStep(120 / Scene.scale, 1, 1), bar = len * Scene.scale;
      svg.appendChild(svgEl('line', {x1: 10, x2: 10 + bar, y1: SCENE_H - 12, y2: SCENE_H - 12, stroke: '#333', 'stroke-width': 2}));
      var st = svgEl('text', {x: 16 + bar, y: SCENE_H - 8, 'font-size': 11});
      st.textContent = len >= 1000 ? num(len / 1000, 3) + ' km' : num(len, 3) + ' m';
      svg.appendChild(st);
    });
  }
};
V.parts.push(Scene);
