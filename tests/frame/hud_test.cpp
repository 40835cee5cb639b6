// The key-help overlay layout: where lines land at each screen size, their colours and their
// length, drawn on a sketchpad of our own and on the host's through the probe.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/hud.h"
#include "host_util.h"

namespace {

class RecordingPad : public oapi::Sketchpad {
public:
    struct Item {
        DWORD colour;
        int x, y;
        std::string text;
        int len;
    };
    RecordingPad() : oapi::Sketchpad(nullptr) {}
    DWORD SetTextColor(DWORD col) override {
        DWORD prev = colour_;
        colour_ = col;
        return prev;
    }
    bool Text(int x, int y, const char* str, int len) override {
        items.push_back({colour_, x, y, std::string(str, static_cast<size_t>(len)), len});
        return true;
    }
    std::vector<Item> items;

private:
    DWORD colour_ = 0;
};

struct Row {
    int k, y;
};
struct Screen {
    int W, H;
    int x;
    std::vector<Row> rows;
};

// Rows land one pixel above their coefficient at 768 lines (the scale is just under 1/768);
// wide screens (H/W < 0.7284) move right by whole steps of 10 px and up by trunc(88 s).
const Screen kScreens[] = {
    {1024, 768, 10, {{168, 167}, {184, 183}, {200, 199}, {216, 215}}},
    {1280, 720, 210, {{168, 75}, {216, 120}}},
    {1920, 1080, 310, {{168, 113}, {216, 180}}},
    {1366, 768, 220, {{168, 80}, {216, 128}}},    // 16·1366/1024 truncates to 21
    {1000, 728, 160, {{168, 76}}},                // ratio 0.728: wide
    {1000, 729, 10, {{168, 159}}},                // ratio 0.729: not wide
    {10000, 7284, 10, {{168, 1593}}},             // ratio exactly 0.7284: not wide
};

HUDPAINTSPEC Paint(int W, int H) {
    HUDPAINTSPEC hps{};
    hps.W = W;
    hps.H = H;
    hps.CX = W / 2;
    hps.CY = H / 2;
    hps.Scale = 1;
    hps.Markersize = 10;
    return hps;
}

TEST(frame_HudLayout, PlacesRowsAtEachScreenSize) {
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(std::to_string(s.W) + "x" + std::to_string(s.H));
        HUDPAINTSPEC hps = Paint(s.W, s.H);
        RecordingPad pad;
        frame::HudLayout hud(&hps, &pad);
        EXPECT_EQ(hud.X(), s.x);
        for (const Row& r : s.rows) {
            EXPECT_EQ(hud.Y(r.k), r.y) << "row " << r.k;
            hud.Line(r.k, "row %d", r.k);
        }
        ASSERT_EQ(pad.items.size(), s.rows.size());
        for (size_t i = 0; i < s.rows.size(); ++i) {
            EXPECT_EQ(pad.items[i].x, s.x);
            EXPECT_EQ(pad.items[i].y, s.rows[i].y);
            EXPECT_EQ(pad.items[i].text, "row " + std::to_string(s.rows[i].k));
        }
    }
}

TEST(frame_HudLayout, SetsTheColourOfEveryLineAndDrawsItsLength) {
    HUDPAINTSPEC hps = Paint(1024, 768);
    RecordingPad pad;
    frame::HudLayout hud(&hps, &pad);
    hud.LineColour(168, frame::kHudYellow, "HGA %s", "DEPLOYED");
    hud.Line(184, "V = louvres");   // back to green after a yellow line
    hud.LineColour(200, 0x123456, "%d%%", 50);
    ASSERT_EQ(pad.items.size(), 3u);
    EXPECT_EQ(pad.items[0].colour, 0x66FFFFu);
    EXPECT_EQ(pad.items[0].text, "HGA DEPLOYED");
    EXPECT_EQ(pad.items[1].colour, 0x66FF66u);
    EXPECT_EQ(pad.items[1].text, "V = louvres");
    EXPECT_EQ(pad.items[2].colour, 0x123456u);
    EXPECT_EQ(pad.items[2].text, "50%");
    for (const RecordingPad::Item& it : pad.items) EXPECT_EQ(it.len, static_cast<int>(it.text.size()));
}

TEST(frame_HudLayout, CutsTextToTheBuffer) {
    HUDPAINTSPEC hps = Paint(1024, 768);
    RecordingPad pad;
    frame::HudLayout hud(&hps, &pad);
    const std::string long_text(300, 'x');
    hud.Line(168, "%s!", long_text.c_str());
    const std::string fits(255, 'y');
    hud.Line(184, "%s", fits.c_str());
    ASSERT_EQ(pad.items.size(), 2u);
    EXPECT_EQ(pad.items[0].len, 255);
    EXPECT_EQ(pad.items[0].text, std::string(255, 'x'));
    EXPECT_EQ(pad.items[1].len, 255);
    EXPECT_EQ(pad.items[1].text, fits);
}

// The same layout on the host's own sketchpad: the probe draws row 168 in green with its name
// and row 216 in yellow.
using frame_HudInHost = ProbeFixture;

TEST_F(frame_HudInHost, ProbeLinesLandWhereTheLayoutSays) {
    fleet::Vessel* p = Spawn("P", "hosttest/probe");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(fleet::set_focus(p->iface->GetHandle()));
    for (const Screen& s : kScreens) {
        SCOPED_TRACE(std::to_string(s.W) + "x" + std::to_string(s.H));
        HUDPAINTSPEC hps = Paint(s.W, s.H);
        RecordingPad pad;
        frame::HudLayout layout(&hps, &pad);
        const std::vector<fleet::HudText>& hud = fleet::draw_hud(s.W, s.H);
        ASSERT_EQ(hud.size(), 2u);
        EXPECT_EQ(hud[0].colour, 0x66FF66u);
        EXPECT_EQ(hud[0].x, s.x);
        EXPECT_EQ(hud[0].y, layout.Y(168));
        EXPECT_EQ(hud[0].text, "PROBE P");
        EXPECT_EQ(hud[1].colour, 0x66FFFFu);
        EXPECT_EQ(hud[1].x, s.x);
        EXPECT_EQ(hud[1].y, layout.Y(216));
        EXPECT_EQ(hud[1].text, "LVRS 0");
    }
    EXPECT_EQ(fleet::last_hud().size(), 2u);
}

}  // namespace
