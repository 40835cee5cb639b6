// The timeline: each vessel's animations (0..1) and statuses as lanes on the shared axis, with
// every status change written where it fits (zoom in for the rest, or point at it), the run's
// events as marks and its failures in red.
var LANE_ANIM = 20, LANE_STATUS = 24, VESSEL_HEAD = 22;

var Timeline = {
  lanes: [],
  build: function () {
    var p = part('timeline');
    if (p.getAttribute('data-built')) return;
    p.setAttribute('data-built', '1');
    p.appendChild(el('h2', null, 'Timeline'));
    p.appendChild(el('p', {class: 'muted'}, 'animation states (0..1) and statuses of each vessel; grey marks: what happened, red: failed checks; point at a lane for its value'));
    p.appendChild(el('div', {id: 'timeline-lanes'}));
    p.appendChild(el('div', {id: 'timeline-hover', class: 'hover', hidden: ''}));
  },
  draw: function () {
    var box = document.getElementById('timeline-lanes');
    if (!box) return;
    clear(box);
    var cols = V.run.columns || [], t = V.data.t, lanes = [];
    var height = 0;
    V.run.vessels.forEach(function (vessel, v) {
      var own = [];
      cols.forEach(function (c, k) {
        if ((c.kind === 'anim' || c.kind === 'status') && V.data.values[v][k]) own.push(k);
      });
      if (!own.length) return;
      lanes.push({head: true, vessel: v, y: height});
      height += VESSEL_HEAD;
      own.forEach(function (k) {
        var h = cols[k].kind === 'status' ? LANE_STATUS : LANE_ANIM;
        lanes.push({vessel: v, column: k, y: height, h: h});
        height += h;
      });
    });
    Timeline.lanes = lanes;
    if (!lanes.length) { box.appendChild(el('p', {class: 'muted'}, 'no animation or status was recorded')); return; }
    height += 22;
    var svg = svgEl('svg', {class: 'axis', height: height, id: 'timeline-svg'});
    box.appendChild(svg);
    var width = svg.clientWidth || svg.getBoundingClientRect().width;
    svg.setAttribute('viewBox', '0 0 ' + width + ' ' + height);
    var g = svgEl('g');
    drawTimeGrid(g, width, 0, height - 22, true);
    svg.appendChild(g);
    var i0 = Math.max(0, atOrBefore(t, V.view0)), i1 = Math.min(t.length - 1, atOrBefore(t, V.view1) + 1);
    lanes.forEach(function (lane) {
      var vessel = V.run.vessels[lane.vessel];
      if (lane.head) {
        var tx = svgEl('text', {x: 4, y: lane.y + 16, 'font-size': 13, 'font-weight': 'bold', fill: vessel.colour});
        tx.textContent = vessel.name;
        svg.appendChild(tx);
        return;
      }
      var c = cols[lane.column], col = V.data.values[lane.vessel][lane.column];
      var name = svgEl('text', {x: AXIS_LEFT - 6, y: lane.y + lane.h / 2 + 4, 'font-size': 11, 'text-anchor': 'end'});
      name.textContent = c.name.length > 26 ? c.name.slice(0, 25) + '\u2026' : c.name;
      svg.appendChild(name);
      svg.appendChild(svgEl('rect', {x: AXIS_LEFT, y: lane.y + 2, width: width - AXIS_LEFT - AXIS_RIGHT, height: lane.h - 4,
                                     fill: '#f7f8fa'}));
      if (c.kind === 'anim') {
        var s0 = svgEl('text', {x: AXIS_LEFT + 2, y: lane.y + lane.h - 3, 'font-size': 8, fill: '#9aa5b1'});
        s0.textContent = '0..1';
        svg.appendChild(s0);
        var pts = '', lastX = -1e9;
        for (var i = i0; i <= i1; ++i) {
          if (isNaN(col[i])) { if (pts) svg.appendChild(Plots.line(pts, vessel.colour)); pts = ''; continue; }
          var x = xOf(t[i], width);
          if (x - lastX < 0.5 && i !== i1) continue;
          lastX = x;
          pts += x.toFixed(1) + ',' + (lane.y + lane.h - 3 - Math.max(0, Math.min(1, col[i])) * (lane.h - 6)).toFixed(1) + ' ';
        }
        if (pts) svg.appendChild(Plots.line(pts, vessel.colour));
        return;
      }
      // A status: one block per stretch of one value, its meaning written where it fits.
      var start = -1;
      for (var j = i0; j <= i1 + 1; ++j) {
        var same = j <= i1 && start >= 0 && col[j] === col[start];
        if (same) continue;
        if (start >= 0 && !isNaN(col[start])) {
          var xa = Math.max(AXIS_LEFT, xOf(t[start], width));
          var xb = Math.min(width - AXIS_RIGHT, j <= i1 ? xOf(t[j], width) : xOf(Math.min(V.view1, t[i1]), width));
          var block = svgEl('rect', {class: 'status', x: xa, y: lane.y + 4, width: Math.max(1, xb - xa), height: lane.h - 8,
                                     fill: col[start] ? '#dbe4f3' : '#eceff2', stroke: '#1f4e9c', 'stroke-width': 0.6});
          var title = svgEl('title');
          title.textContent = c.name + ': ' + valueText(c, col[start]) + ' from ' + seconds(t[start]);
          block.appendChild(title);
          svg.appendChild(block);
          var label = (c.meanings && c.meanings[String(col[start])]) || String(col[start]);
          var room = xb - xa - 4;
          if (room > 14) {
            var fit = Math.floor(room / 6.2);
            var lt = svgEl('text', {x: xa + 3, y: lane.y + lane.h / 2 + 4, 'font-size': 10, fill: '#1d232a', 'pointer-events': 'none'});
            lt.textContent = label.length > fit ? label.slice(0, Math.max(1, fit - 1)) + '\u2026' : label;
            svg.appendChild(lt);
          }
        }
        start = j;
      }
    });
    (V.run.events || []).forEach(function (e) {
      if (e.t < V.view0 || e.t > V.view1 || (e.kind === 'check' && e.ok)) return;
      var failed = e.kind === 'check' && !e.ok, x = xOf(e.t, width);
      var attrs = {x1: x, x2: x, y1: 0, y2: height - 22, stroke: failed ? '#c62828' : '#9aa5b1',
                   'stroke-width': failed ? 2 : 1, 'stroke-opacity': failed ? 0.9 : 0.5, 'pointer-events': 'none'};
      if (failed) attrs['data-fail'] = String(e.index);
      svg.appendChild(svgEl('line', attrs));
    });
    addCursor(svg, width, 0, height - 22);
    bindAxis(svg);
    svg.addEventListener('mousemove', function (ev) { Timeline.hover(svg, ev); });
    svg.addEventListener('mouseleave', function () { document.getElementById('timeline-hover').hidden = true; });
  },
  // The value under the pointer, in a box beside it.
  hover: function (svg, ev) {
    var r = svg.getBoundingClientRect(), y = ev.clientY - r.top, x = ev.clientX - r.left, tip = document.getElementById('timeline-hover');
    var lane = Timeline.lanes.filter(function (l) { return !l.head && y >= l.y && y < l.y + l.h; })[0];
    if (!lane || x < AXIS_LEFT) { tip.hidden = true; return; }
    var t = tOf(x, r.width), i = sampleAt(t), c = V.run.columns[lane.column];
    tip.textContent = V.run.vessels[lane.vessel].name + ' \u00b7 ' + c.name + ' = ' + valueText(c, value(lane.vessel, lane.column, i)) +
      ' at ' + seconds(t);
    tip.hidden = false;
    tip.style.left = (ev.pageX + 12) + 'px';
    tip.style.top = (ev.pageY + 12) + 'px';
  }
};
V.parts.push(Timeline);
