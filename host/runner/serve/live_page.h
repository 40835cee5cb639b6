// The live page of `fleet serve` and the content policies of what the server hands out.
#ifndef FLEET_SERVE_LIVE_PAGE_H
#define FLEET_SERVE_LIVE_PAGE_H

#include <string>

namespace fleet::serve {

// The live page: nothing from elsewhere, its own script and style only, and the WebSocket back to
// where it came from.
constexpr const char* kLivePagePolicy =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:; "
    "connect-src 'self'; frame-ancestors 'none'";
// The run's record as a page of its own (the report's page of the run so far).
constexpr const char* kReportPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:; "
    "frame-ancestors 'none'";
// A file of the output folder: shown, never run.
constexpr const char* kFilePolicy = "sandbox; default-src 'none'; style-src 'unsafe-inline'; img-src data:";

// The page for a run of this scenario (the name shown in its title): the run viewer's page (the
// report's own code, viewer_page.h) in its live form, with the live panel above its parts.
std::string live_page(const std::string& scenario);

}  // namespace fleet::serve

#endif  // FLEET_SERVE_LIVE_PAGE_H
