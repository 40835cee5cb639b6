// A run compared with a reference run (--compare): the reference's trace by vessel and column,
// where the two first part, and the events that differ. Every part asks here; without a
// reference the answers are empty and nothing is drawn.
var DIVERGENCE_COLOUR = '#8e24aa';   // red stays for failures

function compared() { return V.run && V.run.compare ? V.run.compare : null; }

// The reference's values of a column for a vessel of this run (by its name): {t, v} or null.
function referenceSeries(vessel, column) {
  var c = compared(), v = V.run.vessels[vessel];
  if (!c || !v || !c.vessels || !c.vessels[v.name] || !c.vessels[v.name][column]) return null;
  return {t: c.t, v: c.vessels[v.name][column]};
}
function referenceValueAt(vessel, column, t) {
  var s = referenceSeries(vessel, column);
  if (!s) return NaN;
  var i = atOrBefore(s.t, t);
  return i < 0 || s.v[i] === null ? NaN : s.v[i];
}

function divergence() { var c = compared(); return c && c.divergence ? c.divergence : null; }

// What the divergence is, in a line: where, whose, which column, both values and the bound.
function divergenceText(d) {
  if (d.column)
    return 'frame ' + d.frame + ', t = ' + num(d.t, 4) + ' s, ' + d.vessel + ' ' + d.column + ': reference ' +
           d.reference + ', this run ' + d.value + (d.tolerance !== null ? ' (tolerance ' + d.tolerance + ')' : ' (compared exactly)');
  return d.message;
}

// The divergence as a mark on a time axis, from y0 to y1.
function addDivergenceMark(svg, width, y0, y1) {
  var d = divergence();
  if (!d || d.t < V.view0 || d.t > V.view1) return;
  var x = xOf(d.t, width);
  var m = svgEl('line', {class: 'divergence', 'data-divergence': String(d.t), x1: x, x2: x, y1: y0, y2: y1,
                         stroke: DIVERGENCE_COLOUR, 'stroke-width': 2, 'stroke-dasharray': '4 3'});
  var title = svgEl('title');
  title.textContent = 'first divergence from the reference: ' + divergenceText(d);
  m.appendChild(title);
  svg.appendChild(m);
}

// Event number -> the reference's event in its place ('' when the reference has none there).
function differingEvents() {
  var c = compared(), out = {};
  if (c && c.events) c.events.forEach(function (e) { out[e[0]] = e[1]; });
  return out;
}
