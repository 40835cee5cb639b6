#include "servicing_fixture.h"




VECTOR3 ServicingTest::Global(const fleet::Vessel* v, const VECTOR3& local) {
    VECTOR3 g;
    v->iface->Local2Global(local, g);
    return g;
}

void ServicingTest::PlacePointAt(fleet::Vessel* v, const fleet::Attachment& a, const VECTOR3& target) {
    fleet::place(Handle(v), target - mul(v->R, a.pos), v->vel);
}

fleet::Vessel* ServicingTest::SpawnFrom(fleet::Vessel* carrier, DWORD key) {
    fleet::set_focus(Handle(carrier));
    EXPECT_EQ(fleet::send_key(key), 1);
    return fleet::vessel(key == OAPI_KEY_J ? "EV1" : "EV2");
}

void ServicingTest::Frames(int n, std::initializer_list<DWORD> keys) {
    for (DWORD k : keys) fleet::hold_key(k);
    for (int i = 0; i < n; ++i) fleet::step();
    for (DWORD k : keys) fleet::release_key(k);
}

std::string ServicingTest::HudText(int row) {
    for (const fleet::HudText& t : fleet::draw_hud(1024, 768))
        if (t.y == row - 1) return t.text;   // rows land one pixel above their coefficient
    return "";
}

bool ServicingTest::HudHas(const std::string& text) {
    for (const fleet::HudText& t : fleet::draw_hud(1024, 768))
        if (t.text == text) return true;
    return false;
}
