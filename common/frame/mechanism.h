// Mechanism stepping: a position in [0, 1] moved by rate x step, with strict comparisons at the
// ends. A position that lands exactly on 1 (or 0) is not yet past it and finishes next frame.
#ifndef FRAME_MECHANISM_H
#define FRAME_MECHANISM_H

namespace frame {

// pos += step; true (and pos = 1) once it passes 1.
inline bool Advance(double& pos, double step) {
    pos += step;
    if (pos > 1.0) {
        pos = 1.0;
        return true;
    }
    return false;
}

// pos -= step; true (and pos = 0) once it passes 0.
inline bool Retreat(double& pos, double step) {
    pos -= step;
    if (pos < 0.0) {
        pos = 0.0;
        return true;
    }
    return false;
}

}  // namespace frame

#endif  // FRAME_MECHANISM_H
