// The event log: everything that happened, by kind, with filters; a row moves the cursor to
// its time. Failures stand out; each check says where in the script it was made.
var KIND_GROUPS = [
  ['failure', 'failures'], ['check', 'checks'], ['say', 'script lines'], ['key', 'keys'], ['vessel', 'vessel events']
];
function eventGroup(e) {
  if (e.kind === 'check') return e.ok ? 'check' : 'failure';
  if (e.kind === 'say' || e.kind === 'key') return e.kind;
  return 'vessel';
}
var Events = {
  hidden: {},
  build: function () {
    var p = part('events');
    clear(p);
    var head = el('div', {class: 'part-head'});
    head.appendChild(el('h2', null, 'Event log'));
    var counts = {};
    (V.run.events || []).forEach(function (e) { var g = eventGroup(e); counts[g] = (counts[g] || 0) + 1; });
    KIND_GROUPS.forEach(function (g) {
      var l = el('label', {class: 'filter ' + g[0]});
      var box = el('input', {type: 'checkbox', 'data-group': g[0]});
      box.checked = !Events.hidden[g[0]];
      box.addEventListener('change', function () { Events.hidden[g[0]] = !box.checked; Events.filter(); });
      l.appendChild(box);
      l.appendChild(document.createTextNode(' ' + g[1] + ' (' + (counts[g[0]] || 0) + ')'));
      head.appendChild(l);
    });
    p.appendChild(head);
    var wrap = el('div', {class: 'scroll', id: 'event-rows'});
    var table = el('table', {class: 'events'});
    (V.run.events || []).forEach(function (e) {
      var g = eventGroup(e);
      var tr = el('tr', {'data-t': String(e.t), 'data-kind': e.kind, 'data-group': g, tabindex: 0, title: 'show ' + seconds(e.t)});
      if (g === 'failure') tr.setAttribute('data-fail', String(e.index));
      tr.className = 'event ' + g;
      tr.appendChild(el('td', {class: 'num'}, seconds(e.t)));
      tr.appendChild(el('td', {class: 'kind'}, g === 'failure' ? 'FAILED' : e.kind));
      var text = el('td', {class: 'text'}, e.text);
      tr.appendChild(text);
      tr.appendChild(el('td', {class: 'where muted'}, e.where || ''));
      tr.addEventListener('click', function () { setTime(e.t); });
      tr.addEventListener('keydown', function (ev) { if (ev.key === 'Enter') setTime(e.t); });
      table.appendChild(tr);
    });
    wrap.appendChild(table);
    p.appendChild(wrap);
    Events.filter();
  },
  filter: function () {
    document.querySelectorAll('table.events tr.event').forEach(function (tr) {
      tr.hidden = !!Events.hidden[tr.getAttribute('data-group')];
    });
  },
  // The last event at or before the cursor is marked.
  time: function (t) {
    var rows = document.querySelectorAll('table.events tr.event'), current = null;
    rows.forEach(function (tr) {
      tr.classList.remove('current');
      if (parseFloat(tr.getAttribute('data-t')) <= t + 1e-9) current = tr;
    });
    if (current) current.classList.add('current');
  }
};
V.parts.push(Events);
