/*
 * Positions vessels, presses keys and steps the simulated host, then reads back what it drew or
 * created. Key presses and HUD reads act on the focus vessel, which is state shared by the whole
 * host, so a test has to set the focus before it uses them. Spawning leaves the focus on the
 * carrier, and a new astronaut must be given it before it can be flown.
 */
#include "servicing_fixture.h"

VECTOR3 ServicingTest::Global(const fleet::Vessel* v, const VECTOR3& local) {
    VECTOR3 g;
    v->iface->Local2Global(local, g);
    return g;
}

void ServicingTest::PlacePointAt(fleet::Vessel* v, const fleet::Attachment& a, const VECTOR3& target) {
    // The host is given the vessel's centre, so the point's offset is turned into global axes and
    // taken off the target. With no rotation and a point at (0, 0, 2), the centre lands 2 m short
    // of the target in z.
    fleet::place(Handle(v), target - mul(v->R, a.pos), v->vel);
}

fleet::Vessel* ServicingTest::SpawnFrom(fleet::Vessel* carrier, DWORD key) {
    fleet::set_focus(Handle(carrier));
    EXPECT_EQ(fleet::send_key(key), 1);
    // The astronaut is looked up by name, so one that existed before the key press is returned
    // too. Any key but J looks for EV2.
    return fleet::vessel(key == OAPI_KEY_J ? "EV1" : "EV2");
}

void ServicingTest::Frames(int n, std::initializer_list<DWORD> keys) {
    // Keys stay down through all n frames and are released afterwards, so they can't act in later
    // steps. With n = 0 no frame runs, as when MoveEv1 rounds an offset of 0.004 m to no moves.
    for (DWORD k : keys) fleet::hold_key(k);
    for (int i = 0; i < n; ++i) fleet::step();
    for (DWORD k : keys) fleet::release_key(k);
}

std::string ServicingTest::HudText(int row) {
    // The HUD is drawn afresh and the first text at the row wins: row 184 finds the text at y =
    // 183. An empty result means that no text was found or that it was itself empty.
    for (const fleet::HudText& t : fleet::draw_hud(1024, 768))
        if (t.y == row - 1) return t.text;   // rows land one pixel above their coefficient
    return "";
}

bool ServicingTest::HudHas(const std::string& text) {
    for (const fleet::HudText& t : fleet::draw_hud(1024, 768))
        if (t.text == text) return true;
    return false;
}

void ServicingTest::ExpectLamp(const fleet::Vessel* v, const LampSpec& want) {
    // A failed ASSERT leaves only this function, and the calling test goes on. It is needed here
    // because the next line indexes the list.
    ASSERT_EQ(v->lights.size(), 1u);
    const auto* spot = dynamic_cast<const SpotLight*>(v->lights[0].get());
    ASSERT_NE(spot, nullptr);
    EXPECT_FALSE(spot->IsActive());
    // A tolerance of 0 demands exact values. The cone angles below get 1e-12 because they are
    // converted from degrees.
    EXPECT_VEC_NEAR(spot->GetPosition(), want.pos, 0);
    EXPECT_VEC_NEAR(spot->GetDirection(), want.dir, 0);
    EXPECT_EQ(spot->GetRange(), want.range);
    const double att[3] = {1, 0, 0.00005};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(spot->GetAttenuation()[i], att[i]) << "attenuation " << i;
    EXPECT_NEAR(spot->GetUmbra(), want.umbra_deg * RAD, 1e-12);
    EXPECT_NEAR(spot->GetPenumbra(), want.penumbra_deg * RAD, 1e-12);
    const struct {
        COLOUR4 got, want;
        const char* what;
    } colours[] = {
        {spot->GetDiffuseColour(), {1, 1, 0.9f, 0}, "diffuse"},
        {spot->GetSpecularColour(), {1, 1, 0.9f, 0}, "specular"},
        {spot->GetAmbientColour(), {0, 0, 0, 0}, "ambient"},
    };
    for (const auto& c : colours) {
        EXPECT_EQ(c.got.r, c.want.r) << c.what;
        EXPECT_EQ(c.got.g, c.want.g) << c.what;
        EXPECT_EQ(c.got.b, c.want.b) << c.what;
        EXPECT_EQ(c.got.a, c.want.a) << c.what;
    }

    ASSERT_EQ(v->beacons.size(), 1u);
    const BEACONLIGHTSPEC& b = *v->beacons[0];
    EXPECT_EQ(b.shape, 2u);
    // The beacon holds its position and colour by pointer, so each is checked for null before it
    // is read.
    ASSERT_NE(b.pos, nullptr);
    EXPECT_VEC_NEAR(*b.pos, want.pos, 0);
    ASSERT_NE(b.col, nullptr);
    EXPECT_VEC_NEAR(*b.col, _V(1, 1, 1), 0);
    EXPECT_EQ(b.size, want.beacon_size);
    EXPECT_EQ(b.falloff, 0.3);
    EXPECT_EQ(b.period, 0);
    EXPECT_EQ(b.duration, 0);
    EXPECT_EQ(b.tofs, 0);
    EXPECT_FALSE(b.active);
}
