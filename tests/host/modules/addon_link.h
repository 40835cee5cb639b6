// The add-on probe: a module written the simulator's usual way (ORBITER_MODULE, no module frame)
// that overrides every callback the simulator has and reports into an AddonLink the test owns,
// found through an environment variable as the probe's link is.
#ifndef HOSTTEST_ADDON_LINK_H
#define HOSTTEST_ADDON_LINK_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Orbitersdk.h"

#define HOSTTEST_ADDON_LINK_ENV "HOSTTEST_ADDON_LINK"

struct AddonLink {
    int poststeps;            // clbkPostStep calls
    int animates;             // clbkAnimate calls
    int animates_early;       // clbkAnimate calls that came before that frame's post-step
    double last_animate_simt;
    int hud_mode_calls, last_hud_mode;
    int draw_calls, last_draw_mode;
    int generic_calls, last_msgid, last_prm;
    void* last_context;
    int old_load_calls;       // the old clbkLoadState
    int own_lines;            // its own "ADDON" lines it read there
    int focus_calls;
    int never_called;         // any cockpit, panel, MFD, playback or visual callback
    // The test's own drawing, done in clbkDrawHUD when set.
    void (*draw)(oapi::Sketchpad* skp, const HUDPAINTSPEC* hps, void* ctx);
    void* draw_ctx;
};

inline void AddonLinkSet(AddonLink* link) {
    if (!link) {
#ifdef _WIN32
        _putenv_s(HOSTTEST_ADDON_LINK_ENV, "");
#else
        unsetenv(HOSTTEST_ADDON_LINK_ENV);
#endif
        return;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", static_cast<void*>(link));
#ifdef _WIN32
    _putenv_s(HOSTTEST_ADDON_LINK_ENV, buf);
#else
    setenv(HOSTTEST_ADDON_LINK_ENV, buf, 1);
#endif
}

inline AddonLink* AddonLinkGet() {
    const char* s = std::getenv(HOSTTEST_ADDON_LINK_ENV);
    if (!s || !*s) return nullptr;
    return reinterpret_cast<AddonLink*>(static_cast<std::uintptr_t>(std::strtoull(s, nullptr, 16)));
}

#endif  // HOSTTEST_ADDON_LINK_H
