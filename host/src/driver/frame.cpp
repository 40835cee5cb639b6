// The driver API: the frame loop, and the frame length, time acceleration and pause around it.
#include "fleet/driver.h"

#include <cstdio>
#include <vector>

#include "world/modules.h"
#include "world/motion.h"
#include "world/navmodes.h"
#include "world/text.h"
#include "world/vessels.h"
#include "world/world.h"

namespace fleet {

using namespace detail;

namespace {

// Calls clbkAnimate of every vessel on the animation list that takes part in this frame, and
// drops from the list the vessels that are gone and those whose class leaves it to the host.
void Animate() {
    World& w = W();
    std::size_t keep = 0;
    // By index: a callback may make vessels, which join the list's end (and the next frame).
    for (std::size_t i = 0; i < w.animating.size(); ++i) {
        const OBJHANDLE h = w.animating[i];
        Vessel* v = AsVessel(h);
        if (!v) continue;
        if (!v->joining && !v->marked_for_deletion) {
            if (VESSEL2* v2 = V2(v)) v2->clbkAnimate(w.simt);
            if (!v->animates) continue;   // deletions wait for the frame's end: v is still there
        }
        w.animating[keep++] = h;
    }
    w.animating.resize(keep);
}

}  // namespace

void set_dt(double d) {
    if (Finite(d) && d >= 0) W().dt = d;
}
double dt() { return W().dt; }
void set_time_accel(double tacc) { SetTimeAcceleration(tacc); }
double time_accel() { return W().tacc; }
void set_pause(bool p) { W().paused = p; }
bool paused() { return W().paused; }
long frame_count() { return W().frames; }

bool step() { return step(W().dt); }

bool step(double d) {
    World& w = W();
    if (!Finite(d) || d < 0) return false;
    if (w.paused) return false;   // a paused simulation runs no callbacks and moves nothing
    if (!Finite(w.simt + d) || !Finite(w.mjd + d / 86400.0)) {
        char text[128];
        std::snprintf(text, sizeof text, "a frame of %g s would take the clock past any date; not flown", d);
        Warn("", 0, text);
        Log(Event::kLog, text);
        return false;
    }
    w.in_frame = true;
    w.simstep = d;
    w.sysstep = d / w.tacc;

    // 1. Keys go to the focus vessel only; what it leaves, the host's own bindings take: held
    // keys when its direct-key callback returns 0 (less the keys it reset), pressed keys it does
    // not consume.
    if (VESSEL2* f = V2(w.focus)) {
        w.direct_keys = w.keys;
        if (!f->clbkConsumeDirectKey(w.direct_keys.data())) HostDirectKeys(w.focus, w.direct_keys.data(), d);
        std::vector<KeyEvent> queue;
        queue.swap(w.key_queue);
        for (KeyEvent& e : queue) {
            // A vessel made in this frame and given the focus by a key's handler gets no key of
            // it (its creation frame has no callback for it): the keys were not meant for it.
            if (w.focus && w.focus->joining) break;
            VESSEL2* now = V2(w.focus);
            if (now && !now->clbkConsumeBufferedKey(e.key, e.down, e.state.data()) && e.down)
                HostBufferedKey(w.focus, e.key, e.state.data());
        }
    } else {
        w.key_queue.clear();
    }
    // 2. Pre-step, in list order. A vessel made during the frame (in any callback of it) is
    // marked joining: no callback of this frame reaches it (the records are read for that only
    // while some vessel is joining). Made before step 3, it is carried through the motion.
    for (std::size_t i = 0; i < w.stepping.size(); ++i) {
        VESSEL2* v2 = w.stepping[i];
        if (v2 && !(!w.joined.empty() && w.vessels[i]->joining)) v2->clbkPreStep(w.simt, d, w.mjd);
    }
    // 3. Propulsion, dynamics, attached children.
    PropagateFrame(d);
    // 4. Post-step.
    for (std::size_t i = 0; i < w.stepping.size(); ++i) {
        VESSEL2* v2 = w.stepping[i];
        if (v2 && !(!w.joined.empty() && w.vessels[i]->joining)) v2->clbkPostStep(w.simt, d, w.mjd);
    }
    // 4b. Animation, after every post-step (a headless host always has a visual).
    Animate();
    NoteDebugString();
    // 5. Deferred deletions and module unloads.
    w.in_frame = false;
    FlushDeletions();
    UnloadIdleModules();
    for (OBJHANDLE h : w.joined)
        if (Vessel* v = AsVessel(h)) {
            v->joining = false;
            Restate(v);
        }
    w.joined.clear();
    // 6. Time advances.
    w.simt += d;
    w.systime += w.sysstep;
    w.mjd += d / 86400.0;
    ++w.frames;
    return true;
}

bool run(double seconds) {
    World& w = W();
    if (!(w.dt > 0) || !Finite(seconds)) return false;
    double end = w.simt + seconds - 1e-9;
    while (w.simt < end) {
        // Paused (also by a module during the run) or a frame that cannot be flown: the run ends
        // here rather than wait for a frame that never comes.
        const double before = w.simt;
        if (!step(w.dt) || !(w.simt > before)) return false;
    }
    return true;
}

}  // namespace fleet
