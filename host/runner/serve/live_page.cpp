#include "live_page.h"

#include "text.h"

namespace fleet::serve {

// The page's parts, from host/runner/serve/page/ (written into the build by CMake).
extern const char kPageHtml[];
extern const char kPageStyle[];
extern const char kPageScript[];

std::string live_page(const std::string& scenario) {
    // One pass over the template, so that nothing put in is read again as a placeholder.
    const std::string page = kPageHtml;
    const std::string title = script::xml_escape(script::to_utf8(scenario));
    std::string out;
    size_t at = 0;
    for (size_t open = page.find("{{"); open != std::string::npos; open = page.find("{{", at)) {
        const size_t close = page.find("}}", open);
        if (close == std::string::npos) break;
        out.append(page, at, open - at);
        const std::string name = page.substr(open + 2, close - open - 2);
        if (name == "title") out += title;
        else if (name == "style") out += kPageStyle;
        else if (name == "script") out += kPageScript;
        else out.append(page, open, close + 2 - open);
        at = close + 2;
    }
    out.append(page, at, std::string::npos);
    return out;
}

}  // namespace fleet::serve
