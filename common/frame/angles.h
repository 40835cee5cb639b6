// Small numeric helpers shared by the mechanisms.
#ifndef FRAME_ANGLES_H
#define FRAME_ANGLES_H

namespace frame {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kRadPerDeg = kPi / 180.0;

// Degrees to radians, as the transforms hold them.
constexpr float Rad(double degrees) { return static_cast<float>(degrees * kRadPerDeg); }

// Integer part toward zero, as a 32-bit integer.
inline int Trunc(double x) { return static_cast<int>(x); }

}  // namespace frame

#endif  // FRAME_ANGLES_H
