// The host's event kinds by name.
#include "run_event.h"

namespace fleet::script {

// The kind is the index into the list; anything outside 0 to 9 gives "event". The strings are
// static, never to be freed.
const char* event_kind_name(int kind) {
    static const char* const kKind[] = {"created",      "deleted",   "attached", "released",  "message",
                                        "message gone", "input box", "answered", "cancelled", "log"};
    return kind >= 0 && kind < static_cast<int>(sizeof kKind / sizeof kKind[0]) ? kKind[kind] : "event";
}

}  // namespace fleet::script
