// Cost of one frame with an mq36 satellite among 10, 1,000 and 10,000 distant vessels.
//
// The other vessels are cfg-only tank items at least 30 m away, so each costs the proximity
// scan one distance. Three worlds of each size:
//   - HostOnly: the tank items alone, the host's own cost per frame;
//   - StowedSatellite: plus a stowed satellite, whose frame is the scan alone;
//   - TrackingSatellite: plus a deployed satellite, whose frame adds both trackers (which look
//     the Earth and the Sun up by name) and the mechanisms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "fleet/driver.h"

namespace {

constexpr double kOrbit = 7.0e6;
constexpr double kSpacing = 3.0;   // tank items on a grid, 100 a row
constexpr double kNearest = 30.0;  // from the satellite

enum class Satellite { kNone, kStowed, kTracking };

std::string SatelliteScenario(Satellite sat) {
    const char* lines = sat == Satellite::kTracking ? "  LVRS 2 1.0\n  HGAS 2 1.0 0.3 0.2\n  SLPS 0 2 1.0 0 0.4\n" : "";
    return std::string("BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 51544.5\nEND_ENVIRONMENT\n"
                       "BEGIN_FOCUS\n  Ship SAT\nEND_FOCUS\n"
                       "BEGIN_SHIPS\n"
                       "SAT:mq36\n  STATUS Orbiting Earth\n  RPOS 7000000 0 0\n  RVEL 0 0 0\n  AROT 0 0 0\n") +
           lines + "END\nEND_SHIPS\n";
}

bool Populate(benchmark::State& state, Satellite sat) {
    fleet::reset();
    fleet::set_root(FLEET_ROOT_DIR);
    fleet::set_gravity(false);
    fleet::set_dt(0.02);
    if (sat != Satellite::kNone) {
        std::string err;
        if (!fleet::load_scenario_text(SatelliteScenario(sat), "<bench>", &err)) {
            state.SkipWithError(("satellite scenario: " + err).c_str());
            return false;
        }
    }
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "T%05d", i);
        OBJHANDLE h = fleet::create_vessel(name, "mq36/tank");
        if (!h) {
            state.SkipWithError("could not create a mq36/tank item");
            return false;
        }
        fleet::place(h, _V(kOrbit + kNearest + (i % 100) * kSpacing, (i / 100) * kSpacing, 0));
    }
    fleet::step();   // the first frame settles anything done once
    return true;
}

void Fly(benchmark::State& state, Satellite sat) {
    if (!Populate(state, sat)) return;
    for (auto _ : state) fleet::step();
    state.counters["vessels"] = static_cast<double>(fleet::vessels().size());
    fleet::reset();
}

void BM_FrameHostOnly(benchmark::State& state) { Fly(state, Satellite::kNone); }
void BM_FrameStowedSatellite(benchmark::State& state) { Fly(state, Satellite::kStowed); }
void BM_FrameTrackingSatellite(benchmark::State& state) { Fly(state, Satellite::kTracking); }

BENCHMARK(BM_FrameHostOnly)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FrameStowedSatellite)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_FrameTrackingSatellite)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
