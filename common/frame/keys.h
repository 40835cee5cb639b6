// The buffered-key filter every vessel class runs first, and a table-driven key dispatch.
#ifndef FRAME_KEYS_H
#define FRAME_KEYS_H

#include <cstddef>

#include "Orbitersdk.h"

namespace frame {

// Which modifiers turn a key away before it reaches the bindings.
enum class KeyFilter {
    ShiftCtrl,   // either Shift or either Ctrl held: not consumed (satellites, carrier)
    Shift,       // either Shift held: not consumed; Ctrl is not tested (astronauts)
    ShiftedV,    // Shift held: only the shifted bindings apply; Ctrl is not tested (spotlight)
};

enum class KeyGate {
    Reject,    // return 0 at once
    Plain,     // dispatch on the unshifted bindings
    Shifted,   // dispatch on the shifted bindings (ShiftedV only)
};

inline bool ShiftHeld(const char* kstate) {
    return KEYDOWN(kstate, OAPI_KEY_LSHIFT) || KEYDOWN(kstate, OAPI_KEY_RSHIFT);
}
inline bool CtrlHeld(const char* kstate) {
    return KEYDOWN(kstate, OAPI_KEY_LCONTROL) || KEYDOWN(kstate, OAPI_KEY_RCONTROL);
}

// Steps 1 and 2 of the filter: key releases never act; modifiers by class.
inline KeyGate FilterKey(KeyFilter filter, bool down, const char* kstate) {
    if (!down) return KeyGate::Reject;
    switch (filter) {
        case KeyFilter::ShiftCtrl:
            return (ShiftHeld(kstate) || CtrlHeld(kstate)) ? KeyGate::Reject : KeyGate::Plain;
        case KeyFilter::Shift:
            return ShiftHeld(kstate) ? KeyGate::Reject : KeyGate::Plain;
        case KeyFilter::ShiftedV:
            return ShiftHeld(kstate) ? KeyGate::Shifted : KeyGate::Plain;
    }
    return KeyGate::Reject;
}

// One key binding: the key code and the member that acts on it.
template <class T>
struct KeyBinding {
    DWORD key;
    void (T::*action)();
};

// Step 3: a bound key runs its action and is consumed (1) whether or not the action changed
// anything; an unbound key returns 0 so the host may use it.
template <class T, std::size_t N>
int Dispatch(T& vessel, DWORD key, const KeyBinding<T> (&table)[N]) {
    for (const KeyBinding<T>& b : table) {
        if (b.key == key) {
            (vessel.*b.action)();
            return 1;
        }
    }
    return 0;
}

}  // namespace frame

#endif  // FRAME_KEYS_H
