// The live page of `fleet serve` and the content policies of what the server hands out.
#ifndef FLEET_SERVE_LIVE_PAGE_H
#define FLEET_SERVE_LIVE_PAGE_H

#include <string>

namespace fleet::serve {

// The live page: nothing from elsewhere, its own script and style only, the WebSocket back to
// where it came from and the run's record in a frame of the same place.
constexpr const char* kLivePagePolicy =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:; "
    "connect-src 'self'; frame-src 'self'; frame-ancestors 'none'";
// The run's record (the report's page): as the report file itself allows, shown only in the live page.
constexpr const char* kReportPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:; "
    "frame-ancestors 'self'";
// A file of the output folder: shown, never run.
constexpr const char* kFilePolicy = "sandbox; default-src 'none'; style-src 'unsafe-inline'; img-src data:";

// The page for a run of this scenario (the name shown in its title).
std::string live_page(const std::string& scenario);

}  // namespace fleet::serve

#endif  // FLEET_SERVE_LIVE_PAGE_H
