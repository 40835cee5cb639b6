// The host at scale, at 1,000, 10,000 and 100,000 vessels.
//
// BM_Frame: N cfg-only tank items at least 30 m from an mq36 satellite that is stowed, so that
// its frame is the proximity scan (one distance per distant vessel through the simulator's
// API). Each iteration times, back to back, a block of frames with the satellite, a block
// without it, and a block of the bare loop: the same distances over a contiguous array of the
// same positions, the least work such a scan can do. Counters, per vessel and frame:
//   host_ns   the host's own frame (no satellite);
//   scan_ns   what the satellite adds (frame with it minus frame without);
//   bare_ns   the bare loop;
//   ratio     scan_ns / bare_ns.
//
// BM_Load, BM_Save, BM_Reset: a scenario of N vessels of mixed classes (cfg-only items, and one
// in five a module vessel: satellite, radar satellite, spotlight, telescope), with one tank in
// each group of ten attached to its satellite, loaded from text, saved to text, and reset.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "fleet/driver.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kOrbit = 7.0e6;
constexpr double kSpacing = 3.0;    // tank items on a grid, 100 a row
constexpr double kNearest = 30.0;   // from the satellite
constexpr double kScanRange = 20.0; // the satellite's

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void NewWorld() {
    fleet::reset();
    fleet::set_root(FLEET_ROOT_DIR);
    fleet::set_gravity(false);
    fleet::set_dt(0.02);
}

OBJHANDLE MakeSatellite() {
    VESSELSTATUS2 vs{};
    vs.version = 2;
    vs.rpos = _V(kOrbit, 0, 0);
    return fleet::create_vessel("SAT", "mq36", &vs);
}

// The proximity scan's distances, over a plain array.
std::size_t BareScan(const std::vector<VECTOR3>& pos, const VECTOR3& here) {
    std::size_t near = 0;
    for (const VECTOR3& p : pos)
        if (dist(here, p) <= kScanRange) ++near;
    return near;
}

void BM_Frame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    NewWorld();
    fleet::load_module("mq36");   // stays loaded while the satellite comes and goes
    std::vector<VECTOR3> positions;
    positions.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "T%06d", i);
        OBJHANDLE h = fleet::create_vessel(name, "mq36/tank");
        if (!h) {
            state.SkipWithError("could not create a mq36/tank item");
            return;
        }
        const VECTOR3 p = _V(kOrbit + kNearest + (i % 100) * kSpacing, (i / 100) * kSpacing, 0);
        fleet::place(h, p);
        positions.push_back(p);
    }
    const VECTOR3 here = _V(kOrbit, 0, 0);
    const int frames = n >= 100000 ? 4 : n >= 10000 ? 20 : 200;
    double with = 0, without = 0, bare = 0;
    long blocks = 0;
    for (auto _ : state) {
        OBJHANDLE sat = MakeSatellite();
        if (!sat) {
            state.SkipWithError("could not create the satellite");
            return;
        }
        fleet::step();   // the first frame settles anything done once
        auto t0 = Clock::now();
        for (int f = 0; f < frames; ++f) fleet::step();
        auto t1 = Clock::now();
        fleet::delete_vessel(sat);
        fleet::step();
        auto t2 = Clock::now();
        for (int f = 0; f < frames; ++f) fleet::step();
        auto t3 = Clock::now();
        for (int f = 0; f < frames; ++f) benchmark::DoNotOptimize(BareScan(positions, here));
        auto t4 = Clock::now();
        with += Seconds(t0, t1);
        without += Seconds(t2, t3);
        bare += Seconds(t3, t4);
        ++blocks;
        state.SetIterationTime(Seconds(t0, t1) / frames);
    }
    const double per = 1e9 / (static_cast<double>(blocks) * frames * n);
    state.counters["host_ns"] = without * per;
    state.counters["scan_ns"] = (with - without) * per;
    state.counters["bare_ns"] = bare * per;
    state.counters["ratio"] = (with - without) / bare;
    state.counters["vessels"] = n;
    fleet::reset();
    fleet::unload_module("mq36");
}

// ----- scenarios of mixed vessels ------------------------------------------------------------

// One group of ten: a satellite with a tank on its first capture point, a radar satellite, a
// spotlight, a telescope and six cfg-only items.
struct Member {
    const char* prefix;
    const char* classname;
};
constexpr Member kGroup[] = {
    {"S", "mq36"},           {"K", "mq36/tank"},           {"H", "halyard"},
    {"L", "spot_light"},     {"E", "amber_kite/tz49_east"}, {"P", "mq36/payload"},
    {"A", "mq36/airlock"},   {"D", "amber_kite/tz49_lid"},  {"B", "amber_kite/tz49_booster"},
    {"R", "amber_kite/tz49_srb1"},
};
constexpr int kGroupSize = sizeof kGroup / sizeof kGroup[0];

// The scenario text, written by the host itself from a world built through the driver.
std::string MixedScenario(int n, std::string* error) {
    NewWorld();
    for (int i = 0; i < n; ++i) {
        const Member& m = kGroup[i % kGroupSize];
        char name[24];
        std::snprintf(name, sizeof name, "%s%06d", m.prefix, i / kGroupSize);
        OBJHANDLE h = fleet::create_vessel(name, m.classname);
        if (!h) {
            *error = std::string("could not create ") + m.classname;
            return "";
        }
        const int g = i / kGroupSize;
        fleet::place(h, _V(kOrbit + (g % 100) * 100.0 + (i % kGroupSize) * 8.0, (g / 100) * 100.0, 0));
        if (i % kGroupSize == 1) {   // the tank onto its satellite's first capture point
            VESSEL* sat = oapiGetVesselInterface(oapiGetVesselByIndex(i - 1));
            VESSEL* tank = oapiGetVesselInterface(h);
            if (sat && tank) sat->AttachChild(h, sat->GetAttachmentHandle(false, 0), tank->GetAttachmentHandle(true, 0));
        }
    }
    std::string text = fleet::save_scenario_text("mixed vessels");
    fleet::reset();
    return text;
}

class Mixed {
public:
    static const std::string& Text(int n, std::string* error) {
        static int made = -1;
        static std::string text;
        if (made != n) {
            text = MixedScenario(n, error);
            made = text.empty() ? -1 : n;
        }
        return text;
    }
};

bool Load(benchmark::State& state, const std::string& text) {
    NewWorld();
    std::string err;
    if (!fleet::load_scenario_text(text, "<mixed>", &err)) {
        state.SkipWithError(("mixed scenario: " + err).c_str());
        return false;
    }
    return true;
}

void BM_Load(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string err;
    const std::string& text = Mixed::Text(n, &err);
    if (text.empty()) {
        state.SkipWithError(err.c_str());
        return;
    }
    for (auto _ : state) {
        NewWorld();
        auto t0 = Clock::now();
        std::string e;
        bool ok = fleet::load_scenario_text(text, "<mixed>", &e);
        auto t1 = Clock::now();
        if (!ok) {
            state.SkipWithError(("mixed scenario: " + e).c_str());
            return;
        }
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.counters["vessels"] = static_cast<double>(fleet::vessels().size());
    state.counters["warnings"] = static_cast<double>(fleet::warnings().size());
    fleet::reset();
}

void BM_Save(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string err;
    const std::string& text = Mixed::Text(n, &err);
    if (text.empty() || !Load(state, text)) {
        if (text.empty()) state.SkipWithError(err.c_str());
        return;
    }
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::string out = fleet::save_scenario_text();
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(out.data());
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.counters["vessels"] = static_cast<double>(fleet::vessels().size());
    fleet::reset();
}

void BM_Reset(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string err;
    const std::string& text = Mixed::Text(n, &err);
    if (text.empty()) {
        state.SkipWithError(err.c_str());
        return;
    }
    for (auto _ : state) {
        if (!Load(state, text)) return;
        auto t0 = Clock::now();
        fleet::reset();
        auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.counters["vessels"] = n;
}

// A fixed number of iterations: each one builds or loads a whole world besides what it times.
// The time shown is that of one frame with the satellite, or of one load, save or reset.
BENCHMARK(BM_Frame)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reset)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
