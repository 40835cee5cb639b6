#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "fleet/driver.h"
#include "hud_picture.h"
#include "text.h"

namespace fleet::script {

// ----- HUD record ----------------------------------------------------------------------------

void HudRecord::thin() {
    // Every other picture taken for the interval goes; if the events alone are too many, every
    // other one of theirs too.
    const bool events_too = std::count_if(shots_.begin(), shots_.end(), [](const Shot& s) { return s.at_event; }) >
                            static_cast<long>(kMaxShots / 2);
    std::vector<Shot> kept;
    bool drop_interval = false, drop_event = false;
    for (size_t i = 0; i < shots_.size(); ++i) {
        const Shot& s = shots_[i];
        bool& drop = s.at_event ? drop_event : drop_interval;
        if ((!s.at_event || events_too) && i + 1 < shots_.size()) {   // the latest always stays
            drop = !drop;
            if (!drop) continue;
        }
        kept.push_back(s);
    }
    shots_.swap(kept);
    interval *= 2;
    // Pictures no shot shows any more are let go.
    std::vector<size_t> renumber(pictures_.size(), static_cast<size_t>(-1));
    std::vector<std::string> used;
    for (Shot& s : shots_) {
        if (renumber[s.picture] == static_cast<size_t>(-1)) {
            renumber[s.picture] = used.size();
            used.push_back(std::move(pictures_[s.picture]));
        }
        s.picture = renumber[s.picture];
    }
    pictures_.swap(used);
}

void HudRecord::sample(double simt, bool at_event) {
    if (!at_event && simt - last_ < interval) return;
    last_ = simt;
    std::string focus = "no focus vessel";
    if (Vessel* v = fleet::vessel(fleet::focus())) focus = v->name + " (" + v->classname + ")";
    std::string svg = hud_svg(hud_scene_now(W_, H_, "HUD of " + focus));
    if (pictures_.empty() || pictures_.back() != svg) pictures_.push_back(std::move(svg));
    const size_t picture = pictures_.size() - 1;
    if (!shots_.empty() && shots_.back().picture == picture) return;   // nothing changed
    shots_.push_back(Shot{simt, picture, at_event, focus});
    if (shots_.size() > kMaxShots) thin();
}

// ----- report --------------------------------------------------------------------------------

namespace {

std::string h(const std::string& s) { return xml_escape(to_utf8(s)); }
std::string j(const std::string& s) { return json_string(to_utf8(s)); }

std::string fixed(double v, int decimals) {
    if (!std::isfinite(v)) return "null";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// An SVG file's text as an element of the page: without its XML declaration.
std::string inline_svg(const std::string& svg) {
    if (svg.rfind("<?xml", 0) == 0) {
        const size_t end = svg.find("?>");
        const size_t body = end == std::string::npos ? end : svg.find_first_not_of("\r\n", end + 2);
        return body == std::string::npos ? std::string() : svg.substr(body);
    }
    return svg;
}

const char* const kStyle = R"(
body { font-family: "DejaVu Sans", Arial, sans-serif; margin: 0; color: #1d232a; background: #eef0f3; }
header { background: #1f2933; color: #f5f7fa; padding: 14px 24px; }
header h1 { margin: 0; font-size: 20px; }
header p { margin: 4px 0 0; color: #c3cad3; font-size: 13px; }
main { padding: 12px 24px 40px; }
section { background: #fff; border: 1px solid #d7dbe0; border-radius: 6px; margin: 12px 0; padding: 12px 16px; }
h2 { font-size: 16px; margin: 0 0 8px; }
table { border-collapse: collapse; font-size: 13px; }
td, th { padding: 3px 10px 3px 0; text-align: left; vertical-align: top; }
th { color: #52606d; font-weight: normal; }
.ok { color: #1e7b34; font-weight: bold; }
.fail { color: #c62828; font-weight: bold; }
#player { position: sticky; top: 0; z-index: 2; }
#controls { display: flex; align-items: center; gap: 12px; font-size: 14px; }
#slider { flex: 1; }
#slider-time { min-width: 90px; font-weight: bold; font-variant-numeric: tabular-nums; }
#views { display: flex; flex-wrap: wrap; gap: 12px; margin-top: 10px; }
#scene { flex: 1 1 560px; min-width: 0; }
#scene svg, #timeline svg { width: 100%; height: auto; display: block; }
#hud-box { flex: 1 1 480px; min-width: 0; }
#hud svg { width: 100%; height: auto; display: block; }
#hud-time { font-size: 12px; color: #52606d; }
#events { max-height: 420px; overflow-y: auto; }
#events tr[data-t] { cursor: pointer; }
#events tr[data-t]:hover { background: #eef4ff; }
.kind { color: #52606d; white-space: nowrap; }
)";

const char* const kScript = R"(
(function () {
  'use strict';
  var D = JSON.parse(document.getElementById('run-data').textContent);
  var SVGNS = 'http://www.w3.org/2000/svg';
  var slider = document.getElementById('slider');
  var label = document.getElementById('slider-time');
  var hud = document.getElementById('hud');
  var hudTime = document.getElementById('hud-time');
  var scene = document.querySelector('#scene svg');
  var views = scene ? scene.querySelectorAll('g.view') : [];
  var timeline = document.querySelector('#timeline svg');
  var cursor = null;
  if (timeline) {
    cursor = document.createElementNS(SVGNS, 'line');
    cursor.setAttribute('id', 'cursor');
    cursor.setAttribute('y1', '0');
    cursor.setAttribute('y2', String(D.timeline.height));
    cursor.setAttribute('stroke', '#e53935');
    cursor.setAttribute('stroke-width', '1.5');
    timeline.appendChild(cursor);
  }
  // The last entry at or before t (by key), or -1.
  function atOrBefore(list, t, key) {
    var lo = 0, hi = list.length - 1, best = -1;
    while (lo <= hi) {
      var m = (lo + hi) >> 1;
      if (key(list[m]) <= t + 1e-9) { best = m; lo = m + 1; } else { hi = m - 1; }
    }
    return best;
  }
  var shown = -2;
  function update() {
    var t = parseFloat(slider.value);
    label.textContent = t.toFixed(2) + ' s';
    var i = atOrBefore(D.scene, t, function (s) { return s[0]; });
    if (i < 0 && D.scene.length) i = 0;
    var sample = i >= 0 ? D.scene[i] : null;
    for (var k = 0; k < views.length; ++k) {
      var view = views[k], pos = {};
      if (sample) sample[1].forEach(function (e) { pos[e[0]] = [e[1 + 2 * k], e[2 + 2 * k]]; });
      view.querySelectorAll('g.vessel').forEach(function (g) {
        var p = pos[g.getAttribute('data-v')];
        if (p) {
          g.setAttribute('transform', 'translate(' + p[0] + ' ' + p[1] + ')');
          g.removeAttribute('display');
        } else {
          g.setAttribute('display', 'none');
        }
      });
      var links = view.querySelector('g.links');
      if (!links) continue;
      while (links.firstChild) links.removeChild(links.firstChild);
      if (sample) sample[1].forEach(function (e) {
        var q = pos[e[5]];
        if (e[5] < 0 || !q) return;
        var l = document.createElementNS(SVGNS, 'line');
        l.setAttribute('class', 'link');
        l.setAttribute('x1', q[0]); l.setAttribute('y1', q[1]);
        l.setAttribute('x2', e[1 + 2 * k]); l.setAttribute('y2', e[2 + 2 * k]);
        l.setAttribute('stroke', '#333'); l.setAttribute('stroke-width', '1.2');
        l.setAttribute('stroke-dasharray', '4 2');
        links.appendChild(l);
      });
    }
    var hIndex = atOrBefore(D.hud, t, function (s) { return s[0]; });
    if (hIndex < 0 && D.hud.length) hIndex = 0;
    var picture = hIndex >= 0 ? D.hud[hIndex][1] : -1;
    if (picture !== shown) {
      hud.innerHTML = picture >= 0 ? D.huds[picture] : '<p>no HUD was recorded</p>';
      hud.setAttribute('data-picture', String(picture));
      shown = picture;
    }
    hudTime.textContent = hIndex >= 0 ? D.hud[hIndex][2] + ', recorded at t = ' + D.hud[hIndex][0].toFixed(2) + ' s' : '';
    if (cursor) {
      var tl = D.timeline, x = tl.x0 + (t - tl.t0) / (tl.t1 - tl.t0) * (tl.x1 - tl.x0);
      cursor.setAttribute('x1', x);
      cursor.setAttribute('x2', x);
    }
  }
  slider.addEventListener('input', update);
  document.querySelectorAll('tr[data-t]').forEach(function (row) {
    row.addEventListener('click', function () {
      slider.value = row.getAttribute('data-t');
      update();
    });
  });
  update();
})();
)";

}  // namespace

std::string report_html(const ReportInput& in) {
    size_t checks = 0, failed = 0;
    for (const RunEvent& e : in.events)
        if (e.kind == "check") {
            ++checks;
            if (!e.ok) ++failed;
        }
    std::string title = in.scenario;
    const size_t slash = title.find_last_of("/\\");
    if (slash != std::string::npos) title = title.substr(slash + 1);

    // The data the page's script moves the scene, the HUD and the cursor with.
    std::ostringstream data;
    double t0 = 0, t1 = in.simtime;
    data << "{\"timeline\":{\"x0\":" << fixed(in.timeline_layout.plot_x0, 1) << ",\"x1\":"
         << fixed(in.timeline_layout.plot_x1, 1) << ",\"t0\":" << fixed(in.timeline_layout.t0, 4)
         << ",\"t1\":" << fixed(in.timeline_layout.t1, 4) << ",\"height\":" << in.timeline_layout.height << "}";
    std::string scene_picture;
    data << ",\"scene\":[";
    if (in.scene && !in.scene->samples().empty()) {
        SceneLayout layout;
        scene_picture = scene_svg(*in.scene, "Scene of " + title, -1, &layout);
        const auto& samples = in.scene->samples();
        t0 = std::min(t0, samples.front().t);
        t1 = std::max(t1, samples.back().t);
        const size_t stride = samples.size() / 1500 + 1;
        for (size_t i = 0; i < samples.size(); i += stride) {
            if (i) data << ',';
            data << '[' << fixed(samples[i].t, 4) << ",[";
            bool first = true;
            for (const auto& e : samples[i].entries) {
                double tx, ty, sx, sy;
                layout.pixel(0, e.x, e.y, e.z, tx, ty);
                layout.pixel(1, e.x, e.y, e.z, sx, sy);
                data << (first ? "" : ",") << '[' << e.vessel << ',' << fixed(tx, 1) << ',' << fixed(ty, 1) << ','
                     << fixed(sx, 1) << ',' << fixed(sy, 1) << ',' << e.parent << ']';
                first = false;
            }
            data << "]]";
        }
    }
    data << "],\"hud\":[";
    if (in.huds)
        for (size_t i = 0; i < in.huds->shots().size(); ++i)
            data << (i ? "," : "") << '[' << fixed(in.huds->shots()[i].t, 4) << ',' << in.huds->shots()[i].picture
                 << ',' << j(in.huds->shots()[i].focus) << ']';
    data << "],\"huds\":[";
    if (in.huds)
        for (size_t i = 0; i < in.huds->pictures().size(); ++i)
            data << (i ? "," : "") << j(inline_svg(in.huds->pictures()[i]));
    data << "]}";

    std::ostringstream o;
    o << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
         "script-src 'unsafe-inline'; img-src data:\">\n"
      << "<title>" << h("Run report: " + title) << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n";
    o << "<header><h1>" << h("Run report: " + title) << "</h1><p>" << h(in.scenario)
      << (in.script.empty() ? std::string() : " \xC2\xB7 script " + h(in.script)) << "</p></header>\n<main>\n";

    // What was flown.
    o << "<section id=\"summary\"><h2>What was flown</h2><table>\n"
      << "<tr><th>scenario</th><td>" << h(in.scenario) << "</td></tr>\n"
      << (in.root.empty() ? std::string() : "<tr><th>host root</th><td>" + h(in.root) + "</td></tr>\n")
      << "<tr><th>script</th><td>" << (in.script.empty() ? "none" : h(in.script)) << "</td></tr>\n"
      << "<tr><th>frames</th><td id=\"frames\">" << in.frames << "</td></tr>\n"
      << "<tr><th>simulated time</th><td id=\"simtime\">" << fixed(in.simtime, 2) << " s</td></tr>\n"
      << "<tr><th>random seed</th><td id=\"seed\">" << in.seed << "</td></tr>\n"
      << "<tr><th>exit code</th><td id=\"exit-code\" data-code=\"" << in.exit_code << "\">" << in.exit_code
      << (in.outcome.empty() ? std::string() : " (" + h(in.outcome) + ")") << "</td></tr>\n"
      << "<tr><th>checks</th><td id=\"check-count\">" << checks << " made, "
      << (failed ? "<span class=\"fail\">" : "<span class=\"ok\">") << failed << " failed</span></td></tr>\n"
      << "</table>\n";
    o << "<details" << (failed ? " open" : "") << "><summary>each check and its result</summary>"
      << "<table id=\"checks\">\n";
    for (const RunEvent& e : in.events) {
        if (e.kind != "check") continue;
        o << "<tr class=\"check\" data-ok=\"" << (e.ok ? 1 : 0) << "\" data-t=\"" << fixed(e.t, 4) << "\"><td>"
          << fixed(e.t, 2) << " s</td><td class=\"" << (e.ok ? "ok\">ok" : "fail\">FAIL") << "</td><td class=\"text\">"
          << h(e.text) << "</td></tr>\n";
    }
    o << "</table></details></section>\n";

    // The scene and the HUD at the slider's time.
    o << "<section id=\"player\"><div id=\"controls\"><label for=\"slider\">time</label>"
      << "<input type=\"range\" id=\"slider\" min=\"" << fixed(t0, 4) << "\" max=\"" << fixed(t1, 4)
      << "\" step=\"any\" value=\"" << fixed(t0, 4) << "\"><span id=\"slider-time\"></span></div>\n"
      << "<div id=\"views\"><div id=\"scene\">" << (scene_picture.empty() ? "<p>no scene recorded</p>" : inline_svg(scene_picture))
      << "</div>\n<div id=\"hud-box\"><h2>HUD of the focus vessel</h2><div id=\"hud\"></div>"
      << "<div id=\"hud-time\"></div></div></div></section>\n";

    o << "<section id=\"timeline\"><h2>Timeline</h2>" << inline_svg(in.timeline) << "</section>\n";

    o << "<section><h2>Event log</h2><div id=\"events\"><table>\n<tr><th>time</th><th>what</th><th></th></tr>\n";
    for (const RunEvent& e : in.events) {
        o << "<tr data-t=\"" << fixed(e.t, 4) << "\" data-kind=\"" << h(e.kind) << "\"><td>" << fixed(e.t, 2)
          << " s</td><td class=\"kind\">" << h(e.kind) << "</td><td>";
        if (e.kind == "check") o << "<span class=\"" << (e.ok ? "ok\">ok" : "fail\">FAIL") << "</span> ";
        o << h(e.text) << "</td></tr>\n";
    }
    o << "</table></div></section>\n</main>\n";
    o << "<script type=\"application/json\" id=\"run-data\">" << data.str() << "</script>\n";
    o << "<script>" << kScript << "</script>\n</body>\n</html>\n";
    return o.str();
}

}  // namespace fleet::script
