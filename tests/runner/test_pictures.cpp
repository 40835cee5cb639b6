// The pictures, rendered by a real SVG renderer and read back pixel by pixel: HUD lines where
// their pixels fall and in their colours, notes in their boxes, the background elsewhere; the
// timeline's curves where their values put them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "VesselAPI.h"
#include "fleet_test.h"
#include "pictures.h"
#include "runner_util.h"

using namespace fleet::script;

namespace {

const int kGreen[3] = {0x66, 0xFF, 0x66};
const int kYellow[3] = {0xFF, 0xFF, 0x66};
const int kNoteRed[3] = {255, 51, 51};
const int kHudBg[3] = {0x0a, 0x0f, 0x14};
const int kWhite[3] = {255, 255, 255};

int hex(const std::string& css, int i) { return std::stoi(css.substr(1 + 2 * i, 2), nullptr, 16); }

Image Render(const TempRoot& dir, const std::string& name, const std::string& svg) {
    const std::string svg_path = dir.write(name + ".svg", svg);
    const std::string png_path = dir.file(name + ".png");
    EXPECT_TRUE(render_svg(svg_path, png_path)) << "rsvg-convert (" RSVG_CONVERT ") refused " << svg_path;
    return load_png(png_path);
}

TEST(HudPicture, LinesAndNotesShowWhereAndHowTheyWereDrawn) {
    FLEET_NEEDS_SVG_RENDERER();
    HudScene scene;
    scene.W = 640;
    scene.H = 480;
    scene.lines = {
        {0x66FF66, 60, 100, "[B] = Spotlight On/Off"},
        {0x66FFFF, 60, 200, "[M] = Enter Spread Angle 20.0\xB0 <&>"},
    };
    HudNote note;
    note.x1 = 0.5;
    note.y1 = 0.6;
    note.x2 = 0.9;
    note.y2 = 0.8;
    note.r = 1;
    note.g = 0.2;
    note.b = 0.2;
    note.text = "SECURED";
    scene.notes.push_back(note);
    const std::string svg = hud_svg(scene);
    EXPECT_NE(svg.find("20.0\xC2\xB0 &lt;&amp;&gt;"), std::string::npos) << "text not converted to UTF-8 XML";

    TempRoot dir;
    Image img = Render(dir, "hud", svg);
    ASSERT_TRUE(img.ok());
    ASSERT_EQ(img.w, 640);
    ASSERT_EQ(img.h, 480);
    const int f = static_cast<int>(hud_font_px(480));
    // Green line: its band has green pixels and no yellow ones; the yellow line the reverse.
    EXPECT_GT(count_colour(img, 60, 100, 60 + 22 * f, 100 + f, kGreen, 40), 30);
    EXPECT_EQ(count_colour(img, 60, 100, 60 + 22 * f, 100 + f, kYellow, 40), 0);
    EXPECT_GT(count_colour(img, 60, 200, 60 + 30 * f, 200 + f, kYellow, 40), 30);
    EXPECT_EQ(count_colour(img, 60, 200, 60 + 30 * f, 200 + f, kGreen, 40), 0);
    // Nothing drawn left of the lines' column or between the two lines.
    EXPECT_EQ(count_other(img, 0, 0, 58, 480, kHudBg, 2), 0);
    EXPECT_EQ(count_other(img, 0, 100 + f + 2, 320, 198, kHudBg, 2), 0);
    // The note's text inside its box, in its colour; none of it outside.
    EXPECT_GT(count_colour(img, 324, 292, 572, 380, kNoteRed, 50), 30);
    EXPECT_EQ(count_other(img, 330, 390, 640, 480, kHudBg, 2), 0);
    EXPECT_EQ(count_other(img, 590, 250, 640, 480, kHudBg, 2), 0);
}

TEST(HudPicture, WideScreenLayoutPutsTextWhereTheModuleSaid) {
    FLEET_NEEDS_SVG_RENDERER();
    // A line at the right edge region appears there and nowhere near the origin.
    HudScene scene;
    scene.W = 1280;
    scene.H = 720;
    scene.lines = {{0x66FF66, 1000, 600, "[V] = End EVA"}};
    TempRoot dir;
    Image img = Render(dir, "wide", hud_svg(scene));
    ASSERT_TRUE(img.ok());
    const int f = static_cast<int>(hud_font_px(720));
    EXPECT_GT(count_colour(img, 1000, 600, 1000 + 13 * f, 600 + f, kGreen, 40), 20);
    EXPECT_EQ(count_other(img, 0, 0, 990, 720, kHudBg, 2), 0);
    EXPECT_EQ(count_other(img, 0, 0, 1280, 595, kHudBg, 2), 0);
}

TEST(TimelinePicture, CurvesFollowTheirValuesAndStopWhereAVesselWasGone) {
    FLEET_NEEDS_SVG_RENDERER();
    Timeline tl;
    long k = 0;
    for (int i = 0; i <= 100; ++i, ++k) {
        const double t = i * 0.1;
        tl.add("SAT", "mq36", false, "anim 0", t, t / 10, k);                    // ramp 0 -> 1
        if (t < 3 || t > 7) tl.add("SAT", "mq36", false, "anim 1", t, 0.5, k);   // gone in between
        tl.add("SAT", "mq36", true, "LVRS.1", t, t < 5 ? 0 : 2, k);
    }
    TimelineLayout layout;
    TempRoot dir;
    Image img = Render(dir, "timeline", timeline_svg(tl, "test", &layout));
    ASSERT_TRUE(img.ok());
    ASSERT_EQ(img.w, layout.width);
    ASSERT_EQ(img.h, layout.height);
    ASSERT_EQ(layout.areas.size(), 3u);
    const PlotArea& ramp = layout.areas[0];
    const PlotArea& flat = layout.areas[1];
    const PlotArea& status = layout.areas[2];
    ASSERT_EQ(ramp.label, "anim 0");
    ASSERT_EQ(status.label, "LVRS.1");
    ASSERT_NE(ramp.colour, flat.colour);

    auto colour_near = [&](const PlotArea& a, double t, double v) {
        const int c[3] = {hex(a.colour, 0), hex(a.colour, 1), hex(a.colour, 2)};
        const int x = static_cast<int>(std::lround(layout.x_of(t, a)));
        const int y = static_cast<int>(std::lround(layout.y_of(v, a)));
        return count_colour(img, x - 2, y - 2, x + 3, y + 3, c, 40);
    };
    EXPECT_GT(colour_near(ramp, 2, 0.2), 0);
    EXPECT_GT(colour_near(ramp, 8, 0.8), 0);
    EXPECT_EQ(colour_near(ramp, 2, 0.8), 0);
    EXPECT_EQ(colour_near(ramp, 8, 0.2), 0);
    EXPECT_GT(colour_near(flat, 1, 0.5), 0);
    EXPECT_GT(colour_near(flat, 9, 0.5), 0);
    EXPECT_EQ(colour_near(flat, 5, 0.5), 0) << "a gap where the vessel was gone";
    EXPECT_GT(colour_near(status, 2, 0), 0);
    EXPECT_EQ(colour_near(status, 2, 2), 0);
    EXPECT_GT(colour_near(status, 8, 2), 0);
    EXPECT_EQ(colour_near(status, 8, 0), 0);
    // Right of the plots, above the time axis: background only.
    EXPECT_EQ(count_other(img, static_cast<int>(ramp.x1) + 2, 0, layout.width, static_cast<int>(status.y1) + 8, kWhite, 2),
              0);
}

class TimelineSampling : public FleetTest {};

TEST_F(TimelineSampling, LongRunsAreThinnedWithoutLosingTheirShape) {
    fleet::Vessel* sat = Spawn("SAT", "mq36");
    ASSERT_NE(sat, nullptr);
    Timeline tl;
    const long calls = 3 * Timeline::kMaxSamples + 17;
    for (long i = 0; i < calls; ++i) {
        sat->iface->SetAnimation(0, static_cast<double>(i) / calls);
        tl.sample(static_cast<double>(i), false);
    }
    EXPECT_LE(tl.samples(), Timeline::kMaxSamples);
    EXPECT_GT(tl.samples(), Timeline::kMaxSamples / 4);
    ASSERT_FALSE(tl.tracks().empty());
    const Series& s = tl.tracks()[0].anims.at(0);
    ASSERT_EQ(s.runs.size(), 1u) << "thinning must not cut a run";
    const Series::Run& r = s.runs[0];
    EXPECT_EQ(r.t.front(), 0.0f);
    EXPECT_GT(r.t.back(), 0.99 * (calls - 1));
    for (size_t i = 0; i < r.t.size(); ++i) {
        ASSERT_NEAR(r.v[i], r.t[i] / calls, 1e-5) << "sample " << i << " lost its time";
        if (i) {
            ASSERT_GT(r.t[i], r.t[i - 1]);
        }
    }
}

TEST(StateLines, SplitsTheSavedScenarioByVessel) {
    const std::string text =
        "BEGIN_ENVIRONMENT\n  System Sol\nEND_ENVIRONMENT\nBEGIN_SHIPS\n"
        "A:mq36\n  STATUS Orbiting Earth\n  RPOS 1 2 3\n  LVRS 2 1.0000\nEND\n"
        "B:box\nEND\n"
        "C:x/y\n  SPT 1 200.0000 0.3491 1.0000\nEND\nEND_SHIPS\n";
    auto blocks = state_lines_by_vessel(text);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].first, "A");
    EXPECT_EQ(blocks[0].second, (std::vector<std::string>{"STATUS Orbiting Earth", "RPOS 1 2 3", "LVRS 2 1.0000"}));
    EXPECT_TRUE(blocks[1].second.empty());
    EXPECT_EQ(blocks[2].second, (std::vector<std::string>{"SPT 1 200.0000 0.3491 1.0000"}));
    EXPECT_TRUE(is_host_tag("RPOS"));
    EXPECT_FALSE(is_host_tag("LVRS"));
}

}  // namespace
