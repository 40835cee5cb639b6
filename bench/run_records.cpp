// What the report's records cost a frame, against the frame itself, in one run.
//
// BM_ServicingRecords: the servicing scenario (carrier, tank, satellite, airlock; no script).
// Each iteration flies a block of plain frames, then a block of frames after each of which the
// report's recorders run as the runner runs them: the state snapshot of every module's own
// lines, the state record (state table, plots, timeline), the scene record and the HUD record.
// Counters: frame_us (a plain frame), records_us (a frame with its records), ratio (the two).
//
// BM_ServicingRun: the whole servicing run with its script, flown as `fleet --scenariox
// library/servicing --nosave` flies it, against the same run with `--report` (its records after
// every frame and the report written to a temporary file at the end), one of each per
// iteration. Counters: plain_ms, report_ms (the median run of each) and ratio (the two).
//
// BM_RecordsPerVessel: N satellites (mq36, each with its own state lines) far apart; the
// records of one frame, per vessel (records_ns), to show they grow linearly with the vessels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "fleet/driver.h"
#include "fleet/output.h"
#include "recorders.h"
#include "report.h"
#include "run_event.h"
#include "scene.h"
#include "script_engine.h"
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
    fleet::script::StateSnapshot states;
    void after_frame(long frame) {
        states.take();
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

// One run of the servicing scenario as the runner flies it: the scenario's script beside the
// frames, and with `report` set the records after every frame and the report written to that
// file at the end. False when the run could not be flown or its report not written.
bool FlyServicing(const std::string* report, std::string* error) {
    namespace fs = std::filesystem;
    fleet::reset();
    fleet::set_root(FLEET_ROOT_DIR);
    fleet::set_gravity(true);
    fleet::set_dt(kFrame);
    const std::string path = fleet::resolve_scenario("library/servicing");
    if (!fleet::load_scenario_file(path, error)) return false;
    fleet::clear_events();
    std::unique_ptr<fleet::script::SceneRecord> scene;
    std::unique_ptr<fleet::script::HudRecord> huds;
    std::unique_ptr<fleet::script::StateRecord> values;
    if (report) {
        scene = std::make_unique<fleet::script::SceneRecord>();
        huds = std::make_unique<fleet::script::HudRecord>(kHudW, kHudH);
        values = std::make_unique<fleet::script::StateRecord>();
    }
    std::vector<fleet::script::RunEvent> said;
    fleet::script::Engine::Config cfg;
    cfg.print = [&said](const std::string& s) { said.push_back({fleet::simtime(), "say", s, true}); };
    cfg.seed = static_cast<long long>(fleet::seed());
    cfg.trusted = false;   // a scenario's own script
    cfg.write_folders.push_back(report ? fs::path(*report).parent_path().string() : ".");
    fleet::script::Engine engine(cfg);
    const std::string script = (fs::path(FLEET_ROOT_DIR) / "Script" / (fleet::scenario_script() + ".lua")).string();
    engine.add_module_path((fs::path(FLEET_ROOT_DIR) / "Script").string());
    if (!engine.load_file(script, script, error)) return false;
    fleet::script::RunRecorders recorders(values.get(), scene.get(), huds.get());
    recorders.start();
    fleet::script::StateSnapshot states;
    long frames = 0;
    for (;;) {
        engine.poll();
        if (engine.done()) break;
        if (!fleet::step(kFrame)) {
            *error = "a frame could not be flown";
            return false;
        }
        ++frames;
        engine.after_frame();
        if (values) states.take();
        recorders.after_frame(frames, &states, engine.notes().size());
    }
    if (engine.status() != fleet::script::Engine::Status::kExited || engine.exit_code() != 0) {
        *error = "the servicing script did not pass: " + engine.error();
        return false;
    }
    recorders.finish();
    std::vector<fleet::script::RunEvent> events;
    for (const fleet::Event& e : fleet::events())
        events.push_back({e.simt, fleet::script::event_kind_name(static_cast<int>(e.kind)), e.text, true});
    events.insert(events.end(), engine.notes().begin(), engine.notes().end());
    events.insert(events.end(), said.begin(), said.end());
    std::stable_sort(events.begin(), events.end(),
                     [](const fleet::script::RunEvent& a, const fleet::script::RunEvent& b) { return a.t < b.t; });
    if (!report) return true;
    fleet::script::ReportInput in;
    in.title = "servicing";
    in.scenario = "Scenarios/library/servicing.scn";
    in.script = "Script/servicing.lua";
    in.description = fleet::scenario_description();
    in.frames = frames;
    in.seed = fleet::seed();
    in.simtime = fleet::simtime();
    in.outcome = "the script called oapi.exit(0)";
    in.events = std::move(events);
    in.states = values.get();
    in.scene = scene.get();
    in.huds = huds.get();
    return fleet::write_file(*report, fleet::script::report_html(in), error);
}

void BM_ServicingRun(benchmark::State& state) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = fs::temp_directory_path(ec) / ("bench_run_records." + std::to_string(::getpid()));
    fs::create_directories(dir, ec);
    const std::string report = (dir / "servicing.html").string();
    std::vector<double> plain, recorded;
    std::string error;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const bool flown = FlyServicing(nullptr, &error);
        auto t1 = Clock::now();
        const bool reported = flown && FlyServicing(&report, &error);
        auto t2 = Clock::now();
        if (!reported) {
            state.SkipWithError(("the servicing run failed: " + error).c_str());
            break;
        }
        plain.push_back(Seconds(t0, t1));
        recorded.push_back(Seconds(t1, t2));
        state.SetIterationTime(Seconds(t0, t2));
    }
    fs::remove_all(dir, ec);
    if (plain.empty()) return;
    // The median run of each kind: on a shared machine a run that another process held up
    // moves it no more than any other.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    state.counters["plain_ms"] = median(plain) * 1e3;
    state.counters["report_ms"] = median(recorded) * 1e3;
    state.counters["ratio"] = median(recorded) / median(plain);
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
BENCHMARK(BM_ServicingRun)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordsPerVessel)->Arg(10)->Arg(100)->Arg(1000)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
