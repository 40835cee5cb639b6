// A thing that happened in a run, as the timeline marks it and the report lists it.
#ifndef FLEET_SCRIPT_RUN_EVENT_H
#define FLEET_SCRIPT_RUN_EVENT_H

#include <string>

namespace fleet::script {

// The host's events (kind "created", "attached", "message", ... as the live log names them),
// the keys a script pressed ("key"), the checks it made ("check", with `ok`) and what it printed
// ("say"). A check says where in the script it was made ("Script/servicing.lua:42").
struct RunEvent {
    double t = 0;
    std::string kind;
    std::string text;
    bool ok = true;
    std::string where;
    // The wall-clock seconds since the script started at which it was noted (for the time of a
    // check's JUnit test case).
    double wall = 0;
};

// The host's event kinds by name, as the runner's live log writes them.
const char* event_kind_name(int kind);

}  // namespace fleet::script

#endif  // FLEET_SCRIPT_RUN_EVENT_H
