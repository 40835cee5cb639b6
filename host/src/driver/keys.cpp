// The driver API: the focus, keys held and released, key events sent and queued.
#include "fleet/driver.h"

#include <array>
#include <vector>

#include "world/navmodes.h"
#include "world/vessels.h"
#include "world/world.h"

namespace fleet {

using namespace detail;

// Keeps a table of 256 key states in the world, where bit 0x80 marks a held key, and builds from
// it the state that goes with a single key event. An event is either handed to the focus vessel at
// once or queued as a press and a release; neither way changes the held keys.
bool set_focus(OBJHANDLE h) {
    return SetFocus(AsVessel(h));
}

OBJHANDLE focus() { return HandleOf(W().focus); }

void hold_key(DWORD key) {
    if (key < 256) W().keys[key] = static_cast<char>(0x80);
}
void release_key(DWORD key) {
    if (key < 256) W().keys[key] = 0;
}
void release_all_keys() { W().keys.fill(0); }
bool key_held(DWORD key) { return key < 256 && (W().keys[key] & 0x80); }
const char* last_direct_keystate() { return W().direct_keys.data(); }

namespace {
// Works on a copy of the held keys, so the modifiers count for this one event. The key itself is
// written last and so wins over a modifier with the same code.
std::array<char, 256> EventState(DWORD key, const std::vector<DWORD>& modifiers, bool down) {
    std::array<char, 256> s = W().keys;
    for (DWORD m : modifiers)
        if (m < 256) s[m] = static_cast<char>(0x80);
    if (key < 256) s[key] = down ? static_cast<char>(0x80) : 0;
    return s;
}
}  // namespace

int send_key(DWORD key, const std::vector<DWORD>& modifiers, bool down) {
    VESSEL2* f = V2(W().focus);
    if (!f) return 0;
    std::array<char, 256> s = EventState(key, modifiers, down);
    const int taken = f->clbkConsumeBufferedKey(key, down, s.data());
    if (!taken && down) HostBufferedKey(W().focus, key, s.data());   // the host's own bindings
    return taken;
}

void queue_key(DWORD key, const std::vector<DWORD>& modifiers) {
    // Both states are taken now, so keys held or released later do not alter the queued pair.
    W().key_queue.push_back({key, true, EventState(key, modifiers, true)});
    W().key_queue.push_back({key, false, EventState(key, modifiers, false)});
}

}  // namespace fleet
