// What the report's records cost a frame, against the frame itself, in one run.
//
// BM_ServicingRecords: the servicing scenario (carrier, tank, satellite, airlock; no script).
// Each iteration flies a block of plain frames, then a block of frames after each of which the
// report's recorders run as the runner runs them: the state snapshot of every module's own
// lines, the state record (state table, plots, timeline), the scene record and the HUD record.
// Counters: frame_us (a plain frame), records_us (a frame with its records), ratio (the two).
//
// BM_RecordsPerVessel: N satellites (mq36, each with its own state lines) far apart; the
// records of one frame, per vessel (records_ns), to show they grow linearly with the vessels.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "fleet/driver.h"
#include "report.h"
#include "scene.h"
#include "state_lines.h"
#include "state_record.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFrame = 0.02;   // s
constexpr int kHudW = 1280, kHudH = 720;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

bool NewWorld(const std::string& scenario) {
    fleet::reset();
    fleet::set_root(FLEET_ROOT_DIR);
    fleet::set_dt(kFrame);
    if (scenario.empty()) return true;
    std::string error;
    return fleet::load_scenario_file(fleet::resolve_scenario(scenario), &error);
}

// The report's records after one frame, as the runner takes them.
struct Records {
    fleet::script::StateRecord values;
    fleet::script::SceneRecord scene;
    fleet::script::HudRecord huds{kHudW, kHudH};
    void after_frame(long frame) {
        const fleet::script::StateSnapshot states = fleet::script::state_snapshot();
        values.sample(frame, fleet::simtime(), &states, false);
        scene.sample(fleet::simtime());
        huds.sample(fleet::simtime(), false);
    }
};

void BM_ServicingRecords(benchmark::State& state) {
    if (!NewWorld("library/servicing")) {
        state.SkipWithError("cannot load library/servicing");
        return;
    }
    constexpr int kFrames = 500;
    Records rec;
    long frame = 0;
    double plain = 0, recorded = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int f = 0; f < kFrames; ++f) fleet::step();
        auto t1 = Clock::now();
        for (int f = 0; f < kFrames; ++f) {
            fleet::step();
            rec.after_frame(++frame);
        }
        auto t2 = Clock::now();
        plain += Seconds(t0, t1);
        recorded += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t2));
    }
    const double n = static_cast<double>(state.iterations()) * kFrames;
    state.counters["frame_us"] = plain / n * 1e6;
    state.counters["records_us"] = recorded / n * 1e6;
    state.counters["ratio"] = recorded / plain;
}

void BM_RecordsPerVessel(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    NewWorld("");
    fleet::set_gravity(false);
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "S%05d", i);
        VESSELSTATUS2 vs{};
        vs.version = 2;
        vs.rpos = _V(7.0e6 + 100.0 * i, 0, 0);
        if (!fleet::create_vessel(name, "mq36", &vs)) {
            state.SkipWithError("could not create an mq36");
            return;
        }
    }
    Records rec;
    long frame = 0;
    fleet::step();
    double records = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        rec.after_frame(++frame);
        auto t1 = Clock::now();
        records += Seconds(t0, t1);
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.counters["records_ns"] = records / static_cast<double>(state.iterations()) / n * 1e9;
}

}  // namespace

BENCHMARK(BM_ServicingRecords)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordsPerVessel)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
