// The state-line codec: tag matching, value scanning, formatting, and the save and load of a
// vessel's lines through the real host (the probe keeps "LVRS %d %0.4f" and
// "SLPS %d %0.4f %0.4f" on the codec).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frame/state.h"
#include "host_util.h"

namespace {

struct Fields {
    int lvrs_status = -7;
    double lvrs_pos = -7.5;
    int slps_status = -7;
    double slps_a = -7.5, slps_b = -7.5;
};

TEST(frame_StateCodec, MatchesTagsOverTheirLengthIgnoringCase) {
    Fields f;
    const frame::StateLine lines[] = {
        {"LVRS", {frame::Int(f.lvrs_status), frame::Real(f.lvrs_pos)}},
        {"SLPS", {frame::Int(f.slps_status), frame::Real(f.slps_a), frame::Real(f.slps_b)}},
        {"LHT", {frame::Int(f.slps_status)}},
    };
    const size_t none = std::size(lines);
    struct Case {
        const char* text;
        size_t line;
    };
    const Case cases[] = {
        {"LVRS 1 0.5000", 0}, {"lvrs 1 0.5", 0}, {"LvRs", 0}, {"SLPSX 3", 1}, {"slps2", 1},
        {"LHTS 1", 2},   // a three-letter tag matches the first three letters
        {"SLP 3", none}, {"LVR", none}, {"XLVRS 1", none}, {" LVRS 1", none}, {"", none}, {"RPOS 1 2 3", none},
    };
    for (const Case& c : cases) EXPECT_EQ(frame::MatchStateTag(c.text, lines, none), c.line) << '"' << c.text << '"';
}

TEST(frame_StateCodec, ScanSetsOnlyTheLeadingReadableFields) {
    struct Case {
        const char* text;   // what follows the tag
        size_t set;
        int status;
        double a, b;
    };
    const Case cases[] = {
        {" 2 0.2500 0.7500", 3, 2, 0.25, 0.75},
        {"  -3   0.5\t1", 3, -3, 0.5, 1.0},   // any white space before a value
        {" 2 0.25", 2, 2, 0.25, -7.5},      // short line: only the leading fields
        {" 2", 1, 2, -7.5, -7.5},
        {" 2 abc 0.75", 1, 2, -7.5, -7.5},  // the scan stops at the first bad value
        {"X 3", 0, -7, -7.5, -7.5},         // "SLPSX 3": the scan starts at the X
        {"", 0, -7, -7.5, -7.5},
        // What is no finite number is malformed like any other bad value.
        {" 2 nan 0.75", 1, 2, -7.5, -7.5},
        {" 2 0.25 -inf", 2, 2, 0.25, -7.5},
        {" 2 INFINITY 1", 1, 2, -7.5, -7.5},
        {" 2 1e400 1", 1, 2, -7.5, -7.5},          // overflows a double
        {" nan 0.25 0.75", 0, -7, -7.5, -7.5},     // %d never took nan, and still does not
        {" 2147483648 0.25 0.75", 0, -7, -7.5, -7.5},   // outside the int range
        {" -2147483648 0.25 0.75", 3, INT_MIN, 0.25, 0.75},
        {" 2 0x1p-2 1e-3", 3, 2, 0.25, 0.001},     // what %lf reads, still read
    };
    for (const Case& c : cases) {
        Fields f;
        const frame::StateLine line("SLPS", {frame::Int(f.slps_status), frame::Real(f.slps_a), frame::Real(f.slps_b)});
        EXPECT_EQ(frame::ParseStateValues(line, c.text), c.set) << '"' << c.text << '"';
        EXPECT_EQ(f.slps_status, c.status) << '"' << c.text << '"';
        EXPECT_EQ(f.slps_a, c.a) << '"' << c.text << '"';
        EXPECT_EQ(f.slps_b, c.b) << '"' << c.text << '"';
    }
}

TEST(frame_StateCodec, FormatsIntegersAndFourDecimalsSeparatedBySingleSpaces) {
    int status = -12;
    double a = 0.5, b = 1.0 / 3.0;
    const frame::StateLine line("SLPS", {frame::Int(status), frame::Real(a), frame::Real(b)});
    char buf[frame::kStateBufferSize];
    const size_t len = frame::FormatStateValues(line, buf, sizeof buf);
    EXPECT_STREQ(buf, "-12 0.5000 0.3333");
    EXPECT_EQ(len, std::strlen(buf));
}

// What printf writes for a line's values ("%d", "%0.4f", single spaces), the codec's format.
// What is no number is written as the C library of Linux writes it, with its sign ("-nan",
// "-inf"), on every system: the Windows C library leaves a NaN's sign out.
std::string PrintfValues(const std::vector<double>& reals, int status) {
    std::string out = std::to_string(status);
    for (double v : reals) {
        if (!std::isfinite(v)) {
            out += std::signbit(v) ? " -" : " ";
            out += std::isnan(v) ? "nan" : "inf";
            continue;
        }
        char buf[400];
        std::snprintf(buf, sizeof buf, " %0.4f", v);
        out += buf;
    }
    return out;
}

// The codec writes exactly printf's characters, for the values where a formatter is most
// easily wrong: ties at the fifth decimal (the binary value decides, and an exact tie goes to
// the even digit), carries through every digit, signed zeros, the smallest and largest
// doubles, integers past 2^53, no numbers at all, and a wide sweep of ordinary ones.
TEST(frame_StateCodec, FormatsEveryValueExactlyAsPrintfDoes) {
    std::vector<double> hard = {0.0, -0.0, 0.5, -0.5, 0.00005, -0.00005, 0.00015, 0.00025, 0.99995, 0.999949999,
                                9.99995, 99999.99995, 359.99995, -359.99995, 1.00005, 123456.78905, 2.5e-5,
                                4.9999e-5, 1e-300, -1e-300, 5e-324, -5e-324, 2.2250738585072014e-308, 1e15 + 0.5,
                                9007199254740993.0, 1e22, 1e23, -1e300, 1.7976931348623157e308, -1.7976931348623157e308,
                                std::nan(""), -std::nan(""), HUGE_VAL, -HUGE_VAL, 0.1, 0.2, 0.3, 2.0 / 3.0, 1e-4, 1e-5};
    // Every k/32 is an exact tie at the fifth decimal when k is odd (k/32 = ....x5 exactly).
    for (int k = -700; k <= 700; ++k) hard.push_back(k / 32.0);
    for (int k = 0; k <= 64; ++k) hard.push_back(1e6 + k / 64.0);
    std::mt19937_64 random(20240601);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        const double scale = std::pow(10.0, static_cast<int>(random() % 24) - 8);   // 1e-8 .. 1e15
        hard.push_back((unit(random) - 0.5) * scale);
    }
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 2000; ++i) {   // any double at all, nan and infinities among them
        const std::uint64_t b = bits(random);
        double d;
        std::memcpy(&d, &b, sizeof d);
        hard.push_back(d);
    }
    const int ints[] = {0, -1, 1, 42, -1000000, INT_MAX, INT_MIN};
    for (size_t i = 0; i < hard.size(); i += 3) {
        std::vector<double> reals(hard.begin() + static_cast<long>(i),
                                  hard.begin() + static_cast<long>(std::min(i + 3, hard.size())));
        reals.resize(3, 0.25);
        int status = ints[i % std::size(ints)];
        const frame::StateLine line(
            "SLPS", {frame::Int(status), frame::Real(reals[0]), frame::Real(reals[1]), frame::Real(reals[2])});
        const std::string want = PrintfValues(reals, status);
        std::vector<char> buf(want.size() + 1, 'x');
        ASSERT_EQ(frame::FormatStateValues(line, buf.data(), buf.size()), want.size()) << want;
        ASSERT_EQ(std::string(buf.data()), want);
    }
}

// A buffer too small holds what snprintf would leave in it: the text cut to fit, ended by a
// zero byte; the length returned is the whole text's, and no byte past the buffer is written.
TEST(frame_StateCodec, CutsATextTooLongForItsBufferAsSnprintfDoes) {
    int status = -12;
    double a = 0.5, b = 1.0 / 3.0;
    const frame::StateLine line("SLPS", {frame::Int(status), frame::Real(a), frame::Real(b)});
    const std::string whole = "-12 0.5000 0.3333";
    for (size_t size = 0; size <= whole.size() + 2; ++size) {
        std::vector<char> buf(size + 4, 'x');
        EXPECT_EQ(frame::FormatStateValues(line, buf.data(), size), whole.size());
        if (size > 0) {
            EXPECT_EQ(std::string(buf.data()), whole.substr(0, size - 1)) << size;
        }
        for (size_t k = size; k < buf.size(); ++k) EXPECT_EQ(buf[k], 'x') << "byte " << k << " of " << size;
    }
}

TEST(frame_StateCodec, RoundTripKeepsValuesToWithinHalfTheLastDecimal) {
    const double values[] = {0.0, 1.0, 0.123456789, 0.99995, 0.99994999, 0.00004999, 0.5, -0.25, 2.71828182846,
                             359.99996, -1234.56789};
    const int ints[] = {0, 1, -1, 7, INT_MAX, INT_MIN};
    for (double v : values) {
        for (int n : ints) {
            int status = n, status_back = 0;
            double pos = v, pos_back = -99;
            const frame::StateLine out("LVRS", {frame::Int(status), frame::Real(pos)});
            const frame::StateLine in("LVRS", {frame::Int(status_back), frame::Real(pos_back)});
            char buf[frame::kStateBufferSize];
            frame::FormatStateValues(out, buf, sizeof buf);
            ASSERT_EQ(frame::ParseStateValues(in, buf), 2u) << buf;
            EXPECT_EQ(status_back, n) << buf;
            EXPECT_LE(std::fabs(pos_back - v), 0.00005) << buf;
        }
    }
}

TEST(frame_StateCodec, AValueFarOutOfRangeIsNeverCut) {
    int status = 1;
    double a = 1e300, b = -1e300;
    const frame::StateLine line("SLPS", {frame::Int(status), frame::Real(a), frame::Real(b)});
    char small[frame::kStateBufferSize];
    const size_t len = frame::FormatStateValues(line, small, sizeof small);
    ASSERT_GT(len, sizeof small) << "two 300-digit numbers cannot fit 256 bytes";
    std::vector<char> big(len + 1);
    EXPECT_EQ(frame::FormatStateValues(line, big.data(), big.size()), len);
    EXPECT_EQ(std::string(big.data()).size(), len);

    int status_back = 0;
    double a_back = 0, b_back = 0;
    const frame::StateLine in("SLPS", {frame::Int(status_back), frame::Real(a_back), frame::Real(b_back)});
    ASSERT_EQ(frame::ParseStateValues(in, big.data()), 3u);
    EXPECT_EQ(status_back, 1);
    EXPECT_EQ(a_back, 1e300);
    EXPECT_EQ(b_back, -1e300);
}

// ----- the codec in the host ------------------------------------------------------------------

std::string ProbeScenario(const std::vector<std::string>& lines) {
    std::ostringstream s;
    s << "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 55000\nEND_ENVIRONMENT\n"
      << "BEGIN_SHIPS\nP:hosttest/probe\n  STATUS Orbiting Earth\n  RPOS 7000000 0 0\n  RVEL 0 0 0\n";
    for (const std::string& l : lines) s << "  " << l << "\n";
    s << "END\nEND_SHIPS\n";
    return s.str();
}

std::vector<double> Numbers(const std::string& line) {
    std::istringstream in(line);
    std::string tag;
    in >> tag;
    std::vector<double> out;
    std::string word;
    while (in >> word) out.push_back(std::strtod(word.c_str(), nullptr));
    return out;
}

using frame_StateLinesInHost = ProbeFixture;

TEST_F(frame_StateLinesInHost, LoadReadsItsOwnTagsAndPassesTheRestOn) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        const char* lvrs;
        const char* slps;
    };
    const Case cases[] = {
        {"no lines: reset values", {}, "LVRS 0 0.0000", "SLPS 0 0.0000 0.0000"},
        {"both", {"LVRS 1 0.3333", "SLPS 2 0.5000 1.0000"}, "LVRS 1 0.3333", "SLPS 2 0.5000 1.0000"},
        {"lower-case tag", {"lvrs 3 0.75"}, "LVRS 3 0.7500", "SLPS 0 0.0000 0.0000"},
        {"longer word keeps every field", {"SLPS 2 0.25 0.75", "SLPSX 3"}, "LVRS 0 0.0000", "SLPS 2 0.2500 0.7500"},
        {"later line wins, field by field", {"SLPS 1 0.25 0.75", "SLPS 2 0.5"}, "LVRS 0 0.0000",
         "SLPS 2 0.5000 0.7500"},
        {"short line", {"SLPS 4"}, "LVRS 0 0.0000", "SLPS 4 0.0000 0.0000"},
        {"malformed value", {"LVRS 5 half"}, "LVRS 5 0.0000", "SLPS 0 0.0000 0.0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fleet::reset();
        fleet::set_root(FLEET_TEST_ROOT);
        fleet::set_gravity(false);
        LoadText(ProbeScenario(c.lines));
        EXPECT_EQ(SavedLine("P", "LVRS"), c.lvrs);
        EXPECT_EQ(SavedLine("P", "SLPS"), c.slps);
    }

    // Lines the probe does not own reach the host's standard parser, as whole words only.
    fleet::reset();
    fleet::set_root(FLEET_TEST_ROOT);
    fleet::set_gravity(false);
    LoadText(ProbeScenario({"LVRS 1 0.5", "RPOS 7000100 20 30", "RPOSX 1 2 3", "AROT 0 90 0"}));
    fleet::Vessel* p = fleet::vessel("P");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(VecNear(p->pos, _V(7000100, 20, 30), 1e-6));
    EXPECT_TRUE(MatNear(p->R, ArotMatrix(0, 90, 0), 1e-9));
}

TEST_F(frame_StateLinesInHost, SaveFollowsTheStandardLinesAndReloadsToFourDecimals) {
    LoadText(ProbeScenario({"LVRS 1 0.123456789", "SLPS 2 0.99996 0.00004"}));
    const std::vector<std::string> saved = SavedLines("P");
    // The host's own lines come first, then the class's tags in table order.
    size_t rpos = saved.size(), lvrs = saved.size(), slps = saved.size();
    for (size_t i = 0; i < saved.size(); ++i) {
        if (saved[i].rfind("RPOS ", 0) == 0) rpos = i;
        if (saved[i].rfind("LVRS ", 0) == 0) lvrs = i;
        if (saved[i].rfind("SLPS ", 0) == 0) slps = i;
    }
    ASSERT_LT(slps, saved.size());
    EXPECT_LT(rpos, lvrs);
    EXPECT_LT(lvrs, slps);
    EXPECT_EQ(saved[lvrs], "LVRS 1 0.1235");
    EXPECT_EQ(saved[slps], "SLPS 2 1.0000 0.0000");

    const std::vector<double> before = Numbers(saved[lvrs]);
    SaveAndReload();
    EXPECT_EQ(SavedLine("P", "LVRS"), "LVRS 1 0.1235");
    EXPECT_EQ(SavedLine("P", "SLPS"), "SLPS 2 1.0000 0.0000");
    ASSERT_EQ(before.size(), 2u);
    EXPECT_LE(std::fabs(before[1] - 0.123456789), 0.00005);
}

TEST_F(frame_StateLinesInHost, HugeValuesAreSavedWholeAndReadBackEqual) {
    LoadText(ProbeScenario({"SLPS 1 1e300 -1e300"}));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "loaded" : "reloaded");
        const std::string line = SavedLine("P", "SLPS");
        EXPECT_GT(line.size(), 600u) << line;
        const std::vector<double> v = Numbers(line);
        ASSERT_EQ(v.size(), 3u) << line;
        EXPECT_EQ(v[0], 1);
        EXPECT_EQ(v[1], 1e300);
        EXPECT_EQ(v[2], -1e300);
        SaveAndReload();
    }
}

}  // namespace
