// Plots of any recorded column, several at once, on the shared time axis; the value at the
// cursor is written beside each line's name.
var PLOT_H = 150;
var Plots = {
  list: [],
  build: function () {
    var p = part('plot');
    if (p.getAttribute('data-built')) return;   // the chosen plots stay through a live update
    p.setAttribute('data-built', '1');
    var head = el('div', {class: 'part-head'});
    head.appendChild(el('h2', null, 'Plots'));
    var vs = el('select', {id: 'plot-vessel', title: 'whose value'});
    vs.appendChild(el('option', {value: -1}, 'every vessel'));
    (V.run.vessels || []).forEach(function (v, i) { vs.appendChild(el('option', {value: i}, v.name)); });
    var cs = el('select', {id: 'plot-column', title: 'which value'});
    function fill() {
      clear(cs);
      var v = parseInt(vs.value, 10);
      (V.run.columns || []).forEach(function (c, k) {
        if (c.kind === 'fixed' && (c.name === 'frame' || c.name === 'time')) return;
        var has = v < 0 ? V.data.values.some(function (cols) { return cols[k]; }) : !!V.data.values[v][k];
        if (has) cs.appendChild(el('option', {value: c.name}, c.name));
      });
    }
    vs.addEventListener('change', fill);
    fill();
    var add = el('button', {type: 'button', id: 'plot-add'}, 'add plot');
    add.addEventListener('click', function () { Plots.add(parseInt(vs.value, 10), cs.value); });
    head.appendChild(vs);
    head.appendChild(cs);
    head.appendChild(add);
    p.appendChild(head);
    p.appendChild(el('div', {id: 'plots'}));
    if (columnIndex('propellant') >= 0) Plots.add(-1, 'propellant');
  },
  add: function (vessel, column) {
    if (columnIndex(column) < 0) return;
    Plots.list.push({vessel: vessel, column: column});
    Plots.draw();
    Plots.time(V.t);
  },
  draw: function () {
    var box = document.getElementById('plots');
    if (!box) return;
    clear(box);
    Plots.list.forEach(function (pl, n) {
      var k = columnIndex(pl.column), c = V.run.columns[k];
      var wrap = el('div', {class: 'plot', 'data-column': pl.column, 'data-vessel': String(pl.vessel)});
      var svg = svgEl('svg', {class: 'axis', height: PLOT_H});
      wrap.appendChild(svg);
      box.appendChild(wrap);
      var width = svg.clientWidth || svg.getBoundingClientRect().width;
      svg.setAttribute('viewBox', '0 0 ' + width + ' ' + PLOT_H);
      var vessels = pl.vessel >= 0 ? [pl.vessel] : V.run.vessels.map(function (_, i) { return i; });
      vessels = vessels.filter(function (v) { return V.data.values[v][k]; });
      // The visible samples, with the one before and after so lines reach the edges.
      var t = V.data.t, i0 = Math.max(0, atOrBefore(t, V.view0)), i1 = Math.min(t.length - 1, atOrBefore(t, V.view1) + 1);
      var lo = Infinity, hi = -Infinity;
      vessels.forEach(function (v) {
        var col = V.data.values[v][k];
        for (var i = i0; i <= i1; ++i) if (!isNaN(col[i])) { lo = Math.min(lo, col[i]); hi = Math.max(hi, col[i]); }
      });
      if (!(hi >= lo)) { lo = 0; hi = 1; }
      if (hi - lo < 1e-9) { lo -= 0.5; hi += 0.5; }
      var pad = (hi - lo) * 0.08, y0 = 10, y1 = PLOT_H - 20;
      lo -= pad; hi += pad;
      function yOf(v) { return y1 - (v - lo) / (hi - lo) * (y1 - y0); }
      svg.appendChild(svgEl('rect', {x: AXIS_LEFT, y: y0, width: width - AXIS_LEFT - AXIS_RIGHT, height: y1 - y0,
                                     fill: '#fafbfc', stroke: '#e1e4e8'}));
      var g = svgEl('g');
      drawTimeGrid(g, width, y0, y1, true);
      svg.appendChild(g);
      [hi - pad, lo + pad].forEach(function (v) {
        var tx = svgEl('text', {x: AXIS_LEFT - 4, y: yOf(v) + 4, 'font-size': 10, 'text-anchor': 'end', fill: '#52606d'});
        tx.textContent = num(v, 3);
        svg.appendChild(tx);
      });
      var title = svgEl('text', {x: 4, y: 22, 'font-size': 12, 'font-weight': 'bold'});
      title.textContent = pl.column;
      svg.appendChild(title);
      vessels.forEach(function (v, j) {
        var col = V.data.values[v][k], pts = '', lastX = -1e9, step = c.kind === 'status', prevY = null;
        for (var i = i0; i <= i1; ++i) {
          if (isNaN(col[i])) { if (pts) { svg.appendChild(Plots.line(pts, V.run.vessels[v].colour)); } pts = ''; prevY = null; continue; }
          var x = xOf(t[i], width), y = yOf(col[i]);
          if (step && prevY !== null) pts += x.toFixed(1) + ',' + prevY.toFixed(1) + ' ';
          if (x - lastX >= 0.5 || i === i1) { pts += x.toFixed(1) + ',' + y.toFixed(1) + ' '; lastX = x; }
          prevY = y;
        }
        if (pts) svg.appendChild(Plots.line(pts, V.run.vessels[v].colour));
        var name = svgEl('text', {class: 'legend', 'data-v': String(v), x: 4, y: 40 + 14 * j, 'font-size': 11,
                                  fill: V.run.vessels[v].colour});
        name.textContent = V.run.vessels[v].name;
        svg.appendChild(name);
      });
      var close = el('button', {type: 'button', class: 'close', title: 'remove this plot'}, '\u00d7');
      close.addEventListener('click', function () { Plots.list.splice(n, 1); Plots.draw(); Plots.time(V.t); });
      wrap.appendChild(close);
      addCursor(svg, width, y0, y1);
      bindAxis(svg);
    });
  },
  line: function (pts, colour) {
    return svgEl('polyline', {class: 'series', points: pts, fill: 'none', stroke: colour, 'stroke-width': 1.6});
  },
  time: function (t) {
    var i = sampleAt(t);
    document.querySelectorAll('#plots div.plot').forEach(function (wrap) {
      var k = columnIndex(wrap.getAttribute('data-column')), c = V.run.columns[k];
      wrap.querySelectorAll('text.legend').forEach(function (tx) {
        var v = parseInt(tx.getAttribute('data-v'), 10);
        tx.textContent = V.run.vessels[v].name + ' ' + valueText(c, value(v, k, i));
      });
    });
  }
};
V.parts.push(Plots);
