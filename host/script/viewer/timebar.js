// The time bar, the one part that stays pinned: the time, play and pause with a speed, zoom,
// and the shared axis with the events on it (failures in red, the script's lines as chapters).
var Play = {on: false, speed: 1, last: 0};

function playFrame(now) {
  if (!Play.on) return;
  var dt = Play.last ? (now - Play.last) / 1000 : 0;
  Play.last = now;
  var t = V.t + dt * Play.speed;
  if (t >= V.run.t1) { setTime(V.run.t1); setPlaying(false); return; }
  setTime(t);
  requestAnimationFrame(playFrame);
}
function setPlaying(on) {
  Play.on = on; Play.last = 0;
  var b = document.getElementById('play');
  if (b) { b.textContent = on ? 'pause' : 'play'; b.setAttribute('aria-pressed', on ? 'true' : 'false'); }
  if (on) {
    if (V.t >= V.run.t1 - 1e-9) setTime(V.run.t0);
    requestAnimationFrame(playFrame);
  }
}

V.parts.push({
  build: function () {
    var bar = part('timebar');
    if (bar.getAttribute('data-built')) return;
    bar.setAttribute('data-built', '1');
    var controls = el('div', {class: 'controls'});
    var play = el('button', {id: 'play', type: 'button', title: 'play or pause (space)'}, 'play');
    play.addEventListener('click', function () { setPlaying(!Play.on); });
    var speed = el('select', {id: 'speed', title: 'playing speed'});
    [0.25, 1, 4, 16, 64].forEach(function (s) {
      var o = el('option', {value: s}, '\u00d7' + s);
      if (s === 1) o.selected = true;
      speed.appendChild(o);
    });
    speed.addEventListener('change', function () { Play.speed = parseFloat(speed.value); });
    var time = el('span', {id: 'time', 'data-role': 'time'});
    var span = el('span', {id: 'span', class: 'muted'});
    function button(label, title, fn) {
      var b = el('button', {type: 'button', title: title}, label);
      b.addEventListener('click', fn);
      return b;
    }
    controls.appendChild(play);
    controls.appendChild(speed);
    controls.appendChild(time);
    controls.appendChild(button('\u2212', 'zoom out (-)', function () { zoom(2); }));
    controls.appendChild(button('+', 'zoom in (+)', function () { zoom(0.5); }));
    controls.appendChild(button('all', 'the whole run (0)', function () { setView(V.run.t0, V.run.t1); }));
    controls.appendChild(button('\u25c0', 'earlier', function () { pan(-0.5); }));
    controls.appendChild(button('\u25b6', 'later', function () { pan(0.5); }));
    controls.appendChild(span);
    var keys = el('span', {class: 'muted keys'},
      V.options.keys ? '\u2190 \u2192 frame \u00b7 [ ] event \u00b7 f failure \u00b7 space play' : '');
    controls.appendChild(keys);
    bar.appendChild(controls);
    var svg = svgEl('svg', {class: 'axis', id: 'timebar-axis', height: 34});
    bar.appendChild(svg);
    bindAxis(svg);
    if (V.options.live) setPlaying(false);
  },
  draw: function () {
    var svg = document.getElementById('timebar-axis');
    clear(svg);
    var width = svg.clientWidth || svg.getBoundingClientRect().width, r = V.run;
    svg.setAttribute('viewBox', '0 0 ' + width + ' 34');
    // The whole run as a strip under the axis, the visible span lit.
    var full = width - AXIS_LEFT - AXIS_RIGHT;
    var a = AXIS_LEFT + (V.view0 - r.t0) / (r.t1 - r.t0) * full, b = AXIS_LEFT + (V.view1 - r.t0) / (r.t1 - r.t0) * full;
    svg.appendChild(svgEl('rect', {x: AXIS_LEFT, y: 30, width: full, height: 3, fill: '#d7dbe0'}));
    svg.appendChild(svgEl('rect', {x: a, y: 30, width: Math.max(2, b - a), height: 3, fill: '#52606d'}));
    var g = svgEl('g');
    drawTimeGrid(g, width, 2, 16, true);
    svg.appendChild(g);
    var label = svgEl('text', {x: AXIS_LEFT - 8, y: 14, 'font-size': 11, 'text-anchor': 'end', fill: '#52606d'});
    label.textContent = 'time (s)';
    svg.appendChild(label);
    (r.events || []).forEach(function (e) {
      if (e.t < V.view0 || e.t > V.view1) return;
      var x = xOf(e.t, width), failed = e.kind === 'check' && !e.ok;
      if (e.kind === 'check' && e.ok) return;
      var attrs = {x1: x, x2: x, y1: failed ? 0 : 18, y2: 29, stroke: failed ? '#c62828' : e.kind === 'say' ? '#1f4e9c' : '#9aa5b1',
                   'stroke-width': failed ? 3 : e.kind === 'say' ? 2 : 1};
      if (failed) attrs['data-fail'] = String(e.index);
      var m = svgEl('line', attrs);
      var title = svgEl('title');
      title.textContent = seconds(e.t) + ' ' + (failed ? 'FAILED: ' : e.kind + ': ') + e.text;
      m.appendChild(title);
      svg.appendChild(m);
    });
    addCursor(svg, width, 0, 30);
    document.getElementById('span').textContent = 'showing ' + num(V.view0, 2) + ' \u2013 ' + num(V.view1, 2) + ' s';
  },
  time: function (t) {
    var i = V.data.t.length ? sampleAt(t) : -1;
    var frame = i >= 0 && V.data.frame.length ? ' \u00b7 frame ' + V.data.frame[i] : '';
    document.getElementById('time').textContent = 't = ' + num(t, 2) + ' s' + frame;
  }
});
