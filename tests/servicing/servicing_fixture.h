// Shared setup for the carrier and astronaut tests (their item classes are in
// Config/Vessels/servicing_test/), and helpers that place vessels by their points and fly EV1 with the keypad.
#ifndef SERVICING_FIXTURE_H
#define SERVICING_FIXTURE_H

#include <cmath>
#include <initializer_list>
#include <string>

#include "fleet_test.h"

class ServicingTest : public FleetTest {
protected:
    static constexpr double kX = 7.0e6;   // orbit radius the tests work at

    static OBJHANDLE Handle(const fleet::Vessel* v) { return v->iface->GetHandle(); }
    // A position in v's frame as the host converts it to the global frame.
    static VECTOR3 Global(const fleet::Vessel* v, const VECTOR3& local);
    static VECTOR3 PointGlobal(const fleet::Attachment& a) { return Global(a.owner, a.pos); }
    // Places v (free, attitude kept) so that its point a lies at `target`.
    static void PlacePointAt(fleet::Vessel* v, const fleet::Attachment& a, const VECTOR3& target);

    // The carrier presses J or K; returns the astronaut it made (null when none).
    static fleet::Vessel* SpawnFrom(fleet::Vessel* carrier, DWORD key);

    // Runs n frames with these keys held.
    static void Frames(int n, std::initializer_list<DWORD> keys = {});

    // Flies EV1 (in focus, linear mode) with keypad moves along its own axes until the global
    // point `which(ev1)` has come to `target()`, to within the 0.01 m a frame moves. Both are
    // read at the same instant, so a world that drifts as a whole (an orbit) does not matter.
    template <class Point, class Target>
    static void MoveEv1(Point which, Target target) {
        fleet::Vessel* ev1 = fleet::vessel("EV1");
        ASSERT_NE(ev1, nullptr);
        const VECTOR3 d = tmul(ev1->R, target() - which(ev1));
        const DWORD plus[3] = {OAPI_KEY_NUMPAD3, OAPI_KEY_NUMPAD2, OAPI_KEY_NUMPAD6};
        const DWORD minus[3] = {OAPI_KEY_NUMPAD1, OAPI_KEY_NUMPAD8, OAPI_KEY_NUMPAD9};
        for (int k = 0; k < 3; ++k) {
            const int n = static_cast<int>(std::lround(std::fabs(d.data[k]) / 0.01));
            Frames(n, {d.data[k] > 0 ? plus[k] : minus[k]});
        }
    }
    template <class Point>
    static void MoveEv1(Point which, const VECTOR3& target) {
        MoveEv1(which, [target] { return target; });
    }

    // A vessel's one work lamp: a star beacon and a warm white spotlight on the same point,
    // both off.
    struct LampSpec {
        VECTOR3 pos, dir;
        double range, umbra_deg, penumbra_deg, beacon_size;
    };
    static void ExpectLamp(const fleet::Vessel* v, const LampSpec& want);

    static double Dist(const VECTOR3& a, const VECTOR3& b) { return dist(a, b); }
    // The rows (HUD text at 1024 x 768) drawn now for the focus vessel.
    static std::string HudText(int row);
    static bool HudHas(const std::string& text);
};

// Component-wise vector comparison with a tolerance.
#define EXPECT_VEC_NEAR(a, b, tol)                       \
    do {                                                 \
        const VECTOR3 va_ = (a), vb_ = (b);              \
        EXPECT_NEAR(va_.x, vb_.x, tol) << "x of " #a;    \
        EXPECT_NEAR(va_.y, vb_.y, tol) << "y of " #a;    \
        EXPECT_NEAR(va_.z, vb_.z, tol) << "z of " #a;    \
    } while (0)

#endif  // SERVICING_FIXTURE_H
