// Shared helpers for the mq36 satellite tests: scenario text, the satellite's animation ids and
// reference points, and readers for its saved state lines.
#ifndef TESTS_MQ36_FIXTURE_H
#define TESTS_MQ36_FIXTURE_H

#include <string>
#include <vector>

#include "fleet_test.h"

namespace mq36test {

// Animation ids in the order the satellite creates them.
constexpr UINT kAnimLouvres = 0;
constexpr UINT kAnimHgaDeploy = 1;
constexpr UINT kAnimHgaAz = 2;
constexpr UINT kAnimHgaEl = 3;
constexpr UINT kAnimSolarRot = 4;
constexpr UINT kAnimSolarDeploy = 5;
constexpr int kAnimationCount = 10;
// Hatch n (1 to 4): the hatches are created in the order 1, 2, 4, 3.
inline UINT HatchAnim(int n) {
    static const UINT ids[] = {6, 7, 9, 8};
    return ids[n - 1];
}
// Index of hatch n's status in the "HTCH" line (written 1, 2, 4, 3); its position follows.
inline int HatchField(int n) {
    static const int fields[] = {0, 2, 6, 4};
    return fields[n - 1];
}

// The satellite's reference points, vessel frame: MQ1, MQ2, then the six hatch triggers.
extern const VECTOR3 kPoints[8];

// A tank item's points to a parent, in its cfg order.
constexpr int kTankMqt = 0;
constexpr int kTankGs = 1;
extern const VECTOR3 kTankMqtPos;   // "MQT" in the tank's frame

constexpr double kEarthRadiusOrbit = 7.0e6;

std::string Ship(const std::string& name, const std::string& classname, const VECTOR3& pos,
                 const std::string& lines = "");
std::string Scenario(const std::string& ships, const std::string& focus = "SAT");

// A global position from a vessel-frame one, as the host converts it.
VECTOR3 Global(const fleet::Vessel* v, const VECTOR3& local);
VECTOR3 Local(const fleet::Vessel* v, const VECTOR3& global);

}  // namespace mq36test

class mq36_test : public FleetTest {
protected:
    // An empty world again, set up as at the start of the test (table-driven tests use one
    // world per case).
    static void ResetWorld();
    // Loads one satellite "SAT" at `pos` (identity attitude, at rest) with these state lines,
    // plus any other ships, and gives it the focus.
    fleet::Vessel* LoadSat(const std::string& lines = "", const VECTOR3& pos = _V(mq36test::kEarthRadiusOrbit, 0, 0),
                           const std::string& more_ships = "");
    // The satellite created at run time, without state lines, focused.
    fleet::Vessel* SpawnSat(const VECTOR3& pos = _V(mq36test::kEarthRadiusOrbit, 0, 0));

    static OBJHANDLE Handle(const fleet::Vessel* v) { return v->iface->GetHandle(); }
    static double Anim(const fleet::Vessel* v, UINT id) { return v->animations.at(id).state; }
    // The numbers of a saved state line of the vessel (after its tag); empty when absent.
    static std::vector<double> Saved(const std::string& tag, const std::string& name = "SAT");
    // The satellite's four own state lines as saved.
    static std::vector<std::string> OwnLines(const std::string& name = "SAT");
    static int HatchStatus(int n) { return static_cast<int>(Saved("HTCH").at(mq36test::HatchField(n))); }

    static double Propellant(const fleet::Vessel* v) { return v->tanks.at(0)->mass; }
    static void SetPropellant(fleet::Vessel* v, double m);

    // The satellite's reference point k in the global frame.
    static VECTOR3 PointGlobal(const fleet::Vessel* sat, int k) { return mq36test::Global(sat, mq36test::kPoints[k]); }
    // A tank item placed so that its "MQT" point lies at `global`.
    static fleet::Vessel* TankWithMqtAt(const std::string& name, const VECTOR3& global);
    // Moves a vessel's point to a parent (index j) to the given global position.
    static void MovePoint(fleet::Vessel* v, int j, const VECTOR3& global);
    // The vessel held at the satellite's capture point (0: MQ1, 1: MQ2), or null.
    static const fleet::Vessel* HeldAt(const fleet::Vessel* sat, int point);
};

#endif  // TESTS_MQ36_FIXTURE_H

namespace mq36test {

// Rotation helpers that do not depend on the host's sense of rotation.
fleet::Affine Inverse(const fleet::Affine& a);
double AngleDeg(const MATRIX3& R);
// Expects `t` to be a rotation by `deg` about an axis along `axis` (either sense) through `ref`.
void ExpectRotation(const fleet::Affine& t, double deg, const VECTOR3& axis, const VECTOR3& ref,
                    const std::string& what);

}  // namespace mq36test
