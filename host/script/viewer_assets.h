// The run viewer's script and style (host/script/viewer/), built into the program by
// cmake/FleetEmbed.cmake.
#ifndef FLEET_SCRIPT_VIEWER_ASSETS_H
#define FLEET_SCRIPT_VIEWER_ASSETS_H

namespace fleet::script::viewer {

extern const char kScript[];   // every viewer/*.js, joined in one function scope
extern const char kStyle[];    // every viewer/*.css

}  // namespace fleet::script::viewer

#endif  // FLEET_SCRIPT_VIEWER_ASSETS_H
