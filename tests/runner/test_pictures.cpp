// The pictures, rendered by a real SVG renderer and read back pixel by pixel: HUD lines where
// their pixels fall and in their colours, notes in their boxes, the background elsewhere; the
// timeline's curves where their values put them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

#include "VesselAPI.h"
#include "fleet_test.h"
#include "hud_picture.h"
#include "run_event.h"
#include "state_lines.h"
#include "svg.h"
#include "timeline.h"
#include "trace.h"
#include "lanes.h"
#include "report.h"
#include "runner_util.h"
#include "scene.h"
#include "state_record.h"
#include "text.h"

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

// The columns [first, last] of a band in which some pixel is not the background, or {-1, -1}.
std::pair<int, int> InkColumns(const Image& img, int y0, int y1) {
    int first = -1, last = -1;
    for (int x = 0; x < img.w; ++x)
        if (count_other(img, x, y0, x + 1, y1, kHudBg, 30) > 0) {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}

fleet::HudItem TextItem(int x, int y, const std::string& text, const fleet::HudFont& font, int halign = 0) {
    fleet::HudItem it;
    it.kind = fleet::HudItem::kText;
    it.points = {{x, y}};
    it.text = text;
    it.font = font;
    it.halign = halign;
    it.width = fleet::hud_text_width(font, text.c_str(), static_cast<int>(text.size()));
    it.text_colour = 0x00FFFFFF;
    return it;
}

// A HUD of plain text drawn item by item is the very picture its text lines give.
TEST(HudPicture, PlainTextItemsWriteWhatTheLinesWrite) {
    HudScene lines;
    lines.W = 640;
    lines.H = 480;
    lines.lines = {{0x66FF66, 60, 100, "[B] = Spotlight On/Off"}, {0x66FFFF, 60, 200, "Spread 20\xB0"}};
    HudScene items = lines;
    fleet::HudFont hud_font;
    hud_font.height = fleet::hud_font_height(480);
    for (const fleet::HudText& t : lines.lines) {
        items.items.push_back(TextItem(t.x, t.y, t.text, hud_font));
        items.items.back().text_colour = t.colour;
    }
    EXPECT_EQ(hud_svg(items), hud_svg(lines));
}

// Text is as wide on the picture as GetTextWidth says, in the HUD's own font and in others,
// aligned as set; shapes fill with the brush and outline with the pen.
TEST(HudPicture, TextWidthsAndShapesAreDrawnAsTheSketchpadSaid) {
    FLEET_NEEDS_SVG_RENDERER();
    HudScene scene;
    scene.W = 800;
    scene.H = 600;
    fleet::HudFont hud_font, arial;
    hud_font.height = fleet::hud_font_height(600);
    arial.height = 28;
    arial.prop = true;
    arial.face = "Arial";
    const std::string words = "Mass 4200 kg in orbit";
    scene.items.push_back(TextItem(40, 40, words, hud_font));
    scene.items.push_back(TextItem(40, 120, words, arial));
    scene.items.push_back(TextItem(700, 200, "RIGHT", arial, 2));   // right-aligned: ends at 700
    fleet::HudItem box;
    box.kind = fleet::HudItem::kRectangle;
    box.points = {{100, 400}, {200, 500}};
    box.filled = true;
    box.brush_colour = 0x00FF0000;   // blue
    box.pen_style = 0;
    scene.items.push_back(box);
    const std::string svg = hud_svg(scene);

    TempRoot dir;
    Image img = Render(dir, "items", svg);
    ASSERT_TRUE(img.ok());
    // Each text's ink spans its measured width, to within a glyph's side bearings.
    const int tol = 4;
    for (std::size_t i : {0u, 1u}) {
        const fleet::HudItem& t = scene.items[i];
        const auto ink = InkColumns(img, t.points[0][1], t.points[0][1] + t.font.height);
        SCOPED_TRACE(i);
        EXPECT_NEAR(ink.first, t.points[0][0], tol);
        EXPECT_NEAR(ink.second - ink.first + 1, t.width, 2 * tol);
    }
    const auto right = InkColumns(img, 200, 200 + 28);
    EXPECT_NEAR(right.second, 700, tol);
    EXPECT_NEAR(right.second - right.first + 1, scene.items[2].width, 2 * tol);
    const int kBlue[3] = {0, 0, 255};
    EXPECT_GT(count_colour(img, 101, 401, 199, 499, kBlue, 10), 98 * 98 - 10);
    EXPECT_EQ(count_colour(img, 202, 400, 300, 500, kBlue, 10), 0);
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

// Times and values past the range of a float (a run at a huge time acceleration) still make
// a picture of finite numbers only.
TEST(TimelinePicture, EveryNumberItWritesIsFinite) {
    Timeline tl;
    const double times[] = {0, 1e30, 1e39, 1e300};
    long k = 0;
    for (double t : times) {
        tl.add("SAT", "mq36", false, "anim 0", t, t, k);
        tl.add("SAT", "mq36", true, "LVRS.1", t, k, k);
        ++k;
    }
    TimelineLayout layout;
    const std::string svg = timeline_svg(tl, "huge", &layout);
    for (const char* bad : {"inf", "nan", "INF", "NAN"}) EXPECT_EQ(svg.find(bad), std::string::npos) << bad;
    EXPECT_NE(svg.find("<polyline"), std::string::npos);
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

class StateSnapshotOfModules : public FleetTest {};

// The per-frame snapshot reads each module's own lines only; its values are the ones the saved
// scenario holds, vessel by vessel, and the host's own lines are not written for it at all.
TEST_F(StateSnapshotOfModules, HoldsTheSavedScenariosOwnValuesWithoutTheHostsLines) {
    ASSERT_NE(Spawn("SAT", "mq36"), nullptr);
    ASSERT_NE(Spawn("LAMP", "spot_light"), nullptr);
    ASSERT_NE(Spawn("TANK", "mq36/tank"), nullptr);   // a class without a module
    ASSERT_NE(Spawn("EV", "mq36/ev1"), nullptr);
    const StateSnapshot snap = state_snapshot();
    const auto saved = state_lines_by_vessel(fleet::save_scenario_text());
    ASSERT_EQ(snap.vessels.size(), saved.size());
    size_t values = 0;
    for (size_t i = 0; i < saved.size(); ++i) {
        const std::vector<StateValue> want = state_values(saved[i].second);
        const std::vector<StateValue>* got = snap.of(saved[i].first);
        ASSERT_NE(got, nullptr) << saved[i].first;
        ASSERT_EQ(got->size(), want.size()) << saved[i].first;
        for (size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ((*got)[k].tag, want[k].tag);
            EXPECT_EQ((*got)[k].k, want[k].k);
            EXPECT_EQ((*got)[k].text, want[k].text);
            EXPECT_EQ((*got)[k].integer, want[k].integer);
        }
        values += want.size();
        std::string own;
        fleet::own_state_lines(*fleet::vessel(saved[i].first), &own);
        const auto own_block = state_lines_by_vessel("BEGIN_SHIPS\nX:y\n" + own + "END\nEND_SHIPS\n");
        ASSERT_EQ(own_block.size(), 1u);
        for (const std::string& line : own_block[0].second)
            EXPECT_FALSE(is_host_tag(line.substr(0, line.find(' ')))) << saved[i].first << ": " << line;
    }
    EXPECT_GT(values, 10u);
    // Looked up in any order, each vessel is found.
    for (size_t i = saved.size(); i-- > 0;) EXPECT_NE(snap.of(saved[i].first), nullptr);
    EXPECT_EQ(snap.of("nobody"), nullptr);
}

// What every field of two vessels' values holds, for comparing snapshots.
std::string Described(const StateSnapshot& snap) {
    std::ostringstream o;
    for (const auto& [name, values] : snap.vessels) {
        o << name << ":";
        for (const StateValue& sv : values)
            o << " " << sv.tag << "." << sv.k << "=" << sv.text << (sv.integer ? "i" : "r") << sv.value;
        o << "\n";
    }
    return o.str();
}

// A snapshot taken again every frame keeps its storage but always holds what a fresh one
// holds: a value that changed, a vessel gone from the middle of the list, a new one, and one
// made again under the name of a vessel that went.
TEST_F(StateSnapshotOfModules, TakenAgainItHoldsWhatAFreshOneHolds) {
    ASSERT_NE(Spawn("SAT", "mq36"), nullptr);
    fleet::Vessel* sm = Spawn("SM1", "mq36_sm1", _V(7.0e6, 100, 0));
    ASSERT_NE(sm, nullptr);
    ASSERT_NE(Spawn("LAMP", "spot_light", _V(7.0e6, 200, 0)), nullptr);
    StateSnapshot kept;
    kept.take();
    ASSERT_EQ(Described(kept), Described(state_snapshot()));
    const std::string before = Described(kept);
    const std::vector<StateValue>* lights = kept.of("SM1");
    ASSERT_NE(lights, nullptr);
    ASSERT_FALSE(lights->empty());
    const double light = lights->front().value;

    ASSERT_TRUE(fleet::set_focus(sm->handle));
    fleet::send_key(OAPI_KEY_B);   // the bay light: its LHT line changes
    fleet::step();
    kept.take();
    EXPECT_EQ(Described(kept), Described(state_snapshot()));
    EXPECT_NE(Described(kept), before);
    EXPECT_NE(kept.of("SM1")->front().value, light);

    ASSERT_TRUE(fleet::delete_vessel(fleet::vessel("SM1")->handle));
    kept.take();
    EXPECT_EQ(Described(kept), Described(state_snapshot()));
    EXPECT_EQ(kept.of("SM1"), nullptr);

    ASSERT_TRUE(fleet::delete_vessel(fleet::vessel("SAT")->handle));
    ASSERT_NE(Spawn("SAT", "spot_light", _V(7.0e6, 300, 0)), nullptr);   // the name again, another class
    ASSERT_NE(Spawn("EV", "mq36/ev1", _V(7.0e6, 400, 0)), nullptr);
    kept.take();
    EXPECT_EQ(Described(kept), Described(state_snapshot()));
    EXPECT_EQ(kept.vessels.size(), 3u);
}

// A value is a number as strtol, else strtod, reads the whole of its text; an integer when
// strtol takes it all.
TEST(StateLines, ValuesAreReadAsStrtolAndStrtodReadThem) {
    const std::vector<StateValue> values = state_values(
        {"TAG 7 -12 +5 -0 0.5000 -0.0000 .5 1. 1e3 0x10 1e400 -1e400 1e-400 5e-324 99999999999999999999 nan -inf "
         "12abc - + 0x 1e"});
    const char* const words[] = {"7",    "-12",    "+5",     "-0",     "0.5000", "-0.0000", ".5",
                                 "1.",   "1e3",    "0x10",   "1e400",  "-1e400", "1e-400",  "5e-324",
                                 "99999999999999999999", "nan", "-inf", "12abc", "-", "+", "0x", "1e"};
    ASSERT_EQ(values.size(), std::size(words));
    for (size_t i = 0; i < values.size(); ++i) {
        const StateValue& sv = values[i];
        SCOPED_TRACE(words[i]);
        EXPECT_EQ(sv.tag, "TAG");
        EXPECT_EQ(sv.k, static_cast<int>(i) + 1);
        EXPECT_EQ(sv.text, words[i]);
        char* stop = nullptr;
        const long iv = std::strtol(words[i], &stop, 10);
        const bool integer = *stop == '\0' && stop != words[i];
        EXPECT_EQ(sv.integer, integer);
        double want = static_cast<double>(iv);
        if (!integer) {
            want = std::strtod(words[i], &stop);
            if (*stop != '\0' || stop == words[i]) want = std::nan("");
        }
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(sv.value)) << sv.value;
        } else {
            EXPECT_EQ(sv.value, want);
            EXPECT_EQ(std::signbit(sv.value), std::signbit(want));
        }
    }
    EXPECT_TRUE(values[0].integer);
    EXPECT_EQ(values[2].value, 5);         // a sign '+' still makes an integer
    EXPECT_EQ(values[9].value, 16);        // hexadecimal, as strtod reads it
    EXPECT_TRUE(std::isinf(values[10].value));
    EXPECT_TRUE(std::isnan(values[17].value));
    // The host's own lines hold no values of the vessel's.
    EXPECT_TRUE(state_values({"RPOS 1 2 3", "ATTACHED 0:0,SM1", "STATUS Orbiting Earth", "ALT 3"}).empty());
    EXPECT_EQ(state_values({"RPOSX 1", "ALTX 2", "AL 3"}).size(), 3u);
}

class StateRecording : public FleetTest {};

// A long run keeps its action: the frame of an event, the one before it and every frame for a
// while after it stay, as do a status change and the frame before it (with no event at all),
// while the frames in between are thinned to stay within the record's size.
TEST_F(StateRecording, KeepsEventsAndStatusChangesAtTheirFramesAndThinsTheRest) {
    fleet::Vessel* sat = Spawn("SAT", "mq36");
    ASSERT_NE(sat, nullptr);
    ASSERT_TRUE(fleet::set_focus(sat->handle));
    StateRecord rec;
    const long frames = 20000, event = 5000, press = 9000;
    for (long f = 1; f <= frames; ++f) {
        if (f == press) fleet::queue_key(OAPI_KEY_N);   // the louvres start to open, no event
        fleet::step();
        const StateSnapshot states = state_snapshot();
        rec.sample(f, fleet::simtime(), &states, f == event);
    }
    rec.finish();
    const auto& samples = rec.samples();
    EXPECT_LE(samples.size(), StateRecord::kMaxSamples);
    auto kept = [&](long frame) {
        return std::any_of(samples.begin(), samples.end(), [&](const StateRecord::Sample& s) { return s.frame == frame; });
    };
    const long dense = static_cast<long>(StateRecord::kDenseAfter / 0.02);
    for (long f = event - 1; f <= event + dense - 1; ++f) EXPECT_TRUE(kept(f)) << "frame " << f << " near the event";
    // The louvre status's change, found in the record: its frame and the one before it.
    const auto& cols = rec.columns();
    const auto status = std::find_if(cols.begin(), cols.end(), [](const StateRecord::Column& c) {
        return c.name == "louvres status";
    });
    ASSERT_NE(status, cols.end());
    EXPECT_EQ(status->kind, StateRecord::Kind::kStatus);
    EXPECT_FALSE(status->meanings.empty()) << "the lane table's names of its values";
    const int column = static_cast<int>(status - cols.begin());
    auto value_at = [&](const StateRecord::Sample& s) {
        for (const auto& [c, v] : s.rows.at(0).values)
            if (c == column) return v;
        return std::nan("");
    };
    long changed = -1;
    for (size_t i = 1; i < samples.size() && changed < 0; ++i)
        if (value_at(samples[i]) != value_at(samples[i - 1])) {
            changed = samples[i].frame;
            EXPECT_EQ(samples[i - 1].frame, changed - 1) << "the frame before the change is kept";
        }
    EXPECT_GE(changed, press);
    EXPECT_LE(changed, press + 2);
    // Away from both, the record is thinned: far fewer samples than frames, evenly spread.
    const long late = std::count_if(samples.begin(), samples.end(), [&](const StateRecord::Sample& s) {
        return s.frame > press + 5 * dense;
    });
    EXPECT_GT(late, 50);
    EXPECT_LT(late, (frames - press) / 4);
    EXPECT_EQ(samples.back().frame, frames) << "the last frame stays";
}

// Many vessels: the record is thinned by the values it holds as well, events or not, and keeps
// its first and last frames.
TEST_F(StateRecording, ManyVesselsStayWithinTheValuesBudget) {
    for (int i = 0; i < 20; ++i) ASSERT_NE(Spawn("T" + std::to_string(i), "mq36/tank", _V(7.0e6 + 10.0 * i, 0, 0)), nullptr);
    StateRecord rec;
    rec.max_values = 5000;
    for (long f = 1; f <= 600; ++f) {
        fleet::step();
        const StateSnapshot states = state_snapshot();
        rec.sample(f, fleet::simtime(), &states, f % 10 == 0);   // an event every tenth frame
        ASSERT_LE(rec.values(), rec.max_values) << "frame " << f;
    }
    rec.finish();
    ASSERT_GT(rec.samples().size(), 5u);
    EXPECT_EQ(rec.samples().front().frame, 1);
    EXPECT_EQ(rec.samples().back().frame, 600);
    EXPECT_EQ(rec.samples().front().rows.size(), 20u);
}

// The state table's thruster-group levels are the simulator API's, for the groups a vessel has.
TEST_F(StateRecording, RecordsTheLevelsOfTheThrusterGroupsAVesselHas) {
    fleet::Vessel* tz = Spawn("TZ", "amber_kite/tz49_east");
    ASSERT_NE(tz, nullptr);
    ASSERT_NE(tz->iface->GetGroupThrusterCount(THGROUP_MAIN), 0u) << "the telescope's stack has a main engine";
    tz->iface->SetThrusterGroupLevel(THGROUP_MAIN, 0.25);
    StateRecord rec;
    rec.sample(1, 0.02, nullptr, true);
    ASSERT_EQ(rec.samples().size(), 1u);
    std::map<std::string, double> got;
    for (const auto& [c, v] : rec.samples()[0].rows.at(0).values)
        if (rec.columns()[static_cast<size_t>(c)].kind == StateRecord::Kind::kThrust) got[rec.columns()[static_cast<size_t>(c)].name] = v;
    ASSERT_EQ(got.count("main thrust"), 1u);
    EXPECT_DOUBLE_EQ(got["main thrust"], tz->iface->GetThrusterGroupLevel(THGROUP_MAIN));
    EXPECT_GT(got["main thrust"], 0);
    for (const auto& [name, v] : got) EXPECT_TRUE(v >= 0 && v <= 1) << name;
    EXPECT_EQ(got.count("back thrust") == 1, tz->iface->GetGroupThrusterCount(THGROUP_ATT_BACK) > 0);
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

namespace {

// The colour a stroke of `css` at `opacity` takes over a white background.
void over_white(const std::string& css, double opacity, int out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = static_cast<int>(std::lround(opacity * hex(css, i) + (1 - opacity) * 255));
}

}  // namespace

TEST(TimelinePicture, LanesGoByTheirNamesStatusesByTheirMeaningsAndEventsAreMarked) {
    FLEET_NEEDS_SVG_RENDERER();
    Timeline tl;
    const std::vector<std::pair<long, std::string>> hatch = {{0, "closed"}, {1, "opening"}, {2, "open"}};
    for (int i = 0; i <= 200; ++i) {
        const double t = i * 0.5;
        tl.add("SAT", "mq36", false, "anim 7", t, 0, i, "hatch 2");   // never moves
        tl.add("SAT", "mq36", false, "anim 1", t, t / 100, i, "HGA deployment");
        tl.add("SAT", "mq36", true, "HTCH.3", t, t < 40 ? 0 : t < 60 ? 1 : 2, i, "hatch 2 status", &hatch);
    }
    const std::vector<RunEvent> events = {{30, "key", "J to SM1", true}, {70, "attached", "TANK1 to MQ36 at MQ1", true},
                                          {50, "check", "not marked", true}};
    TimelineLayout layout;
    const std::string svg = timeline_svg(tl, "named", &layout, events);
    for (const char* s : {">hatch 2<", ">HGA deployment<", ">hatch 2 status<", ">closed<", ">opening<", ">open<",
                          ">J to SM1<", ">TANK1 to MQ36 at MQ1<"})
        EXPECT_NE(svg.find(s), std::string::npos) << s;
    EXPECT_EQ(svg.find("HTCH.3"), std::string::npos);
    EXPECT_EQ(svg.find("not marked"), std::string::npos) << "checks are left to the report";
    // A value that never changes is one segment, not a point per sample.
    const size_t flat = svg.find("points=\"", svg.find(">hatch 2<"));
    ASSERT_NE(flat, std::string::npos);
    const std::string pts = svg.substr(flat + 8, svg.find('"', flat + 8) - flat - 8);
    EXPECT_EQ(std::count(pts.begin(), pts.end(), ','), 2) << pts;

    TempRoot dir;
    Image img = Render(dir, "named", svg);
    ASSERT_TRUE(img.ok());
    ASSERT_EQ(layout.areas.size(), 3u);
    // The lanes lie apart: each its own band, the flat one too.
    EXPECT_GE(layout.areas[1].y0, layout.areas[0].y1);
    EXPECT_GE(layout.areas[2].y0, layout.areas[1].y1);
    // Each lane's name is written left of it.
    for (const PlotArea& a : layout.areas) {
        const int x1 = static_cast<int>(a.label_x), y = static_cast<int>(a.label_y);
        EXPECT_GT(count_other(img, x1 - 60, y - 9, x1 + 1, y + 2, kWhite, 60), 15) << a.name;
    }
    // The event marks: a line in the mark's colour down through the lanes, with its text in the
    // strip above; nothing of that colour a few pixels off the line.
    ASSERT_EQ(layout.marks.size(), 2u);
    for (const EventMark& m : layout.marks) {
        EXPECT_TRUE(m.labelled);
        int c[3];
        over_white(m.colour, 0.55, c);
        const int x = static_cast<int>(std::floor(m.x));
        const PlotArea& lane = layout.areas[2];
        EXPECT_GT(count_colour(img, x - 1, static_cast<int>(m.y0) + 14, x + 2, static_cast<int>(lane.y0) - 6, c, 40),
                  5)
            << m.t;
        EXPECT_EQ(count_colour(img, x + 4, static_cast<int>(lane.y0), x + 8, static_cast<int>(lane.y1), c, 40), 0)
            << m.t;
        const int full[3] = {hex(m.colour, 0), hex(m.colour, 1), hex(m.colour, 2)};
        EXPECT_GT(count_colour(img, static_cast<int>(m.label_x0), static_cast<int>(m.y0) - 2,
                               static_cast<int>(m.label_x1), static_cast<int>(m.y0) + 11, full, 60),
                  10)
            << m.t;
    }
}

TEST(TimelinePicture, CrowdedEventLabelsNeverOverlap) {
    Timeline tl;
    const std::vector<std::pair<long, std::string>> meanings = {{0, "stowed"}, {1, "deploying"}, {2, "deployed"}};
    for (int i = 0; i <= 1000; ++i) {   // a 5000 s run; the status changes every 15 s
        tl.add("SAT", "mq36", false, "anim 0", i * 5.0, 0.5, i);
        tl.add("SAT", "mq36", true, "HGAS.1", i * 5.0, (i / 3) % 3, i, "HGA status", &meanings);
    }
    std::vector<RunEvent> events;
    for (int i = 0; i < 60; ++i)
        events.push_back({1000 + i * 3.0, "key", "NUMPAD" + std::to_string(i % 10) + " held by EV1 for 2.50 s", true});
    events.push_back({4999, "deleted", "EV1 and a long text that reaches past the right edge", true});
    TimelineLayout layout;
    const std::string svg = timeline_svg(tl, "crowded", &layout, events);
    ASSERT_EQ(layout.marks.size(), events.size()) << "every event is marked, labelled or not";
    int labelled = 0;
    for (size_t i = 0; i < layout.marks.size(); ++i) {
        const EventMark& a = layout.marks[i];
        if (!a.labelled) continue;
        ++labelled;
        EXPECT_GE(a.label_x0, 0);
        EXPECT_LE(a.label_x1, layout.width);
        for (size_t j = 0; j < i; ++j) {
            const EventMark& b = layout.marks[j];
            if (b.labelled && b.row == a.row) {
                EXPECT_TRUE(a.label_x0 >= b.label_x1 || b.label_x0 >= a.label_x1) << i << " overlaps " << j;
            }
        }
    }
    EXPECT_GT(labelled, 6);
    // The status' values are written where they keep clear of each other.
    const PlotArea& status = layout.areas.back();
    ASSERT_TRUE(status.step);
    ASSERT_GT(status.values.size(), 10u);
    for (size_t i = 1; i < status.values.size(); ++i) EXPECT_GE(status.values[i].first, status.values[i - 1].second);
    EXPECT_LE(status.values.back().second, layout.width);
    EXPECT_TRUE(layout.marks.back().labelled) << "the label at the right edge is written leftward";
    // The time axis' labels keep apart: ticks at least a label's width from each other.
    std::vector<double> ticks;
    for (size_t p = svg.find("text-anchor=\"middle\">"); p != std::string::npos;
         p = svg.find("text-anchor=\"middle\">", p + 1)) {
        const size_t x = svg.rfind("<text x=\"", p);
        ticks.push_back(std::stod(svg.substr(x + 9)));
    }
    ASSERT_GE(ticks.size(), 3u);
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GT(ticks[i] - ticks[i - 1], 40);
}

// Names and texts that are not valid UTF-8 (a Windows-1252 name), control bytes and markup
// characters: every picture and the report stay well-formed, with the text converted.
TEST(PictureText, NamesThatAreNotUtf8AreConvertedAndEscaped) {
    const std::string name = "Sat\xE9<&>\x01";
    Timeline tl;
    for (int i = 0; i < 10; ++i) tl.add(name, "cls\xFF", false, "anim 0", i, 0.1 * i, i, "arm \x96 wrist");
    const std::vector<RunEvent> events = {{3, "created", name + " (cls\xFF)", true}};
    const std::string svg = timeline_svg(tl, "run of " + name, nullptr, events);
    EXPECT_TRUE(valid_utf8(svg));
    EXPECT_NE(svg.find("Sat\xC3\xA9&lt;&amp;&gt;\xEF\xBF\xBD"), std::string::npos);
    EXPECT_NE(svg.find("arm \xE2\x80\x93 wrist"), std::string::npos);
#ifndef _WIN32   // rendered in the Linux build only (FLEET_NEEDS_SVG_RENDERER)
    TempRoot dir;
    EXPECT_TRUE(Render(dir, "names", svg).ok()) << "the renderer refuses the picture";
#endif

    HudScene hud;
    hud.title = "HUD of " + name;
    hud.lines = {{0x66FF66, 10, 10, "Spread 20\xB0 <\x01>"}};
    const std::string hud_picture = hud_svg(hud);
    EXPECT_TRUE(valid_utf8(hud_picture));
    EXPECT_NE(hud_picture.find("<title>HUD of Sat\xC3\xA9&lt;&amp;&gt;\xEF\xBF\xBD</title>"), std::string::npos);

    // The report's text is in its title and in the run object, which no text can end early.
    ReportInput in;
    in.title = name;
    in.scenario = "Scenarios/" + name + ".scn";
    in.events = events;
    in.events.push_back({4, "check", "</script><script>alert(1)</script> \xE9", false, name + ".lua:3"});
    const std::string html = report_html(in);
    EXPECT_TRUE(valid_utf8(html));
    EXPECT_NE(html.find("<title>Run report: Sat\xC3\xA9&lt;&amp;&gt;\xEF\xBF\xBD</title>"), std::string::npos);
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
    EXPECT_NE(html.find("\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\\u003c/script\\u003e \xC3\xA9"),
              std::string::npos);
    EXPECT_NE(html.find("\"where\":\"Sat\xC3\xA9\\u003c\\u0026\\u003e\\u0001.lua:3\""), std::string::npos);
}

TEST(TextConversion, Utf8IsKeptAndAnythingElseIsReadAsWindows1252) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},                  // valid UTF-8 stays
        {"caf\xE9", "caf\xC3\xA9"},                      // Windows-1252
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                // an overlong form is not UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},   // nor is a surrogate
        {"\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},            // nor a cut sequence
        {"\xF0\x9F\x9A\x80", "\xF0\x9F\x9A\x80"},        // four bytes, valid
    };
    for (const auto& c : cases) EXPECT_EQ(to_utf8(c.in), c.out) << c.in;
    EXPECT_EQ(xml_escape("a\xFF<b"), "a\xEF\xBF\xBD&lt;b");
    EXPECT_EQ(json_string("a\"\\\n</script>\x01\xFF"), "\"a\\\"\\\\\\n\\u003c/script\\u003e\\u0001\\ufffd\"");
}

// The numbers of the pictures and of the report's run object are "%.*f" without trailing zeros
// or a zero's sign: the same characters for ties at the last decimal, carries, the largest
// doubles (never cut short) and the smallest, at every number of decimals they are written with.
TEST(PictureText, ShortNumbersAreWhatPrintfWritesWithoutTrailingZeros) {
    auto printf_short = [](double v, int decimals) {
        std::vector<char> buf(400);
        std::snprintf(buf.data(), buf.size(), "%.*f", decimals, v);
        std::string s = buf.data();
        if (s.find('.') != std::string::npos) {
            s.erase(s.find_last_not_of('0') + 1);
            if (s.back() == '.') s.pop_back();
        }
        return s == "-0" ? std::string("0") : s;
    };
    std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1.5, 2.5, 0.125, 0.0625, -0.0001, 1e-13, 0.999999999999,
                                  9.9999999995, 7000000.480123456, -7546.05, 1e22, 1e300, -1.7976931348623157e308,
                                  5e-324, 0.1, 1.0 / 3.0};
    for (int k = -300; k <= 300; ++k) values.push_back(k / 1024.0);
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 3000; ++i) values.push_back(unit(random) * std::pow(10.0, static_cast<int>(random() % 20) - 6));
    for (int i = 0; i < 2000; ++i) {   // any finite double at all
        const std::uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) values.push_back(d);
    }
    // Halves at the twelfth decimal and just beside them; the largest values written exactly
    // without falling back, and past them.
    for (int k = 1; k < 64; k += 2) values.push_back(k / 4096.0 / 1024.0 / 1024.0);
    for (double x : {4.611686018427387904e6, 4.611686018427387904e9, 4.611686018427387904e14, 9.007199254740992e15,
                     9.007199254740993e15, 1.8446744073709552e19})
        for (double y : {std::nextafter(x, 0.0), x, std::nextafter(x, HUGE_VAL)}) {
            values.push_back(y);
            values.push_back(-y);
        }
    for (double v : values)
        for (int decimals = 0; decimals <= kMaxShortDecimals; ++decimals)
            ASSERT_EQ(short_number(v, decimals), printf_short(v, decimals)) << v << " with " << decimals;
    EXPECT_EQ(short_number(7.25, 1), "7.2");   // a tie goes to the even digit
    EXPECT_EQ(short_number(-0.04, 1), "0");
    EXPECT_EQ(short_number(std::nan(""), 3), "0");
    std::string o = "x";
    append_short_number(o, HUGE_VAL, 3);
    EXPECT_EQ(o, "x");
}

class ScenePicture : public FleetTest {};

TEST_F(ScenePicture, VesselsPathsAndLinksWhereTheyWere) {
    FLEET_NEEDS_SVG_RENDERER();
    fleet::Vessel* sat = Spawn("SAT", "mq36");
    fleet::Vessel* tank = Spawn("TANK", "mq36/tank", _V(7.0e6, 0, 0));
    ASSERT_NE(sat, nullptr);
    ASSERT_NE(tank, nullptr);
    ASSERT_TRUE(fleet::set_focus(sat->iface->GetHandle()));
    SceneRecord rec;
    // The tank goes 20 m along the satellite's x, then 10 m along its z.
    for (int i = 0; i <= 30; ++i) {
        const VECTOR3 off = i <= 20 ? _V(i, 0, 0) : _V(20, 0, i - 20);
        fleet::place(tank->iface->GetHandle(), _V(7.0e6, 0, 0) + off);
        rec.sample(i, true);
    }
    ASSERT_EQ(rec.reference(), "SAT");
    ASSERT_EQ(rec.samples().size(), 31u);
    SceneLayout layout;
    const std::string svg = scene_svg(rec, "scene", -1, &layout);
    EXPECT_NE(svg.find("SAT&apos;s body frame"), std::string::npos);
    TempRoot dir;
    Image img = Render(dir, "scene", svg);
    ASSERT_TRUE(img.ok());
    ASSERT_EQ(img.w, layout.width);
    const int tank_index = rec.vessels()[0].name == "TANK" ? 0 : 1;
    const std::string& colour = layout.colours[static_cast<size_t>(tank_index)];
    int path[3];
    over_white(colour, 0.6, path);
    auto around = [&](int view, double x, double y, double z, const int rgb[3], int tol) {
        double px, py;
        layout.pixel(view, x, y, z, px, py);
        const int ix = static_cast<int>(std::lround(px)), iy = static_cast<int>(std::lround(py));
        return count_colour(img, ix - 2, iy - 2, ix + 3, iy + 3, rgb, tol);
    };
    // From above the path runs along x and then up the page along z; from the right it runs
    // along z only. Away from it, no path.
    EXPECT_GT(around(0, 5, 0, 0, path, 45), 0);
    EXPECT_GT(around(0, 15, 0, 0, path, 45), 0);
    EXPECT_GT(around(0, 20, 0, 5, path, 45), 0);
    EXPECT_EQ(around(0, 10, 0, 6, path, 45), 0);
    EXPECT_GT(around(1, 0, 0, 5, path, 45), 0);
    // The tank's marker sits at its last place, (20, 0, 10).
    const int full[3] = {hex(colour, 0), hex(colour, 1), hex(colour, 2)};
    EXPECT_GT(around(0, 20, 0, 10, full, 40), 0);
    EXPECT_GT(around(1, 0, 0, 10, full, 40), 0);
    // Only the part of the run up to a sample: the path stops there.
    SceneLayout early;
    const std::string part = scene_svg(rec, "scene", 10, &early);
    EXPECT_LT(part.size(), svg.size());

    // Attached to the satellite's point, the tank is joined to it by a dashed line.
    ASSERT_FALSE(sat->child_points.empty());
    ASSERT_FALSE(tank->parent_points.empty());
    ASSERT_TRUE(sat->iface->AttachChild(tank->iface->GetHandle(), sat->child_points[0]->handle,
                                        tank->parent_points[0]->handle));
    rec.sample(31, true);
    SceneLayout linked;
    const std::string with_link = scene_svg(rec, "scene", -1, &linked);
    ASSERT_NE(with_link.find("class=\"link\""), std::string::npos);
    Image li = Render(dir, "linked", with_link);
    ASSERT_TRUE(li.ok());
    const VECTOR3 at = tmul(sat->R, tank->pos - sat->pos);
    const int dark[3] = {0x33, 0x33, 0x33};
    int on_line = 0;
    for (double f : {0.2, 0.35, 0.5, 0.65, 0.8}) {
        double px, py;
        linked.pixel(0, f * at.x, f * at.y, f * at.z, px, py);
        const int ix = static_cast<int>(std::lround(px)), iy = static_cast<int>(std::lround(py));
        on_line += count_colour(li, ix - 1, iy - 1, ix + 2, iy + 2, dark, 30) > 0;
    }
    EXPECT_GE(on_line, 3) << "the link runs from the satellite to the tank";
}

TEST(LaneTables, NamesMeaningsAndTheLinesThatCannotBeUsed) {
    std::vector<LaneProblem> problems;
    const LaneTable t = parse_lanes(
        "; the class's lanes\n"
        "ANIM 0 = louvres\n"
        "anim 2 = HGA azimuth   ; a comment\n"
        "htch 1 = hatch 1 status | 0 closed | 1 opening | 2 open | 3 closing\n"
        "HTCH 2 = hatch 1 position\n"
        "SLPS 4 = reserved | -\n"
        "LVRS = no index\n"          // 7
        "LVRS 0 = from zero\n"       // 8
        "LVRS 1 = louvres\n"         // 9: the animation's name
        "LVRS 2 = x | open\n"        // 10: no value
        "ANIM 1 = a | 0 no\n"        // 11: animations have no meanings
        "no equals sign\n"           // 12
        "ANIM 3 = parent\n"          // 13: a fixed column of the trace
        "ANIM 4294967296 = big\n"    // 14: beyond an int
        "LVRS 3 = nul\x01name\n",    // 15: a control character
        &problems);
    EXPECT_EQ(t.anim_name(0), "louvres");
    EXPECT_EQ(t.anim_name(2), "HGA azimuth");
    EXPECT_EQ(t.anim_name(1), "anim 1");
    EXPECT_EQ(t.field_name("HTCH", 1), "hatch 1 status");
    EXPECT_EQ(t.field_name("htch", 2), "hatch 1 position") << "tags are read without regard to case";
    EXPECT_EQ(t.field_name("HTCH", 3), "HTCH.3");
    EXPECT_EQ(t.meaning("HTCH", 1, 3), "closing");
    EXPECT_EQ(t.meaning("HTCH", 1, 7), "");
    ASSERT_NE(t.field("SLPS", 4), nullptr);
    EXPECT_TRUE(t.field("SLPS", 4)->hidden);
    EXPECT_EQ(t.field("LVRS", 2), nullptr);
    std::vector<int> lines;
    for (const LaneProblem& p : problems) lines.push_back(p.line);
    EXPECT_EQ(lines, (std::vector<int>{7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(t.anim_name(3), "anim 3");
    EXPECT_EQ(t.anim_name(0), "louvres") << "not overwritten by an index cut to an int";
    EXPECT_EQ(t.field("LVRS", 3), nullptr);
    EXPECT_NE(problems[2].text.find("'louvres' is already given to ANIM 0"), std::string::npos) << problems[2].text;
    EXPECT_EQ(t.field("LVRS", 1), nullptr);

    // Every table the project keeps reads without a problem.
    for (const char* file : {"Config/Vessels/mq36", "Config/Vessels/mq36_sm1", "Config/Vessels/mq36/ev1",
                             "Config/Vessels/mq36/ev2", "Config/Vessels/halyard", "Config/Vessels/spot_light",
                             "Config/Vessels/amber_kite/tz49_east", "Config/Vessels/amber_kite/tz49_west",
                             "examples/addon/Config/Vessels/signal_mast"}) {
        std::ifstream in(std::string(FLEET_SOURCE_DIR) + "/" + file + ".lanes");
        ASSERT_TRUE(in) << file;
        std::stringstream text;
        text << in.rdbuf();
        std::vector<LaneProblem> found;
        const LaneTable table = parse_lanes(text.str(), &found);
        EXPECT_TRUE(found.empty()) << file << ":" << found.front().line << ": " << found.front().text;
        EXPECT_FALSE(table.fields.empty()) << file;
    }
}

class HudRecording : public FleetTest {};

TEST_F(HudRecording, KeepsEachChangeOnceAndStaysSmallOnLongRuns) {
    fleet::Vessel* sm1 = Spawn("SM1", "mq36_sm1");
    ASSERT_NE(sm1, nullptr);
    ASSERT_TRUE(fleet::set_focus(sm1->iface->GetHandle()));
    HudRecord rec(640, 360);
    for (int i = 0; i < 5; ++i) rec.sample(i, true);   // nothing changed
    ASSERT_EQ(rec.shots().size(), 1u);
    EXPECT_NE(rec.pictures()[0].find("[J] = Spawn EV1 Astronaut"), std::string::npos);
    EXPECT_NE(rec.pictures()[0].find("HUD of SM1 (mq36_sm1)"), std::string::npos);
    // A long run of changes: the record keeps to its size, the latest picture stays, and every
    // shot shows a picture that is there.
    NOTEHANDLE note = oapiCreateAnnotation(false, 1, _V(1, 1, 1));
    for (int i = 0; i < 3000; ++i) {
        oapiAnnotationSetText(note, ("count " + std::to_string(i)).c_str());   // a new picture each time
        rec.sample(10 + i, i % 7 == 0);
    }
    oapiAnnotationSetText(note, "the end");
    rec.sample(5000, true);
    EXPECT_LE(rec.shots().size(), HudRecord::kMaxShots);
    EXPECT_GT(rec.shots().size(), HudRecord::kMaxShots / 4);
    EXPECT_LE(rec.pictures().size(), rec.shots().size());
    for (size_t i = 0; i < rec.shots().size(); ++i) {
        ASSERT_LT(rec.shots()[i].picture, rec.pictures().size());
        if (i) {
            ASSERT_GT(rec.shots()[i].t, rec.shots()[i - 1].t);
        }
    }
    EXPECT_EQ(rec.shots().back().t, 5000);
    EXPECT_NE(rec.pictures()[rec.shots().back().picture].find("the end"), std::string::npos);
}
