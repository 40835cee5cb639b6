// What a viewer of `fleet serve` may ask for, read from its WebSocket messages (JSON objects
// with a "type"). A message that is not one of these, or that carries a value out of range,
// is refused with the reason; the run never sees it.
#ifndef FLEET_SERVE_COMMANDS_H
#define FLEET_SERVE_COMMANDS_H

#include <string>
#include <vector>

#include "fleet/model.h"

namespace fleet::serve {

struct Command {
    enum class Kind {
        kKey,       // key (OAPI_KEY code), down, modifiers held with it
        kPause,     // on
        kTimeAccel, // value
        kFocus,     // text: the vessel's name
        kAnswer,    // text: the input box's answer
        kCancel,    // closes the input box unanswered
        kCamera,    // mode: 0 cockpit, 1 external
        kSave,      // text: a file name in the output folder, or empty for the next free one
        kScript,    // text: a script of the page's list
        kControl,   // the viewer takes control
    };
    Kind kind = Kind::kKey;
    DWORD key = 0;
    bool down = false;
    std::vector<DWORD> modifiers;
    bool on = false;
    double value = 0;
    int mode = 0;
    std::string text;
};

// The time accelerations a viewer may set, as the simulator allows them.
constexpr double kMinTimeAccel = 0.1;
constexpr double kMaxTimeAccel = 100000;
// The longest text a viewer may send (an input box's answer, a vessel, file or script name).
constexpr size_t kMaxText = 255;

// Reads one message. False with the reason in *why.
bool parse_command(const std::string& message, Command* out, std::string* why);

// The OAPI_KEY code of a key's name as scripts know it ("N", "LSHIFT", "F3"), or 0.
DWORD key_code(const std::string& name);

}  // namespace fleet::serve

#endif  // FLEET_SERVE_COMMANDS_H
