// The focus vessel's HUD at the cursor: the picture recorded last before it, cropped to what it
// draws so that its text is legible, and since when it has looked like that.
var Hud = {
  shown: -2,
  build: function () {
    var p = part('hud');
    if (p.getAttribute('data-built')) return;
    p.setAttribute('data-built', '1');
    p.appendChild(el('h2', null, 'HUD of the focus vessel'));
    p.appendChild(el('div', {id: 'hud-picture', class: 'hud-picture'}));
    p.appendChild(el('div', {id: 'hud-time', class: 'muted'}));
  },
  time: function (t) {
    var hud = V.run.hud || {shots: [], pictures: []}, shots = hud.shots || [];
    var times = shots.map(function (s) { return s[0]; }), i = atOrBefore(times, t);
    if (i < 0 && shots.length) i = 0;
    var picture = i >= 0 ? shots[i][1] : -1, box = document.getElementById('hud-picture');
    if (picture !== Hud.shown) {
      box.innerHTML = picture >= 0 ? hud.pictures[picture] : '<p class="muted">no HUD was recorded</p>';
      box.setAttribute('data-picture', String(picture));
      Hud.crop(box.querySelector('svg'));
      Hud.shown = picture;
    }
    // Since when the picture is the same: the first shot of this run of equal pictures.
    var since = i;
    while (since > 0 && shots[since - 1][1] === picture) --since;
    document.getElementById('hud-time').textContent = i >= 0 ? shots[i][2] + ', unchanged since t = ' + num(shots[since][0], 2) + ' s' : '';
  },
  // The picture's view box narrowed to its text and notes, with a margin: a HUD draws a few
  // lines on a large black screen.
  crop: function (svg) {
    if (!svg) return;
    var items = svg.querySelectorAll('text'), box = null;
    items.forEach(function (t) {
      var b;
      try { b = t.getBBox(); } catch (e) { return; }
      if (!b.width && !b.height) return;
      if (!box) box = {x0: b.x, y0: b.y, x1: b.x + b.width, y1: b.y + b.height};
      else { box.x0 = Math.min(box.x0, b.x); box.y0 = Math.min(box.y0, b.y); box.x1 = Math.max(box.x1, b.x + b.width); box.y1 = Math.max(box.y1, b.y + b.height); }
    });
    if (!box) return;
    var vb = (svg.getAttribute('viewBox') || '').split(/[ ,]+/).map(parseFloat);
    var W = vb.length === 4 ? vb[2] : parseFloat(svg.getAttribute('width')), H = vb.length === 4 ? vb[3] : parseFloat(svg.getAttribute('height'));
    var m = 0.02 * H;
    var x0 = Math.max(0, box.x0 - m), y0 = Math.max(0, box.y0 - m), x1 = Math.min(W, box.x1 + m), y1 = Math.min(H, box.y1 + m);
    svg.setAttribute('viewBox', x0 + ' ' + y0 + ' ' + (x1 - x0) + ' ' + (y1 - y0));
    svg.setAttribute('data-cropped', '1');
    svg.removeAttribute('width');
    svg.removeAttribute('height');
  }
};
V.parts.push(Hud);
