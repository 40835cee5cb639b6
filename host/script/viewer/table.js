// The state table: every vessel at the cursor's time, relative to the reference vessel, and
// every value it records, by the names of its class's lane table.
V.reference = -1;

function referenceSelect(id, onchange) {
  var s = el('select', {id: id, title: 'the vessel everything is measured from'});
  (V.run.vessels || []).forEach(function (v, i) { s.appendChild(el('option', {value: i}, v.name)); });
  s.value = String(V.reference);
  s.addEventListener('change', function () {
    V.reference = parseInt(s.value, 10);
    document.querySelectorAll('select.reference').forEach(function (o) { o.value = s.value; });
    onchange();
  });
  s.className = 'reference';
  return s;
}

// The text of a column's value: a status by its meaning, a number with its decimals.
function valueText(column, v) {
  if (isNaN(v)) return '';
  var m = column.meanings && column.meanings[String(v)];
  if (m !== undefined) return m + ' (' + v + ')';
  return num(v, column.kind === 'anim' ? 6 : 4);
}

var Table = {
  build: function () {
    var p = part('state-table');
    clear(p);
    if (V.reference < 0) V.reference = V.run.reference >= 0 ? V.run.reference : 0;
    var head = el('div', {class: 'part-head'});
    head.appendChild(el('h2', null, 'State at the cursor'));
    if ((V.run.vessels || []).length) {
      var l = el('label', null, 'relative to ');
      l.appendChild(referenceSelect('table-reference', redraw));
      head.appendChild(l);
    }
    p.appendChild(head);
    p.appendChild(el('div', {id: 'state-body', class: 'scroll'}));
    if (!V.data.t.length) p.appendChild(el('p', {class: 'muted'}, 'no states were recorded'));
  },
  time: function (t) {
    var body = document.getElementById('state-body');
    if (!body) return;
    clear(body);
    var i = sampleAt(t);
    if (i < 0) return;
    var cols = V.run.columns, ix = {};
    cols.forEach(function (c, k) { ix[c.name] = k; });
    function vec(v, names) { return names.map(function (n) { return value(v, ix[n], i); }); }
    var ref = V.reference, rp = vec(ref, ['x', 'y', 'z']), rv = vec(ref, ['vx', 'vy', 'vz']);
    var table = el('table', {class: 'state', 'data-sample': String(i), 'data-frame': String(V.data.frame[i])});
    var hr = el('tr');
    var earth = (V.run.bodies || [])[0];
    ['vessel', 'attached to', 'position (m)', 'velocity (m/s)', 'range (m)', 'range rate (m/s)', 'mass (kg)',
     'propellant (kg)', earth ? 'altitude (m)' : ''].forEach(function (h) { hr.appendChild(el('th', null, h)); });
    table.appendChild(hr);
    V.run.vessels.forEach(function (vessel, v) {
      if (!V.data.present[v][i]) return;
      var p = vec(v, ['x', 'y', 'z']), w = vec(v, ['vx', 'vy', 'vz']);
      var dp = [p[0] - rp[0], p[1] - rp[1], p[2] - rp[2]], dv = [w[0] - rv[0], w[1] - rv[1], w[2] - rv[2]];
      var range = Math.sqrt(dp[0] * dp[0] + dp[1] * dp[1] + dp[2] * dp[2]);
      var rate = range > 1e-9 ? (dp[0] * dv[0] + dp[1] * dv[1] + dp[2] * dv[2]) / range : 0;
      var parent = V.data.parent[v][i];
      var tr = el('tr', {'data-v': String(v)});
      var name = el('td', {class: 'name'});
      name.appendChild(el('span', {class: 'swatch', style: 'background:' + vessel.colour}));
      name.appendChild(document.createTextNode(vessel.name));
      name.appendChild(el('div', {class: 'muted'}, vessel['class']));
      tr.appendChild(name);
      tr.appendChild(el('td', null, parent >= 0 ? V.run.vessels[parent].name : ''));
      tr.appendChild(el('td', {class: 'num'}, dp.map(function (x) { return num(x, 2); }).join(', ')));
      tr.appendChild(el('td', {class: 'num'}, dv.map(function (x) { return num(x, 3); }).join(', ')));
      tr.appendChild(el('td', {class: 'num'}, num(range, 2)));
      tr.appendChild(el('td', {class: 'num'}, num(rate, 3)));
      tr.appendChild(el('td', {class: 'num', 'data-col': 'mass'}, num(value(v, ix.mass, i), 4)));
      tr.appendChild(el('td', {class: 'num', 'data-col': 'propellant'}, num(value(v, ix.propellant, i), 4)));
      if (earth) {
        var e = [p[0] - earth.pos[0], p[1] - earth.pos[1], p[2] - earth.pos[2]];
        tr.appendChild(el('td', {class: 'num altitude'}, num(Math.sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]) - earth.radius, 1)));
      }
      table.appendChild(tr);
      // Everything else it records, as name = value pairs.
      var rest = el('td', {colspan: 9, class: 'values'});
      cols.forEach(function (c, k) {
        if (c.kind === 'fixed' && c.name !== 'arot_x' && c.name !== 'arot_y' && c.name !== 'arot_z') return;
        var x = value(v, k, i);
        if (isNaN(x)) return;
        var item = el('span', {class: 'value ' + c.kind, 'data-col': c.name});
        item.appendChild(el('span', {class: 'muted'}, c.name + ' '));
        item.appendChild(document.createTextNode(valueText(c, x)));
        rest.appendChild(item);
      });
      var more = el('tr', {class: 'more', 'data-v': String(v)});
      more.appendChild(rest);
      table.appendChild(more);
    });
    body.appendChild(table);
    body.appendChild(el('p', {class: 'muted'}, 'recorded at frame ' + V.data.frame[i] + ', t = ' + seconds(V.data.t[i]) +
      '; positions and velocities in the global frame\u2019s axes, from ' + (V.run.vessels[ref] || {}).name));
  }
};
V.parts.push(Table);
