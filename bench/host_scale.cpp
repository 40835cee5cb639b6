// The host at scale, at 1,000, 10,000 and 100,000 vessels.
//
// BM_Frame: N cfg-only tank items in orbit, at least 30 m from an mq36 satellite that is
// stowed, so that its frame is the proximity scan (one distance per distant vessel through the
// simulator's API). The Earth's gravity is on. Each iteration times, back to back, a block of
// frames with the satellite, a block without it, a block of the bare scan (the same distances
// over a contiguous array of the same positions, the least work such a scan can do) and a block
// of the limit: the same drift-kick-drift step with the same gravity over six contiguous arrays
// of the same states, the least work a coasting frame can do. Counters, per vessel and frame:
//   host_ns         the host's own frame (no satellite): a coasting vessel's cost;
//   limit_ns        the limit loop;
//   host_vs_limit   host_ns / limit_ns;
//   scan_ns         what the satellite adds (frame with it minus frame without);
//   bare_ns         the bare scan;
//   ratio           scan_ns / bare_ns;
// and bytes_per_vessel: the heap the process holds more after the N items are made than before
// (every allocation the host made for them, its tables and logs included), divided by N. The
// host's tables keep their room from one world to the next (a handle's slot outlives its
// vessel), so that figure is taken from the first world of each size the process makes.
//
// BM_Scenario: a scenario of N vessels of mixed classes (cfg-only items, and four in ten module
// vessels: satellite, radar satellite, spotlight, telescope), with one tank in each group of ten
// attached to its satellite: loaded from text, saved to text and reset, each timed (counters
// load_ms, save_ms, reset_ms).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fleet/driver.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kOrbit = 7.0e6;
constexpr double kSpacing = 3.0;    // tank items on a grid, 100 a row
constexpr double kNearest = 30.0;   // from the satellite
constexpr double kScanRange = 20.0; // the satellite's
constexpr double kMu = 3.986004418e14; // the Earth's gravitational parameter, m^3/s^2
constexpr double kDt = 0.02;
constexpr double kVesselFrames = 2e6;   // per timed block: frames × vessels
const double kOrbitSpeed = std::sqrt(kMu / kOrbit);   // circular, along +y

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void NewWorld() {
    fleet::reset();
    fleet::set_root(FLEET_ROOT_DIR);
    fleet::set_dt(kDt);
}

// The heap the process holds: small chunks and those mapped on their own.
std::size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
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

// The states of N coasting vessels in six contiguous arrays.
struct Columns {
    std::vector<double> x, y, z, vx, vy, vz;
    explicit Columns(const std::vector<VECTOR3>& pos, const VECTOR3& vel) {
        for (const VECTOR3& p : pos) {
            x.push_back(p.x);
            y.push_back(p.y);
            z.push_back(p.z);
            vx.push_back(vel.x);
            vy.push_back(vel.y);
            vz.push_back(vel.z);
        }
    }
};

// One frame of the limit: the host's drift-kick-drift step with the Earth's point-mass gravity
// (the same arithmetic, the same guard at the centre), nothing else.
void LimitFrame(Columns& c, double dt) {
    const double h = dt / 2;
    double *x = c.x.data(), *y = c.y.data(), *z = c.z.data();
    double *vx = c.vx.data(), *vy = c.vy.data(), *vz = c.vz.data();
    const std::size_t n = c.x.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double px = x[i] + vx[i] * h, py = y[i] + vy[i] * h, pz = z[i] + vz[i] * h;
        const double r = std::sqrt(px * px + py * py + pz * pz);
        const double a = r > 1.0 ? -kMu / (r * r * r) : 0.0;
        vx[i] += px * a * dt;
        vy[i] += py * a * dt;
        vz[i] += pz * a * dt;
        x[i] = px + vx[i] * h;
        y[i] = py + vy[i] * h;
        z[i] = pz + vz[i] * h;
    }
}

void BM_Frame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    NewWorld();
    fleet::set_gravity(true);
    fleet::load_module("mq36");   // stays loaded while the satellite comes and goes
    std::vector<VECTOR3> positions;
    positions.reserve(static_cast<std::size_t>(n));
    const VECTOR3 velocity = _V(0, kOrbitSpeed, 0);
    const std::size_t heap_before = HeapInUse();
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "T%06d", i);
        OBJHANDLE h = fleet::create_vessel(name, "mq36/tank");
        if (!h) {
            state.SkipWithError("could not create a mq36/tank item");
            return;
        }
        const VECTOR3 p = _V(kOrbit + kNearest + (i % 100) * kSpacing, (i / 100) * kSpacing, 0);
        fleet::place(h, p, velocity);
        positions.push_back(p);
    }
    // Positions was reserved before. Taken from the first world of this size only (above).
    static std::map<int, double> first_bytes;
    const double bytes = first_bytes.emplace(n, static_cast<double>(HeapInUse() - heap_before)).first->second;
    Columns limit(positions, velocity);
    const VECTOR3 here = _V(kOrbit, 0, 0);
    const int frames = static_cast<int>(kVesselFrames / n);
    double with = 0, without = 0, bare = 0, least = 0;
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
        for (int f = 0; f < frames; ++f) LimitFrame(limit, kDt);
        benchmark::DoNotOptimize(limit.x.data());
        benchmark::ClobberMemory();
        auto t5 = Clock::now();
        with += Seconds(t0, t1);
        without += Seconds(t2, t3);
        bare += Seconds(t3, t4);
        least += Seconds(t4, t5);
        ++blocks;
        state.SetIterationTime(Seconds(t0, t1) / frames);
    }
    const double per = 1e9 / (static_cast<double>(blocks) * frames * n);
    state.counters["host_ns"] = without * per;
    state.counters["scan_ns"] = (with - without) * per;
    state.counters["bare_ns"] = bare * per;
    state.counters["ratio"] = (with - without) / bare;
    state.counters["limit_ns"] = least * per;
    state.counters["host_vs_limit"] = without / least;
    state.counters["bytes_per_vessel"] = bytes / n;
    state.counters["vessels"] = n;
    fleet::reset();
    fleet::unload_module("mq36");
}

// ----- scenarios of mixed vessels ------------------------------------------------------------

// One group of ten: a satellite with a tank on its first capture point, a radar satellite, a
// spotlight, a telescope and five cfg-only items. Names end in '@', which becomes the group's
// number.
struct Member {
    const char* name;
    const char* classname;
};
constexpr Member kGroup[] = {
    {"S@", "mq36"},          {"K@", "mq36/tank"},           {"H@", "halyard"},
    {"L@", "spot_light"},    {"E@", "amber_kite/tz49_east"}, {"P@", "mq36/payload"},
    {"A@", "mq36/airlock"},  {"D@", "amber_kite/tz49_lid"},  {"B@", "amber_kite/tz49_booster"},
    {"R@", "amber_kite/tz49_srb1"},
};
constexpr int kGroupSize = sizeof kGroup / sizeof kGroup[0];

// The scenario text: one group as the host itself saves it, its ships block written again for
// every group with the group's number in the names.
std::string MixedScenario(int n, std::string* error) {
    NewWorld();
    for (int i = 0; i < kGroupSize; ++i) {
        OBJHANDLE h = fleet::create_vessel(kGroup[i].name, kGroup[i].classname);
        if (!h) {
            *error = std::string("could not create ") + kGroup[i].classname;
            return "";
        }
        fleet::place(h, _V(kOrbit + i * 8.0, 0, 0));
    }
    VESSEL* sat = oapiGetVesselInterface(oapiGetVesselByIndex(0));
    VESSEL* tank = oapiGetVesselInterface(oapiGetVesselByIndex(1));
    if (!sat || !tank ||
        !sat->AttachChild(tank->GetHandle(), sat->GetAttachmentHandle(false, 0), tank->GetAttachmentHandle(true, 0))) {
        *error = "could not attach the tank to its satellite";
        return "";
    }
    const std::string one = fleet::save_scenario_text("mixed vessels");
    fleet::reset();
    const std::size_t a = one.find("BEGIN_SHIPS\n"), b = one.find("END_SHIPS");
    if (a == std::string::npos || b == std::string::npos) {
        *error = "no ships block in the saved group";
        return "";
    }
    const std::string head = one.substr(0, a + 12), ships = one.substr(a + 12, b - a - 12);
    std::string text;
    for (char c : head) {   // the focus: the first group's satellite
        if (c == '@') text += "000000";
        else text += c;
    }
    text.reserve(head.size() + ships.size() * static_cast<std::size_t>(n / kGroupSize + 1));
    for (int g = 0; g < n / kGroupSize; ++g) {
        char num[16];
        std::snprintf(num, sizeof num, "%06d", g);
        for (char c : ships) {
            if (c == '@') text += num;
            else text += c;
        }
    }
    return text + "END_SHIPS\n";
}

// Load, save and reset of the same world, each timed; the time shown is the load's.
void BM_Scenario(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string err;
    const std::string text = MixedScenario(n, &err);
    if (text.empty()) {
        state.SkipWithError(err.c_str());
        return;
    }
    double load = 0, save = 0, reset = 0;
    std::size_t loaded = 0, warned = 0, attached = 0;
    for (auto _ : state) {
        NewWorld();
        auto t0 = Clock::now();
        bool ok = fleet::load_scenario_text(text, "<mixed>", &err);
        auto t1 = Clock::now();
        if (!ok) {
            state.SkipWithError(("mixed scenario: " + err).c_str());
            return;
        }
        loaded = fleet::vessels().size();
        warned = fleet::warnings().size();
        attached = 0;
        for (const fleet::Vessel* v : fleet::vessels()) attached += v->ParentLink() ? 1 : 0;
        auto t2 = Clock::now();
        std::string out = fleet::save_scenario_text();
        auto t3 = Clock::now();
        benchmark::DoNotOptimize(out.data());
        fleet::reset();
        auto t4 = Clock::now();
        load += Seconds(t0, t1);
        save += Seconds(t2, t3);
        reset += Seconds(t3, t4);
        state.SetIterationTime(Seconds(t0, t1));
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["load_ms"] = load * 1e3 / runs;
    state.counters["save_ms"] = save * 1e3 / runs;
    state.counters["reset_ms"] = reset * 1e3 / runs;
    state.counters["vessels"] = static_cast<double>(loaded);
    state.counters["attached"] = static_cast<double>(attached);
    state.counters["warnings"] = static_cast<double>(warned);
}

// A fixed number of iterations: each one builds or loads a whole world besides what it times.
// The time shown is that of one frame with the satellite, or of one load.
BENCHMARK(BM_Frame)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scenario)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
