/*
 * Builds the viewer's whole HTML document as one string, in document order: head with policy,
 * title and style, then the empty sections, the run's JSON, the script and the caller's extra
 * body. The style and script come from the embedded assets; the rest that varies comes from the
 * ViewerPage passed in. No state is kept between calls.
 */
#include "viewer_page.h"

#include "text.h"
#include "viewer_assets.h"

namespace fleet::script {

std::string viewer_page(const ViewerPage& p) {
    // Nothing is fetched: the page's style and script are inline, its pictures are inline SVG;
    // a live page may talk back to its own host.
    std::string csp = "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:";
    // Without this, default-src 'none' would also refuse the page's connections, so a report page
    // cannot open any.
    if (p.live) csp += "; connect-src 'self' ws: wss:";
    const std::string title = xml_escape(to_utf8(p.title));
    std::string o;
    o += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    o += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    o += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + csp + "\">\n";
    o += "<title>" + title + "</title>\n<style>\n";
    o += viewer::kStyle;
    o += "</style>\n" + p.extra_head + "</head>\n<body>\n<main>\n";
    o += "<noscript><p>This page draws the run with its script: allow scripts to see it.</p></noscript>\n";
    o += "<section data-part=\"banner\" class=\"banner\"><h1>" + title + "</h1></section>\n";
    o += "<section data-part=\"timebar\"></section>\n";
    o += "<div class=\"views\"><section data-part=\"scene\"></section><section data-part=\"hud\"></section></div>\n";
    o += "<section data-part=\"state-table\"></section>\n";
    o += "<section data-part=\"plot\"></section>\n";
    o += "<section data-part=\"timeline\"></section>\n";
    o += "<section data-part=\"events\"></section>\n";
    // A script element of type application/json is not executed, and it stands before the viewer's
    // script so that the data is already in the document when that script runs.
    o += "</main>\n<script type=\"application/json\" id=\"run-data\">";
    o += p.run_json;
    o += "</script>\n<script>\n";
    o += viewer::kScript;
    o += "</script>\n" + p.extra_body + "</body>\n</html>\n";
    return o;
}

}  // namespace fleet::script
