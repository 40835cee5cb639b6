// What `fleet serve` adds to a frame, on the servicing scenario (its vessels, no script).
//
// BM_LiveFrame: one frame of the live run with its records (timeline, scene, HUD), the frame's
// own cost. BM_ServedFrame: the same frame with the server's share of work at its real pace:
// a frame of state for the viewers on three frames in five (30 a second at 50 frames a
// second) and the page's record rebuilt once in 100 frames (every 2 s). Counter `ratio` (on
// BM_ServedFrame): the server's share against the frame's own, both measured in this run.
// BM_StateMessage: one frame of state alone (HUD drawn, JSON written), with its size in bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "fleet/driver.h"
#include "live.h"
#include "server.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr long kStateEvery = 5, kStatesPerBlock = 3;   // 3 frames of state in 5 frames
constexpr long kReportEvery = 100;                     // frames between rebuilt records
constexpr long kBlock = 500;                           // frames per timed block

double g_frame_ns = 0;   // BM_LiveFrame's figure, the reference of BM_ServedFrame

struct World {
    fleet::serve::Server server{{}, [](const std::string&) { return fleet::serve::Server::Page{}; }};
    std::unique_ptr<fleet::serve::Live> live;
    World() {
        fleet::reset();
        fleet::set_root(FLEET_ROOT_DIR);
        fleet::set_dt(0.02);
        const std::string scenario = std::string(FLEET_ROOT_DIR) + "/Scenarios/library/servicing.scn";
        if (!fleet::load_scenario_file(scenario)) std::abort();
        fleet::serve::LiveOptions o;
        o.scenario = o.scenario_shown = scenario;
        o.out = ".";
        o.quiet = true;
        live = std::make_unique<fleet::serve::Live>(o, server);
        std::string error;
        if (!live->prepare(&error)) std::abort();
    }
    ~World() {
        live.reset();
        fleet::reset();
    }
};

void BM_LiveFrame(benchmark::State& state) {
    World w;
    long frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (long i = 0; i < kBlock; ++i) w.live->fly_frame();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        frames += kBlock;
    }
    g_frame_ns = 1e9 * seconds / static_cast<double>(frames);
    state.counters["frame_ns"] = g_frame_ns;
}
BENCHMARK(BM_LiveFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ServedFrame(benchmark::State& state) {
    World w;
    long frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (long i = 0; i < kBlock; ++i) {
            w.live->fly_frame();
            if (i % kStateEvery < kStatesPerBlock) w.live->publish();
            if (i % kReportEvery == 0) w.live->refresh_report();
        }
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        frames += kBlock;
    }
    const double served_ns = 1e9 * seconds / static_cast<double>(frames);
    state.counters["frame_ns"] = served_ns;
    if (g_frame_ns > 0) state.counters["ratio"] = (served_ns - g_frame_ns) / g_frame_ns;
}
BENCHMARK(BM_ServedFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_StateMessage(benchmark::State& state) {
    World w;
    w.live->fly_frame();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string m = w.live->state_message();
        bytes = m.size();
        benchmark::DoNotOptimize(m.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_StateMessage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
