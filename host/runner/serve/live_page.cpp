#include "live_page.h"

#include "text.h"
#include "viewer_page.h"

namespace fleet::serve {

// The page's parts, from host/runner/serve/page/ (written into the build by CMake).
extern const char kPageHtml[];
extern const char kPageStyle[];
extern const char kPageScript[];

std::string live_page(const std::string& scenario) {
    // The panel's template, with the scenario's name put in (one pass, so that nothing put in is
    // read again as a placeholder).
    const std::string html = kPageHtml;
    const std::string title = script::xml_escape(script::to_utf8(scenario));
    std::string panel;
    size_t at = 0;
    for (size_t open = html.find("{{"); open != std::string::npos; open = html.find("{{", at)) {
        const size_t close = html.find("}}", open);
        if (close == std::string::npos) break;
        panel.append(html, at, open - at);
        if (html.compare(open, close + 2 - open, "{{title}}") == 0) panel += title;
        else panel.append(html, open, close + 2 - open);
        at = close + 2;
    }
    panel.append(html, at, std::string::npos);
    // The run viewer's own page, live: it leaves the keyboard to the panel, which sends keys to
    // the focus vessel, and is handed the run object over the WebSocket.
    script::ViewerPage page;
    page.title = "Live: " + scenario;
    page.live = true;
    page.extra_head = std::string("<style>\n") + kPageStyle +
                      "</style>\n<script>window.FleetViewerOptions = {live: true, keys: false};</script>\n";
    page.extra_body = panel + "<script>\n" + kPageScript + "</script>\n";
    return script::viewer_page(page);
}

}  // namespace fleet::serve
