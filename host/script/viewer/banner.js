// The banner: passed, failed or no checks, and what the scenario says it is.
V.parts.push({
  build: function () {
    var b = part('banner'), r = V.run, m = r.meta || {};
    clear(b);
    var checks = 0, failed = 0;
    (r.events || []).forEach(function (e) { if (e.kind === 'check') { ++checks; if (!e.ok) ++failed; } });
    var verdict = m.live && !m.finished ? 'running' : failed ? 'failed' : m.exit_code ? 'failed'
                : checks ? 'passed' : 'no checks';
    b.setAttribute('data-verdict', verdict);
    b.className = 'banner ' + verdict.replace(' ', '-');
    var h = el('h1', null, (m.title || 'run') + ': ' + verdict);
    b.appendChild(h);
    var what = checks ? checks + ' checks, ' + failed + ' failed' : 'the run made no checks';
    what += ' \u00b7 exit code ' + (m.exit_code === undefined ? '?' : m.exit_code) + (m.outcome ? ' (' + m.outcome + ')' : '');
    what += ' \u00b7 ' + (m.frames || 0) + ' frames, ' + seconds(m.simtime || 0);
    if (m.seed !== undefined) what += ' \u00b7 seed ' + m.seed;
    b.appendChild(el('p', {id: 'verdict-detail'}, what));
    if (m.description) b.appendChild(el('p', {class: 'description'}, m.description));
    var files = el('p', {class: 'muted'}, 'scenario ' + (m.scenario || '?') + (m.script ? ' \u00b7 script ' + m.script : ' \u00b7 no script'));
    b.appendChild(files);
    if (failed) {
      var list = el('ul', {class: 'failures'});
      (r.events || []).forEach(function (e) {
        if (e.kind !== 'check' || e.ok) return;
        var li = el('li', {'data-fail': String(e.index), tabindex: 0});
        li.appendChild(el('a', {href: '#t=' + e.t}, seconds(e.t)));
        li.appendChild(document.createTextNode(' ' + e.text + (e.where ? ' (' + e.where + ')' : '')));
        li.addEventListener('click', function (ev) { ev.preventDefault(); setTime(e.t); });
        list.appendChild(li);
      });
      b.appendChild(list);
    }
  }
});
