// Per-frame motion of the louvres, the HGA deployment, the panels and the hatches.
#include <cstdio>

#include "mq36_fixture.h"

using namespace mq36test;

namespace {

struct KeyMechanism {
    const char* name;
    DWORD key;
    double dt;   // gives a step of 0.25 per frame
    UINT anim;
    const char* tag;
    int status_field;
};

const KeyMechanism kKeyMechanisms[] = {
    {"louvres", OAPI_KEY_N, 0.25, kAnimLouvres, "LVRS", 0},
    {"HGA deployment", OAPI_KEY_V, 2.5, kAnimHgaDeploy, "HGAS", 0},
    {"solar panels", OAPI_KEY_B, 2.5, kAnimSolarDeploy, "SLPS", 1},
};

}  // namespace

// A position that lands exactly on 1 keeps its moving status for one more frame: four steps
// of 0.25 reach 1.0 and the fifth ends the motion.
TEST_F(mq36_test, KeyStartedMechanismsFinishOnTheFifthFrame) {
    for (const KeyMechanism& m : kKeyMechanisms) {
        SCOPED_TRACE(m.name);
        ResetWorld();
        fleet::Vessel* sat = SpawnSat();
        ASSERT_EQ(fleet::send_key(m.key), 1);
        for (int frame = 1; frame <= 4; ++frame) {
            fleet::step(m.dt);
            EXPECT_DOUBLE_EQ(Anim(sat, m.anim), 0.25 * frame) << "frame " << frame;
            EXPECT_EQ(Saved(m.tag).at(m.status_field), 1) << "frame " << frame;
        }
        fleet::step(m.dt);
        EXPECT_DOUBLE_EQ(Anim(sat, m.anim), 1.0);
        EXPECT_EQ(Saved(m.tag).at(m.status_field), 2);
        fleet::step(m.dt);
        EXPECT_DOUBLE_EQ(Anim(sat, m.anim), 1.0);
        EXPECT_EQ(Saved(m.tag).at(m.status_field), 2);
    }
}

TEST_F(mq36_test, LouvresCloseAgainOnTheFifthFrame) {
    fleet::Vessel* sat = LoadSat("LVRS 2 1.0");
    ASSERT_EQ(fleet::send_key(OAPI_KEY_N), 1);
    EXPECT_EQ(Saved("LVRS"), (std::vector<double>{3, 1.0}));
    for (int frame = 1; frame <= 4; ++frame) {
        fleet::step(0.25);
        EXPECT_DOUBLE_EQ(Anim(sat, kAnimLouvres), 1.0 - 0.25 * frame) << "frame " << frame;
        EXPECT_EQ(Saved("LVRS").at(0), 3) << "frame " << frame;
    }
    fleet::step(0.25);
    EXPECT_EQ(Saved("LVRS"), (std::vector<double>{0, 0.0}));
    EXPECT_DOUBLE_EQ(Anim(sat, kAnimLouvres), 0.0);
}

// Each hatch on its own: opening from 0.8 with a 2 s step ends at 1 and open; closing from
// 0.2 ends at 0 and closed; the other hatches do not move.
TEST_F(mq36_test, HatchesFinishWithinOneLongStep) {
    struct {
        int status, end_status;
        double pos, end_pos;
    } moves[] = {{1, 2, 0.8, 1.0}, {3, 0, 0.2, 0.0}};
    for (int n = 1; n <= 4; ++n) {
        for (const auto& m : moves) {
            SCOPED_TRACE("hatch " + std::to_string(n) + " status " + std::to_string(m.status));
            ResetWorld();
            double f[8] = {};
            f[HatchField(n)] = m.status;
            f[HatchField(n) + 1] = m.pos;
            char line[128];
            std::snprintf(line, sizeof line, "HTCH %g %g %g %g %g %g %g %g", f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
            fleet::Vessel* sat = LoadSat(line);
            fleet::step(2.0);
            for (int k = 1; k <= 4; ++k) {
                EXPECT_DOUBLE_EQ(Anim(sat, HatchAnim(k)), k == n ? m.end_pos : 0.0) << "hatch " << k;
                EXPECT_EQ(HatchStatus(k), k == n ? m.end_status : 0) << "hatch " << k;
            }
        }
    }
}

TEST_F(mq36_test, HatchLandingExactlyOnOneFinishesNextFrame) {
    fleet::Vessel* sat = LoadSat("HTCH 1 0.8 0 0 0 0 0 0");
    fleet::step(1.0);
    EXPECT_DOUBLE_EQ(Anim(sat, HatchAnim(1)), 1.0);
    EXPECT_EQ(HatchStatus(1), 1);
    fleet::step(1.0);
    EXPECT_DOUBLE_EQ(Anim(sat, HatchAnim(1)), 1.0);
    EXPECT_EQ(HatchStatus(1), 2);
}

// An unknown louvre status moves nothing, keeps re-applying its position every frame, and no
// key gets it out of there.
TEST_F(mq36_test, UnknownLouvreStatusHoldsItsPosition) {
    fleet::Vessel* sat = LoadSat("LVRS 5 0.3");
    EXPECT_DOUBLE_EQ(Anim(sat, kAnimLouvres), 0.3);
    fleet::step(0.5);
    EXPECT_DOUBLE_EQ(Anim(sat, kAnimLouvres), 0.3);
    sat->iface->SetAnimation(kAnimLouvres, 0.9);
    fleet::step(0.5);
    EXPECT_DOUBLE_EQ(Anim(sat, kAnimLouvres), 0.3);
    EXPECT_EQ(fleet::send_key(OAPI_KEY_N), 1);
    fleet::step(0.5);
    EXPECT_EQ(Saved("LVRS"), (std::vector<double>{5, 0.3}));
}

// A deployed HGA loaded part way keeps its deployment position while the tracking turns it.
TEST_F(mq36_test, DeployedHgaKeepsLoadedDeploymentWhileTracking) {
    fleet::Vessel* sat = LoadSat("HGAS 2 0.7 0 0", _V(-7e6, 0, 0));   // Earth along +X: azimuth 0.25
    for (int i = 0; i < 10; ++i) fleet::step(0.5);
    EXPECT_DOUBLE_EQ(Anim(sat, kAnimHgaDeploy), 0.7);
    EXPECT_DOUBLE_EQ(Anim(sat, kAnimHgaAz), 0.25);
    EXPECT_EQ(Saved("HGAS"), (std::vector<double>{2, 0.7, 0.25, 0}));
}

// A paused frame (dt = 0) runs every callback but moves nothing, tracking included.
TEST_F(mq36_test, ZeroStepChangesNothing) {
    fleet::Vessel* sat = LoadSat(
        "LVRS 1 0.3\nHGAS 2 1.0 0.6 0.2\nHTCH 1 0.5 3 0.4 1 0.1 3 0.9\nSLPS 0 2 1.0 0 0.8");
    fleet::step(0.1);   // everything under way, off round numbers
    const std::vector<std::string> before = OwnLines();
    std::vector<double> anims;
    for (int a = 0; a < kAnimationCount; ++a) anims.push_back(Anim(sat, a));
    for (int i = 0; i < 3; ++i) fleet::step(0.0);
    EXPECT_EQ(OwnLines(), before);
    for (int a = 0; a < kAnimationCount; ++a) EXPECT_EQ(Anim(sat, a), anims[a]) << "animation " << a;
}
