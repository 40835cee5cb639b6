/*
 * Puts vessels into the simulated host and measures what becomes of them. A satellite arrives
 * either through scenario text, assembled by Ship and Scenario and loaded by LoadSat, or directly
 * through SpawnSat; both give it the focus. Tests can then read back its saved lines, attachment
 * peers and transforms. ResetWorld belongs before any vessel is made, because it resets global
 * host state.
 */
#include "mq36_fixture.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace mq36test {

// In the satellite's frame. The points mirror each other in x as 0/1, 2/3, 4/6 and 5/7, so the
// last four are not adjacent pairs.
const VECTOR3 kPoints[8] = {
    {{-1.008, 0.652, -4.891}}, {{1.008, 0.652, -4.891}}, {{-1.762, 1.357, -6.913}}, {{1.762, 1.357, -6.913}},
    {{-2.94, 0.98, -6.913}},   {{-1.7, 2.58, -6.913}},   {{2.94, 0.98, -6.913}},    {{1.7, 2.58, -6.913}},
};

const VECTOR3 kTankMqtPos = {{0, 0, -0.6}};

std::string Ship(const std::string& name, const std::string& classname, const VECTOR3& pos, const std::string& lines) {
    char rpos[128];
    std::snprintf(rpos, sizeof rpos, "  RPOS %.6f %.6f %.6f\n", pos.x, pos.y, pos.z);
    std::string s = name + ":" + classname + "\n  STATUS Orbiting Earth\n" + rpos + "  RVEL 0 0 0\n  AROT 0 0 0\n";
    // Extra lines are indented one by one; an empty string adds none.
    std::istringstream in(lines);
    std::string l;
    while (std::getline(in, l)) s += "  " + l + "\n";
    return s + "END\n";
}

std::string Scenario(const std::string& ships, const std::string& focus) {
    return "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 51544.5\nEND_ENVIRONMENT\n"
           "BEGIN_FOCUS\n  Ship " + focus + "\nEND_FOCUS\nBEGIN_SHIPS\n" + ships + "END_SHIPS\n";
}

VECTOR3 Global(const fleet::Vessel* v, const VECTOR3& local) { return mul(v->R, local) + v->pos; }
// The transpose undoes the rotation, so the position has to be subtracted first.
VECTOR3 Local(const fleet::Vessel* v, const VECTOR3& global) { return tmul(v->R, global - v->pos); }

}  // namespace mq36test

using namespace mq36test;

void mq36_test::ResetWorld() {
    fleet::reset();
    fleet::set_root(FLEET_TEST_ROOT);
    // Without gravity, a ship placed at rest stays where it was put.
    fleet::set_gravity(false);
    fleet::set_dt(0.02);
}

fleet::Vessel* mq36_test::LoadSat(const std::string& lines, const VECTOR3& pos, const std::string& more_ships) {
    LoadText(Scenario(Ship("SAT", "mq36", pos, lines) + more_ships));
    fleet::Vessel* sat = fleet::vessel("SAT");
    // This records a failure but does not stop the test, so callers can still receive null.
    EXPECT_NE(sat, nullptr);
    if (sat) fleet::set_focus(Handle(sat));
    return sat;
}

fleet::Vessel* mq36_test::SpawnSat(const VECTOR3& pos) {
    fleet::Vessel* sat = Spawn("SAT", "mq36", pos);
    if (sat) fleet::set_focus(Handle(sat));
    return sat;
}

// Skips the tag, then reads numbers up to the first word that is not one: "TAG 1 0.5" gives {1,
// 0.5}.
std::vector<double> mq36_test::Saved(const std::string& tag, const std::string& name) {
    std::istringstream in(SavedLine(name, tag));
    std::string word;
    in >> word;
    std::vector<double> out;
    double x;
    while (in >> x) out.push_back(x);
    return out;
}

std::vector<std::string> mq36_test::OwnLines(const std::string& name) {
    std::vector<std::string> out;
    for (const char* tag : {"LVRS", "HGAS", "HTCH", "SLPS"}) out.push_back(SavedLine(name, tag));
    return out;
}

void mq36_test::SetPropellant(fleet::Vessel* v, double m) {
    v->iface->SetPropellantMass(v->iface->GetPropellantHandleByIndex(0), m);
}

// The offset is subtracted unrotated, which fits a tank aligned with the global axes: for a target
// at z 0 it spawns at z 0.6.
fleet::Vessel* mq36_test::TankWithMqtAt(const std::string& name, const VECTOR3& global) {
    return Spawn(name, "mq36/tank", global - kTankMqtPos);
}

void mq36_test::MovePoint(fleet::Vessel* v, int j, const VECTOR3& global) {
    ATTACHMENTHANDLE h = v->iface->GetAttachmentHandle(true, j);
    // A failed ASSERT leaves only this function, not the calling test.
    ASSERT_NE(h, nullptr);
    VECTOR3 pos, dir, rot;
    v->iface->GetAttachmentParams(h, pos, dir, rot);
    v->iface->SetAttachmentParams(h, Local(v, global), dir, rot);
}

const fleet::Vessel* mq36_test::HeldAt(const fleet::Vessel* sat, int point) {
    const fleet::Attachment* peer = sat->child_points.at(point)->peer;
    return peer ? peer->owner : nullptr;
}

namespace mq36test {

// Turns y = R x + t into x = R^T y - R^T t, which holds only while R is a pure rotation.
fleet::Affine Inverse(const fleet::Affine& a) {
    fleet::Affine inv;
    inv.R = _M(a.R.m11, a.R.m21, a.R.m31, a.R.m12, a.R.m22, a.R.m32, a.R.m13, a.R.m23, a.R.m33);
    inv.t = -mul(inv.R, a.t);
    return inv;
}

double AngleDeg(const MATRIX3& R) {
    // A rotation's trace is 1 + 2 cos(angle), so trace 1 gives 90 degrees. Rounding can push c
    // just past 1, where acos yields NaN, hence the clamps.
    double c = (R.m11 + R.m22 + R.m33 - 1) / 2;
    if (c > 1) c = 1;
    if (c < -1) c = -1;
    return std::acos(c) * 180.0 / PI;
}

// The angle is unsigned, so deg must lie within 0 to 180 and the sense of the turn goes unchecked.
// ref must be a point on the axis, since only such points stay put.
void ExpectRotation(const fleet::Affine& t, double deg, const VECTOR3& axis, const VECTOR3& ref,
                    const std::string& what) {
    EXPECT_NEAR(AngleDeg(t.R), deg, 1e-4) << what;
    if (deg > 1e-6) {
        EXPECT_LT(length(mul(t.R, axis) - axis), 1e-6) << what << ": axis";
    }
    EXPECT_LT(length(t.Apply(ref) - ref), 1e-6) << what << ": reference point";
}

}  // namespace mq36test
