// The buffered-key filter and the key dispatch every vessel class runs.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "frame/keys.h"

namespace {

using frame::KeyFilter;
using frame::KeyGate;

// One keyboard situation. Only the bytes that differ from zero are listed; the test clears the
// rest.
struct KeyState {
    const char* name;
    bool down;
    std::vector<std::pair<DWORD, char>> bytes;   // key code, byte value
};

TEST(frame_KeyFilter, GatesByVariantDownFlagAndModifiers) {
    const KeyState states[] = {
        {"none", true, {}},
        {"release", false, {}},
        {"release with Shift", false, {{OAPI_KEY_LSHIFT, '\x80'}}},
        {"left Shift", true, {{OAPI_KEY_LSHIFT, '\x80'}}},
        {"right Shift", true, {{OAPI_KEY_RSHIFT, '\x80'}}},
        {"left Ctrl", true, {{OAPI_KEY_LCONTROL, '\x80'}}},
        {"right Ctrl", true, {{OAPI_KEY_RCONTROL, '\x80'}}},
        {"Shift and Ctrl", true, {{OAPI_KEY_RSHIFT, '\x80'}, {OAPI_KEY_LCONTROL, '\x80'}}},
        // Only bit 0x80 means held.
        {"modifier bytes without the held bit", true,
         {{OAPI_KEY_LSHIFT, '\x7f'}, {OAPI_KEY_RSHIFT, '\x01'}, {OAPI_KEY_LCONTROL, '\x40'}, {OAPI_KEY_RCONTROL, '\x7f'}}},
        {"other keys held", true, {{OAPI_KEY_LALT, '\x80'}, {OAPI_KEY_K, '\x80'}}},
    };
    struct Row {
        KeyFilter filter;
        const char* name;
        // Matched to states by index. A new state needs a larger array and a value in every row,
        // since a value left out would silently become the enumerator with value zero.
        KeyGate expect[10];   // per state above
    };
    const KeyGate R = KeyGate::Reject, P = KeyGate::Plain, S = KeyGate::Shifted;
    // A release is rejected by every variant. With a key down, ShiftCtrl rejects either modifier,
    // Shift lets Ctrl alone through, and ShiftedV reports Shift as Shifted, even with Ctrl held.
    const Row rows[] = {
        {KeyFilter::ShiftCtrl, "ShiftCtrl", {P, R, R, R, R, R, R, R, P, P}},
        {KeyFilter::Shift, "Shift", {P, R, R, R, R, P, P, R, P, P}},
        {KeyFilter::ShiftedV, "ShiftedV", {P, R, R, S, S, P, P, S, P, P}},
    };
    for (const Row& row : rows) {
        for (size_t i = 0; i < std::size(states); ++i) {
            char kstate[256];
            // Cleared for each check, so no held key carries over from the state before.
            std::memset(kstate, 0, sizeof kstate);
            for (const auto& b : states[i].bytes) kstate[b.first] = b.second;
            EXPECT_EQ(frame::FilterKey(row.filter, states[i].down, kstate), row.expect[i])
                << row.name << " with " << states[i].name;
        }
    }
}

// A plain class with no vessel base: Dispatch needs just an object and its member functions. The
// counters show which action ran.
struct Panel {
    int louvres = 0;
    int lights = 0;
    void ToggleLouvres() { ++louvres; }
    void ToggleLights() { ++lights; }
    void AlreadyMoving() {}   // a bound key whose action changes nothing now
};

TEST(frame_KeyDispatch, BoundKeysAreConsumedEvenWhenNothingChanges) {
    static const frame::KeyBinding<Panel> keys[] = {
        {OAPI_KEY_V, &Panel::ToggleLouvres},
        {OAPI_KEY_B, &Panel::AlreadyMoving},
        {OAPI_KEY_N, &Panel::ToggleLights},
        {OAPI_KEY_N, &Panel::ToggleLouvres},   // shadowed: the first binding of a key wins
    };
    struct Case {
        DWORD key;
        int consumed;
        int louvres, lights;
    };
    // The N row proves the shadowing: lights is 1 and louvres stays 0, which would fail if the
    // second binding won or if both ran.
    const Case cases[] = {
        {OAPI_KEY_V, 1, 1, 0},
        {OAPI_KEY_B, 1, 0, 0},
        {OAPI_KEY_N, 1, 0, 1},
        {OAPI_KEY_K, 0, 0, 0},
        {OAPI_KEY_LSHIFT, 0, 0, 0},
        {0, 0, 0, 0},
        {0xFF, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh panel per case, so the expected counts are the effect of a single key.
        Panel p;
        EXPECT_EQ(frame::Dispatch(p, c.key, keys), c.consumed) << "key " << c.key;
        EXPECT_EQ(p.louvres, c.louvres) << "key " << c.key;
        EXPECT_EQ(p.lights, c.lights) << "key " << c.key;
    }
}

}  // namespace
