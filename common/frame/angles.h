// Small numeric helpers shared by the mechanisms.
#ifndef FRAME_ANGLES_H
#define FRAME_ANGLES_H

#include <cmath>
#include <limits>

namespace frame {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kRadPerDeg = kPi / 180.0;

// Degrees to radians, as the transforms hold them.
constexpr float Rad(double degrees) { return static_cast<float>(degrees * kRadPerDeg); }

// Integer part toward zero, as a real (the wraps of turning positions: any loaded value works).
inline double Trunc(double x) { return std::trunc(x); }

// Integer part toward zero as a 32-bit integer, held to the int range (NaN gives 0), so a value
// far out of range is never an undefined conversion.
inline int TruncInt(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return std::numeric_limits<int>::max();
    if (x <= -2147483648.0) return std::numeric_limits<int>::min();
    return static_cast<int>(x);
}

}  // namespace frame

#endif  // FRAME_ANGLES_H
