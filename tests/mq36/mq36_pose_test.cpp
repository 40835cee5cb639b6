// What the animations do to the mesh: the host's group transforms for loaded mechanism states.
#include "mq36_fixture.h"

using namespace mq36test;

namespace {

const VECTOR3 kX = {{1, 0, 0}}, kY = {{0, 1, 0}}, kZ = {{0, 0, 1}};
const VECTOR3 kHgaRef = {{0, 1.836, -7.831}};

struct PoseCase {
    const char* name;
    const char* lines;
    std::vector<UINT> groups;
    double deg;
    VECTOR3 axis, ref;
};

const PoseCase kPoses[] = {
    {"louvres open", "LVRS 2 1.0", {19}, 90, kX, {{0, -0.011, 7.7}}},
    {"louvres open", "LVRS 2 1.0", {23}, 90, kX, {{0, -1.163, 7.7}}},
    {"louvres half way", "LVRS 1 0.5", {21}, 45, kX, {{0, -0.591, 7.7}}},
    {"arms half out", "HGAS 1 0.1 0 0", {33}, 45, kZ, {{-1.745, 0.786, 0}}},
    {"arms out, pivot not started", "HGAS 1 0.3 0 0", {33}, 90, kZ, {{-1.745, 0.786, 0}}},
    {"arms out, pivot not started", "HGAS 1 0.3 0 0", {34}, 90, kZ, {{1.745, -0.786, 0}}},
    {"arms out, pivot not started", "HGAS 1 0.3 0 0", {28, 25}, 0, kX, kHgaRef},
    {"pivot half way", "HGAS 1 0.7 0 0", {28, 29, 32, 25, 26, 27, 30, 31}, 90, kX, kHgaRef},
    {"pivot turned over", "HGAS 2 1.0 0 0", {28, 29, 32, 25, 26, 27, 30, 31}, 180, kX, kHgaRef},
    {"azimuth quarter turn", "HGAS 0 0 0.25 0", {28, 29, 32, 25, 26, 27, 30, 31}, 90, kY, kHgaRef},
    {"elevation full", "HGAS 0 0 0 1", {25, 26, 27, 30, 31}, 90, kX, {{0, 0.111, -7.831}}},
    {"elevation full", "HGAS 0 0 0 1", {28, 29, 32}, 0, kX, kHgaRef},
    {"mount quarter turn", "SLPS 0 0 0 0 0.25", {5, 6, 7, 9, 45, 46, 8, 10}, 90, kX, {{0, 0, 1.172}}},
    {"panels unfolded", "SLPS 0 2 1.0 0 0", {45, 46}, 135, kZ, {{-2.138, 0, 1.172}}},
    {"panels unfolded", "SLPS 0 2 1.0 0 0", {8, 10}, 135, kZ, {{2.138, 0, 1.172}}},
    {"hatch 1 open", "HTCH 2 1.0 0 0 0 0 0 0", {2, 44}, 90, kZ, {{2.166, 0.58, 0}}},
    {"hatch 2 open", "HTCH 0 0 2 1.0 0 0 0 0", {1, 42}, 90, kZ, {{1.121, 1.942, 0}}},
    {"hatch 4 open", "HTCH 0 0 0 0 2 1.0 0 0", {4, 43}, 90, kZ, {{-1.121, 1.942, 0}}},
    {"hatch 3 open", "HTCH 0 0 0 0 0 0 2 1.0", {3, 41}, 90, kZ, {{-2.166, 0.58, 0}}},
    {"hatch 3 open, others shut", "HTCH 0 0 0 0 0 0 2 1.0", {2, 44, 1, 42, 4, 43}, 0, kZ, kHgaRef},
};

const char* kEverythingOut =
    "LVRS 2 1.0\nHGAS 2 1.0 0.3 0.6\nHTCH 2 1.0 2 1.0 2 1.0 2 1.0\nSLPS 0 2 1.0 0 0.4";

}  // namespace

TEST_F(mq36_test, LoadedStatesPoseTheirMeshGroups) {
    for (const PoseCase& c : kPoses) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        fleet::Vessel* sat = LoadSat(c.lines);
        ASSERT_NE(sat, nullptr);
        for (UINT g : c.groups) ExpectRotation(sat->GroupTransform(0, g), c.deg, c.axis, c.ref, "group " + std::to_string(g));
    }
}

// The HGA pivot carries the antenna assembly only: with everything deployed the hull and
// every group that no animation names stay where the mesh has them.
TEST_F(mq36_test, HullStaysStillWithEverythingDeployed) {
    fleet::Vessel* sat = LoadSat(kEverythingOut);
    ASSERT_NE(sat, nullptr);
    for (UINT g : {0u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 24u, 35u, 36u, 37u, 38u, 39u, 40u, 47u}) {
        const fleet::Affine t = sat->GroupTransform(0, g);
        EXPECT_NEAR(AngleDeg(t.R), 0, 1e-9) << "group " << g;
        EXPECT_LT(length(t.t), 1e-9) << "group " << g;
    }
}

// The hatches and the panels on the two sides swing as mirror images of each other across
// the Y-Z plane, so each pair's axes have opposite senses as they must.
TEST_F(mq36_test, MirroredHatchesAndPanelsSwingSymmetrically) {
    fleet::Vessel* sat = LoadSat("HTCH 1 0.4 1 0.4 1 0.4 1 0.4\nSLPS 0 1 0.6 0 0");
    ASSERT_NE(sat, nullptr);
    auto mirror = [](const VECTOR3& v) { return _V(-v.x, v.y, v.z); };
    const struct {
        UINT right, left;
        VECTOR3 probe;   // a point on the right-hand part
    } pairs[] = {{2, 3, {{3.0, 0.2, -1}}}, {1, 4, {{1.5, 2.2, 1}}}, {8, 45, {{4.0, 0.1, 1.172}}}};
    for (const auto& p : pairs) {
        const VECTOR3 right = sat->GroupTransform(0, p.right).Apply(p.probe);
        const VECTOR3 left = sat->GroupTransform(0, p.left).Apply(mirror(p.probe));
        EXPECT_LT(length(right - p.probe), 10) << "moved";
        EXPECT_GT(length(right - p.probe), 0.1) << "group " << p.right << " did not move";
        EXPECT_LT(length(mirror(left) - right), 1e-9) << "groups " << p.right << " and " << p.left;
    }
}
