(function () {
  'use strict';
  // The live panel of `fleet serve`, on the run viewer's page: one WebSocket to the run. The
  // server streams the run's state about 30 times a second and the run object every 2 s; the
  // panel sends keys and commands while it has control. It goes above the viewer's parts.
  var panel = document.getElementById('live-panel');
  document.body.insertBefore(panel, document.body.firstChild);
  var token = new URLSearchParams(location.search).get('token') || '';
  var query = token ? '?token=' + encodeURIComponent(token) : '';
  function el(id) { return document.getElementById(id); }
  var ws = null, me = 0, control = 0, held = {}, lastHud = null, lastVessels = '', boxTitle = null;

  // KeyboardEvent.code -> the simulator's key name.
  var KEYS = {
    Escape: 'ESCAPE', Minus: 'MINUS', Equal: 'EQUALS', Backspace: 'BACK', Tab: 'TAB',
    BracketLeft: 'LBRACKET', BracketRight: 'RBRACKET', Enter: 'RETURN', ControlLeft: 'LCONTROL',
    Semicolon: 'SEMICOLON', Quote: 'APOSTROPHE', Backquote: 'GRAVE', ShiftLeft: 'LSHIFT',
    Backslash: 'BACKSLASH', Comma: 'COMMA', Period: 'PERIOD', Slash: 'SLASH', ShiftRight: 'RSHIFT',
    NumpadMultiply: 'MULTIPLY', AltLeft: 'LALT', Space: 'SPACE', CapsLock: 'CAPITAL',
    NumLock: 'NUMLOCK', ScrollLock: 'SCROLL', NumpadSubtract: 'SUBTRACT', NumpadAdd: 'ADD',
    NumpadDecimal: 'DECIMAL', IntlBackslash: 'OEM_102', NumpadEnter: 'NUMPADENTER',
    ControlRight: 'RCONTROL', NumpadDivide: 'DIVIDE', PrintScreen: 'SYSRQ', AltRight: 'RALT',
    Pause: 'PAUSE', Home: 'HOME', ArrowUp: 'UP', PageUp: 'PRIOR', ArrowLeft: 'LEFT',
    ArrowRight: 'RIGHT', End: 'END', ArrowDown: 'DOWN', PageDown: 'NEXT', Insert: 'INSERT',
    Delete: 'DELETE'
  };
  var i;
  for (i = 0; i < 26; ++i) KEYS['Key' + String.fromCharCode(65 + i)] = String.fromCharCode(65 + i);
  for (i = 0; i < 10; ++i) { KEYS['Digit' + i] = String(i); KEYS['Numpad' + i] = 'NUMPAD' + i; }
  for (i = 1; i <= 12; ++i) KEYS['F' + i] = 'F' + i;

  function send(o) { if (ws && ws.readyState === 1) ws.send(JSON.stringify(o)); }
  function inControl() { return me !== 0 && control === me; }
  function say(text) { el('notice').textContent = text; }

  function connect() {
    ws = new WebSocket((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/live' + query);
    ws.onmessage = function (ev) {
      var m;
      try { m = JSON.parse(ev.data); } catch (e) { return; }
      if (m.type === 'hello') hello(m);
      else if (m.type === 'control') { control = m.viewer; showControl(); }
      else if (m.type === 'notice') say(m.text);
      else if (m.type === 'state') render(m);
      else if (m.type === 'record') record(m.run);
    };
    ws.onopen = function () { panel.dataset.connected = '1'; };
    ws.onclose = function () {
      panel.dataset.connected = '0';
      el('run-state').textContent = 'disconnected';
      me = 0; held = {};
      showControl();
      setTimeout(connect, 1000);
    };
  }

  function hello(m) {
    me = m.viewer;
    panel.dataset.viewer = String(me);
    var list = el('scripts');
    list.innerHTML = '';
    m.scripts.forEach(function (name) {
      var o = document.createElement('option');
      o.textContent = name;
      list.appendChild(o);
    });
    showControl();
  }

  function showControl() {
    panel.dataset.control = inControl() ? '1' : '0';
    el('control-state').textContent = !me ? 'not connected' : inControl() ? 'you have control'
      : control ? 'viewer ' + control + ' has control' : 'nobody has control';
    el('take').disabled = !me || inControl();
    if (!inControl()) held = {};
  }

  function cell(row, text, cls) {
    var td = document.createElement('td');
    td.textContent = text;
    if (cls) td.className = cls;
    row.appendChild(td);
    return td;
  }

  function render(s) {
    var b = panel.dataset;
    b.t = String(s.t);
    b.frame = String(s.frame);
    b.paused = s.paused ? '1' : '0';
    b.focus = s.focus;
    el('clock').textContent = 't = ' + s.t.toFixed(2) + ' s';
    el('run-state').textContent = s.paused ? 'paused' : 'running';
    el('pause').textContent = s.paused ? 'Resume' : 'Pause';
    var tacc = el('tacc'), shown = String(s.tacc);
    if (!Array.prototype.some.call(tacc.options, function (o) { return o.value === shown; })) {
      var o = document.createElement('option');
      o.textContent = shown;
      tacc.appendChild(o);
    }
    if (document.activeElement !== tacc) tacc.value = shown;
    var names = s.vessels.map(function (v) { return v.name; }).join('\n');
    var focus = el('focus');
    if (names !== lastVessels) {
      lastVessels = names;
      focus.innerHTML = '';
      s.vessels.forEach(function (v) {
        var o = document.createElement('option');
        o.value = v.name;
        o.textContent = v.name + ' (' + v['class'] + ')';
        focus.appendChild(o);
      });
    }
    if (document.activeElement !== focus) focus.value = s.focus;
    if (document.activeElement !== el('camera')) el('camera').value = String(s.camera);
    if (s.hud !== lastHud) {
      lastHud = s.hud;
      el('live-hud').innerHTML = s.hud.replace(/^<\?xml[^>]*>\s*/, '');
      fitHud();
    }
    el('hud-title').textContent = s.focus ? 'HUD of ' + s.focus : 'no focus vessel';
    var box = el('box');
    if (s.box) {
      if (boxTitle !== s.box.title || box.hidden) {
        boxTitle = s.box.title;
        el('box-title').textContent = s.box.title;
        el('box-text').value = s.box.preset;
        el('box-text').size = Math.max(10, Math.min(60, s.box.vislen));
        box.hidden = false;
        if (inControl()) el('box-text').focus();
      }
    } else if (!box.hidden) {
      box.hidden = true;
      boxTitle = null;
      if (document.activeElement === el('box-text')) el('live-hud').focus();
    }
    var lanes = el('lanes');
    lanes.innerHTML = '';
    s.lanes.forEach(function (l) {
      var r = lanes.insertRow();
      r.dataset.lane = l.name;
      r.dataset.value = String(l.value);
      cell(r, l.name);
      cell(r, l.meaning || (l.status ? String(l.value) : l.value.toFixed(3)), 'v');
    });
    var events = el('live-events');
    events.innerHTML = '';
    s.events.slice().reverse().forEach(function (e) {
      var r = events.insertRow();
      r.dataset.kind = e.kind;
      cell(r, e.t.toFixed(2) + ' s', 'v');
      cell(r, e.kind, 'kind');
      cell(r, (e.kind === 'check' ? (e.ok ? 'ok ' : 'FAIL ') : '') + e.text);
    });
    el('script-state').textContent = s.script ? 'script ' + s.script.name + ': ' + s.script.status +
      (s.script.error ? ' (' + s.script.error + ')' : '') : 'no script';
    el('viewers').textContent = s.viewers + (s.viewers === 1 ? ' viewer' : ' viewers');
    if (control !== s.control) { control = s.control; showControl(); }
  }

  // The HUD's text takes a corner of a dark screen; zoomed to it, it can be read. The screen's
  // whole view comes back when the box is unticked.
  var HUD_PAD = 24, HUD_MIN_WIDTH = 480;
  function fitHud() {
    var svg = el('live-hud').querySelector('svg');
    if (!svg) return;
    if (!svg.dataset.screen) svg.dataset.screen = svg.getAttribute('viewBox') || '';
    var texts = svg.querySelectorAll('text');
    if (!el('hud-fit').checked || !texts.length) {
      if (svg.dataset.screen) svg.setAttribute('viewBox', svg.dataset.screen);
      return;
    }
    var x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    Array.prototype.forEach.call(texts, function (t) {
      var b = t.getBBox();
      x0 = Math.min(x0, b.x); y0 = Math.min(y0, b.y);
      x1 = Math.max(x1, b.x + b.width); y1 = Math.max(y1, b.y + b.height);
    });
    // The text's box with a margin, widened to the screen's shape.
    var screen = svg.dataset.screen.split(/\s+/).map(Number), shape = screen[2] / screen[3];
    var w = Math.max(x1 - x0 + 2 * HUD_PAD, (y1 - y0 + 2 * HUD_PAD) * shape, HUD_MIN_WIDTH);
    svg.setAttribute('viewBox', [x0 - HUD_PAD, y0 - HUD_PAD, w, w / shape].join(' '));
  }
  el('hud-fit').addEventListener('change', function () { fitHud(); this.blur(); });

  // ----- keys -----
  function typing(target) {
    return target && (target.tagName === 'INPUT' || target.tagName === 'SELECT' || target.tagName === 'TEXTAREA');
  }
  function mods(e) {
    var m = [];
    if (e.shiftKey) m.push('shift');
    if (e.ctrlKey) m.push('ctrl');
    if (e.altKey) m.push('alt');
    return m;
  }
  document.addEventListener('keydown', function (e) {
    var name = KEYS[e.code];
    if (!name || typing(e.target) || !inControl()) return;
    e.preventDefault();
    if (e.repeat || held[name]) return;
    held[name] = true;
    send({type: 'key', key: name, down: true, mods: mods(e)});
  });
  document.addEventListener('keyup', function (e) {
    var name = KEYS[e.code];
    if (!name || !held[name]) return;
    e.preventDefault();
    delete held[name];
    send({type: 'key', key: name, down: false, mods: mods(e)});
  });
  // Keys held when the page loses the keyboard would never be let go.
  function releaseAll() {
    Object.keys(held).forEach(function (name) { send({type: 'key', key: name, down: false}); });
    held = {};
  }
  window.addEventListener('blur', releaseAll);

  // ----- controls -----
  el('pause').addEventListener('click', function () { send({type: 'pause', on: panel.dataset.paused !== '1'}); });
  el('tacc').addEventListener('change', function () { send({type: 'tacc', value: parseFloat(this.value)}); this.blur(); });
  el('focus').addEventListener('change', function () { send({type: 'focus', vessel: this.value}); this.blur(); });
  el('camera').addEventListener('change', function () { send({type: 'camera', mode: parseInt(this.value, 10)}); this.blur(); });
  el('save').addEventListener('click', function () { send({type: 'save', name: el('save-name').value}); });
  el('run-script').addEventListener('click', function () {
    if (el('scripts').value) send({type: 'script', name: el('scripts').value});
  });
  el('take').addEventListener('click', function () { send({type: 'control'}); });
  el('box').addEventListener('submit', function (e) {
    e.preventDefault();
    send({type: 'answer', text: el('box-text').value});
    el('live-hud').focus();
  });
  el('box-cancel').addEventListener('click', function () { send({type: 'cancel'}); el('live-hud').focus(); });

  // ----- the record: the run viewer's own parts below the panel, handed the run object whenever
  // the server rebuilds it (every 2 s while a page watches) -----
  function record(run) {
    if (el('follow').checked && window.FleetViewer) window.FleetViewer.update(run);
  }

  el('live-hud').focus();
  connect();
})();
