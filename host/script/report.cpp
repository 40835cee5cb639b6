/*
 * Keeps the HUD pictures of a run and wraps the whole run into an HTML page. sample() draws the
 * HUD when one is due and stores a shot holding an index into the picture list; past the limit,
 * thin() cuts both lists down together. report_html() hands the text from run_json() to the viewer
 * page.
 */
#include "report.h"

#include <algorithm>

#include "fleet/driver.h"
#include "hud_picture.h"
#include "run_object.h"
#include "viewer_page.h"

namespace fleet::script {

// ----- HUD record ----------------------------------------------------------------------------

void HudRecord::thin() {
    // Every other picture taken for the interval goes; if the events alone are too many, every
    // other one of theirs too.
    const bool events_too = std::count_if(shots_.begin(), shots_.end(), [](const Shot& s) { return s.at_event; }) >
                            static_cast<long>(kMaxShots / 2);
    // Of 601 shots with 200 at events, those 200 stay and 201 of the other 401 do.
    std::vector<Shot> kept;
    bool drop_interval = false, drop_event = false;
    for (size_t i = 0; i < shots_.size(); ++i) {
        const Shot& s = shots_[i];
        // Each kind has its own toggle, so the first shot of each kind stays and the second goes.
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
    // Order is kept, so the last picture is still the last shot's, as sample() expects when it
    // compares with back().
    pictures_.swap(used);
}

void HudRecord::sample(double simt, bool at_event) {
    if (!at_event && simt - last_ < interval) return;
    // Set even when the picture turns out unchanged, so the next interval counts from here.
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

std::string inline_svg(const std::string& svg) {
    if (svg.rfind("<?xml", 0) == 0) {
        const size_t end = svg.find("?>");
        // A declaration that never ends, or with nothing after it, gives an empty string.
        const size_t body = end == std::string::npos ? end : svg.find_first_not_of("\r\n", end + 2);
        return body == std::string::npos ? std::string() : svg.substr(body);
    }
    return svg;
}

std::string report_html(const ReportInput& in) {
    ViewerPage page;
    page.title = "Run report: " + in.title;
    page.run_json = run_json(in);
    return viewer_page(page);
}

}  // namespace fleet::script
