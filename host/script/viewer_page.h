// The run viewer's page: the same HTML, style and script for the run report, which carries its
// run object inside itself, and for a live page, which is handed its run object as the run goes
// (the viewer's API is in host/script/viewer/core.js).
#ifndef FLEET_SCRIPT_VIEWER_PAGE_H
#define FLEET_SCRIPT_VIEWER_PAGE_H

#include <string>

namespace fleet::script {

struct ViewerPage {
    std::string title;
    std::string run_json;     // the run object (run_object.h); "" for a page that is sent it later
    bool live = false;        // a live page: may connect back to the host that served it
    std::string extra_head;   // placed at the end of <head>
    std::string extra_body;   // placed after the viewer's script
};

std::string viewer_page(const ViewerPage& page);

}  // namespace fleet::script

#endif  // FLEET_SCRIPT_VIEWER_PAGE_H
