// fleet: loads a scenario, flies it headless (with its Lua script, if it names one), saves it and
// prints what it flew. Options and files: docs/runner.md.
#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#ifndef _WIN32
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

#include "catalog.h"
#include "fleet/driver.h"
#include "fleet/output.h"
#include "compare_report.h"
#include "golden.h"
#include "junit.h"
#include "lanes.h"
#include "lookup.h"
#include "hud_picture.h"
#include "run_event.h"
#include "state_lines.h"
#include "timeline.h"
#include "trace.h"
#include "recorders.h"
#include "report.h"
#include "scene.h"
#include "state_record.h"
#include "script_engine.h"
#include "serve/serve_main.h"

#include <CLI/CLI.hpp>

#ifndef FLEET_VERSION
#define FLEET_VERSION "0"
#endif

namespace {

namespace fs = std::filesystem;
using fleet::script::Engine;
using fleet::runner::find_root;
using fleet::runner::is_file;
using fleet::runner::kRootVariable;
using fleet::runner::program_file;
using fleet::runner::Root;
using fleet::runner::scenario_script_file;
using fleet::runner::script_line;
using fleet::runner::stem_of;

// Exit codes (docs/runner.md).
constexpr int kExitUsage = 2;
constexpr int kExitLoad = 3;
constexpr int kExitScript = 4;
constexpr int kExitUnfinished = 5;
constexpr int kExitOutput = 6;
constexpr int kExitStopped = 7;   // --maxwall, or a clock that cannot advance

// A run that stays paused this many frames in a row, with nothing to resume it but a script
// that only waits for frames, is stuck.
constexpr long kStuckPausedFrames = 1000000;
// After --maxwall, the time the run is given to stop at the script's next instruction or the
// loop's next frame before the process ends without its outputs (code stuck in a C call).
constexpr double kWallGraceSeconds = 5.0;
// The time the script's finalizers get when its state closes at the end of a run without --maxwall.
constexpr double kFinalizerSeconds = 10.0;

constexpr double kDefaultStep = 0.02;
constexpr double kDefaultSimTime = 10.0;   // without a script and without a limit

struct Options {
    std::string scenario;
    bool batch = false;   // --scenariox
    double fixedstep = kDefaultStep;
    double maxsimtime = -1;
    long maxframes = -1;
    double maxwall = -1;   // seconds of wall-clock time; negative: none
    bool trust = false;    // the scenario's script gets the full library
    std::string save;
    bool nosave = false;
    Root root;
    std::string script;
    std::string trace;
    std::string hud;
    std::string timeline;
    std::string report;
    std::string scene;
    long trace_every = 1;
    std::string compare;      // the reference folder of a golden run
    bool bless = false;
    std::string tolerances;
    std::string replay;
    std::string junit;
    int hud_w = 1280, hud_h = 720;
    bool has_seed = false;   // --seed: oapiRand's seed
    std::uint64_t seed = 0;
    bool quiet = false;
    bool verbose = false;
    std::vector<std::string> arguments;   // the command line as given, for a replay
};

bool fail_usage(const std::string& msg) {
    std::fprintf(stderr, "fleet: %s (see fleet --help)\n", msg.c_str());
    return false;
}

bool parse_number(const std::string& s, double& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && end && *end == '\0' && errno == 0 && std::isfinite(out);
}

// The HUD picture's size: "WxH", each a plain decimal count within the picture's limits (no
// sign, no overflow into a small number).
constexpr long kMinHudSide = 16, kMaxHudSide = 16384;
bool parse_size(const std::string& s, int* w, int* h) {
    const size_t x = s.find_first_of("xX");
    if (x == std::string::npos) return false;
    auto side = [](const std::string& t, int* out) {
        if (t.empty() || t.size() > 5 || t.find_first_not_of("0123456789") != std::string::npos) return false;
        const long v = std::strtol(t.c_str(), nullptr, 10);
        if (v < kMinHudSide || v > kMaxHudSide) return false;
        *out = static_cast<int>(v);
        return true;
    };
    return side(s.substr(0, x), w) && side(s.substr(x + 1), h);
}

// The command line's parser: options with their help texts, values kept as text and checked by
// parse() so that every bad value gets a message of its own.
struct CommandLine {
    CLI::App app{"Flies a scenario headless with the real vessel modules, then saves it.", "fleet"};
    std::string scenario, scenariox, fixedstep, maxsimtime, maxframes, maxwall, save, root, script, trace, hud, hudsize,
        timeline, report, scene, trace_every, seed, compare, tolerances, replay, junit;
    bool nosave = false, quiet = false, verbose = false, version = false, trust = false, bless = false, list = false;

    CommandLine() {
        app.allow_extras();   // reported by parse() as unknown options or unexpected arguments
        app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        app.get_formatter()->column_width(24);
        app.footer("Exit codes and files: docs/runner.md (installed with the kit in share/doc/fleet).");
        text("--scenario", "FILE", scenario, "the scenario: a path, or a name under the root's Scenarios/")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        text("--scenariox", "FILE", scenariox, "as --scenario, and exit with the script's oapi.exit code")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        text("--fixedstep", "DT", fixedstep, "frame length in seconds of simulation time (default 0.02)");
        text("--maxsimtime", "T", maxsimtime, "stop at this simulation time");
        text("--maxframes", "N", maxframes, "stop after N frames");
        text("--maxwall", "T", maxwall, "stop after T seconds of wall-clock time, whatever the script does (exit 7)");
        text("--save", "OUT", save, "where to save the scenario at the end (default out/<scenario>.scn)");
        app.add_flag("--nosave", nosave, "do not save at the end");
        text("--root", "DIR", root,
             std::string("host root with Modules/, Config/, Scenarios/, Script/ (default $") + kRootVariable +
                 ", else the tree fleet is in)");
        text("--script", "FILE", script, "fly this Lua script instead of the scenario's own (with Lua's full library)");
        app.add_flag("--trust", trust, "give the scenario's own script Lua's full library (files, processes, debug)");
        text("--trace", "OUT.csv", trace, "per-frame trace of every vessel");
        text("--trace-every", "N", trace_every, "trace every N-th frame only (default 1)");
        text("--hud", "DIR", hud, "HUD pictures (SVG) when the script asks and at the end");
        text("--hudsize", "WxH", hudsize, "size of the HUD pictures (default 1280x720)");
        text("--timeline", "OUT.svg", timeline, "timeline of every animation state and mechanism status");
        text("--scene", "DIR", scene, "scene pictures (SVG) when the script asks and at the end");
        text("--report", "OUT.html", report, "one HTML file with the run's checks, events, timeline, scene and HUD");
        text("--seed", "N", seed, "seed of the modules' random numbers (oapiRand) and the script's math.random; the same seed repeats a run");
        text("--compare", "REF", compare, "compare the run's trace and events with the reference folder REF (exit 8 when they differ)");
        app.add_flag("--bless", bless, "with --compare: write REF from this run instead of comparing");
        text("--tolerances", "FILE", tolerances, "with --compare: the tolerances (default REF/tolerances.txt)");
        text("--replay", "DIR", replay, "when the run fails, leave what replays it in DIR (default with --compare: out/<scenario>.replay)");
        text("--junit", "OUT.xml", junit, "the script's checks and the run as JUnit test cases, for CI");
        app.add_flag("--list", list, "list the scenarios under the root's Scenarios/, as --scenario takes them, and exit");
        app.add_flag("--quiet", quiet, "no live log of events");
        app.add_flag("--verbose", verbose, "also say which host root, scenario and script are used");
        app.add_flag("--version", version, "print the version and exit");
    }
    CLI::Option* text(const char* name, const char* value, std::string& out, const std::string& help) {
        return app.add_option(name, out, help)->type_name(value);
    }
};

// The option a CLI11 message is about ("--save: 1 required TEXT missing"), or empty.
std::string option_of(const std::string& message) {
    const size_t colon = message.find(':');
    return message.rfind("--", 0) == 0 && colon != std::string::npos ? message.substr(0, colon) : std::string();
}

enum class Parsed { kRun, kHelp, kVersion, kList, kBad };

// Reads the command line into `o`; on kBad the reason has been printed.
Parsed parse(int argc, char** argv, Options& o, std::string* help) {
    CommandLine cl;
    try {
        cl.app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        *help = cl.app.help();
        return Parsed::kHelp;
    } catch (const CLI::ParseError& e) {
        const std::string opt = option_of(e.what());
        if (!opt.empty() && dynamic_cast<const CLI::ArgumentMismatch*>(&e))
            fail_usage("option " + opt + " needs a value");
        else
            fail_usage(e.what());
        return Parsed::kBad;
    }
    if (cl.version) return Parsed::kVersion;
    if (cl.list) {
        o.root = find_root(cl.root);
        return Parsed::kList;
    }
    // A value is never empty and never an option: "--save --trace x" lacks the save's value.
    for (CLI::Option* opt : cl.app.get_options()) {
        if (opt->get_expected_min() < 1) continue;
        for (const std::string& v : opt->results())
            if (v.empty() || v.rfind("--", 0) == 0) {
                fail_usage("option " + opt->get_name() + " needs a value");
                return Parsed::kBad;
            }
    }
    for (const std::string& extra : cl.app.remaining()) {
        if (extra.rfind("-", 0) == 0)
            fail_usage("unknown option '" + extra + "'");
        else
            fail_usage("unexpected argument '" + extra + "'");
        return Parsed::kBad;
    }
    const size_t nscen = cl.app.get_option("--scenario")->results().size();
    const size_t nscenx = cl.app.get_option("--scenariox")->results().size();
    if (nscen + nscenx > 1) return fail_usage("only one scenario can be flown"), Parsed::kBad;
    if (nscen + nscenx == 0) return fail_usage("no scenario given: use --scenario FILE"), Parsed::kBad;
    o.batch = nscenx == 1;
    o.scenario = o.batch ? cl.scenariox : cl.scenario;

    const std::string& fs = cl.fixedstep;
    if (!fs.empty() && (!parse_number(fs, o.fixedstep) || o.fixedstep <= 0))
        return fail_usage("--fixedstep needs a positive number of seconds, not '" + fs + "'"), Parsed::kBad;
    const std::string& mt = cl.maxsimtime;
    if (!mt.empty() && (!parse_number(mt, o.maxsimtime) || o.maxsimtime < 0))
        return fail_usage("--maxsimtime needs a number of seconds, not '" + mt + "'"), Parsed::kBad;
    if (!cl.maxframes.empty()) {
        char* end = nullptr;
        errno = 0;
        long n = std::strtol(cl.maxframes.c_str(), &end, 10);
        if (!end || *end != '\0' || n < 0 || errno != 0)
            return fail_usage("--maxframes needs a count of frames, not '" + cl.maxframes + "'"), Parsed::kBad;
        o.maxframes = n;
    }
    const std::string& mw = cl.maxwall;
    if (!mw.empty() && (!parse_number(mw, o.maxwall) || o.maxwall <= 0))
        return fail_usage("--maxwall needs a positive number of seconds, not '" + mw + "'"), Parsed::kBad;
    if (!cl.trace_every.empty()) {
        char* end = nullptr;
        errno = 0;
        long n = std::strtol(cl.trace_every.c_str(), &end, 10);
        if (!end || *end != '\0' || n < 1 || errno != 0)
            return fail_usage("--trace-every needs a count of frames from 1, not '" + cl.trace_every + "'"),
                   Parsed::kBad;
        o.trace_every = n;
    }
    if (!cl.hudsize.empty()) {
        int w = 0, h = 0;
        if (!parse_size(cl.hudsize, &w, &h))
            return fail_usage("--hudsize needs WxH, as 1280x720, each from 16 to 16384, not '" + cl.hudsize + "'"),
                   Parsed::kBad;
        o.hud_w = w;
        o.hud_h = h;
    }
    if (!cl.seed.empty()) {
        errno = 0;
        const unsigned long long n = std::strtoull(cl.seed.c_str(), nullptr, 10);
        if (cl.seed.find_first_not_of("0123456789") != std::string::npos || errno != 0)
            return fail_usage("--seed needs a whole number from 0 to 2^64 - 1, not '" + cl.seed + "'"), Parsed::kBad;
        o.seed = n;
        o.has_seed = true;
    }
    if (cl.quiet && cl.verbose) return fail_usage("--quiet and --verbose exclude each other"), Parsed::kBad;
    if (cl.compare.empty() && (cl.bless || !cl.tolerances.empty()))
        return fail_usage(std::string(cl.bless ? "--bless" : "--tolerances") + " needs --compare REF"), Parsed::kBad;
    o.compare = cl.compare;
    o.bless = cl.bless;
    o.tolerances = cl.tolerances;
    o.replay = cl.replay;
    o.junit = cl.junit;
    o.save = cl.save;
    o.nosave = cl.nosave;
    o.trust = cl.trust;
    o.root = find_root(cl.root);
    o.script = cl.script;
    o.trace = cl.trace;
    o.hud = cl.hud;
    o.timeline = cl.timeline;
    o.report = cl.report;
    o.scene = cl.scene;
    o.quiet = cl.quiet;
    o.verbose = cl.verbose;
    return Parsed::kRun;
}

// The live log: one line per thing that happened, with a progress line on a terminal.
class Console {
public:
    explicit Console(bool quiet) : quiet_(quiet), tty_(isatty(fileno(stdout)) != 0) {
        start_ = std::chrono::steady_clock::now();
    }
    void line(const std::string& s) {
        clear_progress();
        std::fputs(s.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    void event(const fleet::Event& e) {
        if (quiet_) return;
        const char* kind = fleet::script::event_kind_name(static_cast<int>(e.kind));
        char buf[64];
        std::snprintf(buf, sizeof buf, "[%9.2f s] %-12s ", e.simt, kind);
        line(buf + e.text);
    }
    void progress(double simt, long frames, double limit) {
        if (!tty_) return;
        auto now = std::chrono::steady_clock::now();
        if (now - start_ < std::chrono::seconds(2) || now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        if (limit > 0)
            std::printf("\r  t = %.1f s of %.1f s (%3.0f%%), frame %ld ", simt, limit, 100.0 * simt / limit, frames);
        else
            std::printf("\r  t = %.1f s, frame %ld ", simt, frames);
        std::fflush(stdout);
        shown_ = true;
    }
    void clear_progress() {
        if (!shown_) return;
        std::fputs("\r\033[K", stdout);
        shown_ = false;
    }

private:
    bool quiet_, tty_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_, last_;
};

// The last guard of --maxwall: the run loop and the script's instruction hook stop the run at
// the limit, but neither runs while the script is inside one long C call (a pattern match that
// backtracks) or a module inside one callback. Past the limit and a grace period, the process
// ends from here, with a message and exit code 7 and without its outputs.
class Watchdog {
public:
    // Ends the process `seconds` from now, saying `what`, unless destroyed first (none for 0).
    Watchdog(double seconds, std::string what) : what_(std::move(what)) {
        if (seconds <= 0) return;
        wait_ms_ = static_cast<unsigned long>(std::min(seconds * 1000.0, 4.0e9));
#ifdef _WIN32
        done_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, &Watchdog::main, this, 0, nullptr);
#else
        thread_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!cv_.wait_for(lock, std::chrono::milliseconds(wait_ms_), [this] { return done_; })) expire();
        });
#endif
    }
    ~Watchdog() {
#ifdef _WIN32
        if (thread_) {
            SetEvent(done_);
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
        }
        if (done_) CloseHandle(done_);
#else
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cv_.notify_one();
        thread_.join();
#endif
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    // The outputs are written: from now on an expiry loses nothing.
    void outputs_written() { outputs_written_ = true; }

private:
    void expire() const {
        std::fprintf(stderr, "fleet: %s; %s\n", what_.c_str(),
                     outputs_written_ ? "ended after writing its outputs" : "ended without its outputs");
        std::fflush(stderr);
        std::_Exit(kExitStopped);
    }
#ifdef _WIN32
    static DWORD WINAPI main(void* self) {
        auto* w = static_cast<Watchdog*>(self);
        if (WaitForSingleObject(w->done_, w->wait_ms_) == WAIT_TIMEOUT) w->expire();
        return 0;
    }
    HANDLE done_ = nullptr;
    HANDLE thread_ = nullptr;
#else
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
#endif
    unsigned long wait_ms_ = 0;
    std::string what_;
    std::atomic<bool> outputs_written_{false};
};

// Why a frame of `d` seconds cannot move the clock (too short for the simulation time or the
// date to change), or null.
const char* clock_cannot_advance(double d) {
    if (!(d > 0) || fleet::simtime() + d == fleet::simtime()) return "too short to move the simulation time";
    if (fleet::mjd() + d / 86400.0 == fleet::mjd()) return "too short to move the simulation date";
    return nullptr;
}

void print_summary(const std::string& scenario, long frames) {
    std::printf("%s: %.2f s of simulation time in %ld frames\n", scenario.c_str(), fleet::simtime(), frames);
    std::vector<fleet::Vessel*> list = fleet::vessels();
    if (list.empty()) {
        std::printf("  no vessels\n");
        return;
    }
    std::printf("  %-16s %-24s %44s %12s %14s\n", "vessel", "class", "position (global, m)", "mass (kg)",
                "propellant (kg)");
    for (fleet::Vessel* v : list) {
        if (!v) continue;
        double prop = 0;
        for (const auto& t : v->tanks)
            if (t) prop += t->mass;
        char pos[64];
        std::snprintf(pos, sizeof pos, "(%.2f, %.2f, %.2f)", v->pos.x, v->pos.y, v->pos.z);
        std::printf("  %-16s %-24s %44s %12.2f %14.2f", v->name.c_str(), v->classname.c_str(), pos, v->Mass(), prop);
        if (v->tanks.size() > 1) {
            std::printf("  [");
            for (size_t i = 0; i < v->tanks.size(); ++i)
                std::printf("%s%.2f", i ? " " : "", v->tanks[i] ? v->tanks[i]->mass : 0.0);
            std::printf("]");
        }
        std::printf("\n");
    }
}

int run(const Options& o) {
    char limit_text[96];
    std::snprintf(limit_text, sizeof limit_text, "the run took longer than --maxwall %g s and did not stop", o.maxwall);
    Watchdog watchdog(o.maxwall > 0 ? o.maxwall + kWallGraceSeconds : 0, limit_text);
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (o.maxwall > 0)
        deadline = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(o.maxwall));
    auto out_of_time = [&deadline] { return deadline && std::chrono::steady_clock::now() >= *deadline; };
    fleet::reset();
    fleet::set_root(o.root.path);
    if (o.has_seed) fleet::set_seed(o.seed);
    if (o.verbose) std::printf("fleet: host root %s (%s)\n", o.root.path.c_str(), o.root.from.c_str());
    fleet::set_gravity(true);
    fleet::set_dt(o.fixedstep);

    const std::string path = fleet::runner::find_scenario(o.scenario);
    if (!is_file(path)) {
        std::fprintf(stderr, "fleet: scenario not found: %s (neither a file nor under %s)\n", o.scenario.c_str(),
                     (fs::path(fleet::root()) / "Scenarios").string().c_str());
        return kExitLoad;
    }
    if (o.verbose) std::printf("fleet: scenario %s\n", path.c_str());

    // The save's place is tried before the flight, so that a run is never flown for nothing: the
    // folders are made and a temporary file is created and removed beside the target.
    std::string error;
    bool script_output_failed = false;   // a file a script saved could not be written
    auto script_output_error = [&script_output_failed](const std::string& message) {
        std::fprintf(stderr, "fleet: %s\n", message.c_str());
        script_output_failed = true;
    };
    const std::string save_to =
        o.nosave ? std::string() : o.save.empty() ? (fs::path("out") / (stem_of(path) + ".scn")).string() : o.save;
    if (!save_to.empty()) {
        fleet::OutputFile probe;
        if (!probe.open(save_to, &error)) {
            std::fprintf(stderr, "fleet: cannot save the scenario: %s\n", error.c_str());
            return kExitLoad;
        }
        probe.discard();
    }
    // So are the report's and the verdicts', which are written last.
    for (const auto& [file, what] : {std::pair{o.report, "report"}, std::pair{o.junit, "JUnit verdicts"}}) {
        if (file.empty()) continue;
        fleet::OutputFile probe;
        if (!probe.open(file, &error)) {
            std::fprintf(stderr, "fleet: cannot write the %s: %s\n", what, error.c_str());
            return kExitLoad;
        }
        probe.discard();
    }
    const auto started = std::chrono::steady_clock::now();
    if (!fleet::load_scenario_file(path, &error)) {
        if (error.empty()) error = "cannot load the scenario";
        if (error.rfind(path, 0) == 0) std::fprintf(stderr, "fleet: %s\n", error.c_str());
        else std::fprintf(stderr, "fleet: %s: %s\n", path.c_str(), error.c_str());
        return kExitLoad;
    }
    for (const fleet::Warning& w : fleet::warnings())
        std::fprintf(stderr, "%s:%d: warning: %s\n", w.file.c_str(), w.line, w.text.c_str());
    fleet::clear_events();
    fleet::script::set_lane_warning_sink([](const std::string& m) { std::fprintf(stderr, "%s\n", m.c_str()); });

    Console console(o.quiet);
    std::unique_ptr<fleet::script::HudShots> shots;
    if (!o.hud.empty()) shots = std::make_unique<fleet::script::HudShots>(o.hud);

    size_t shown_events = 0;
    auto flush_events = [&] {
        const std::vector<fleet::Event>& ev = fleet::events();
        if (ev.size() < shown_events) shown_events = 0;
        for (; shown_events < ev.size(); ++shown_events) console.event(ev[shown_events]);
    };
    std::unique_ptr<Engine> engine;
    std::vector<fleet::script::RunEvent> said;   // what the script printed, for the report

    // The scene is recorded for the scene pictures and the report, the HUD for the report.
    std::unique_ptr<fleet::script::SceneRecord> scene;
    if (!o.scene.empty() || !o.report.empty()) scene = std::make_unique<fleet::script::SceneRecord>();
    std::unique_ptr<fleet::script::HudRecord> huds;
    if (!o.report.empty()) huds = std::make_unique<fleet::script::HudRecord>(o.hud_w, o.hud_h);
    // Every vessel's values for the report's state table, plots and timeline.
    std::unique_ptr<fleet::script::StateRecord> values;
    if (!o.report.empty()) values = std::make_unique<fleet::script::StateRecord>();
    int scene_shots = 0;
    auto write_scene = [&](const std::string& name, std::string* err) -> std::string {
        char def[32];
        std::snprintf(def, sizeof def, "scene_%03d", scene_shots);
        std::string file = name.empty() ? std::string(def) : name;
        for (char& c : file)
            if (c == '/' || c == '\\' || c == ':') c = '_';
        const std::string out = (fs::path(o.scene) / (file + ".svg")).string();
        char when[48];
        std::snprintf(when, sizeof when, " at t = %.2f s", fleet::simtime());
        if (!fleet::write_file(out, fleet::script::scene_svg(*scene, "Scene of " + stem_of(path) + when), err))
            return "";
        ++scene_shots;
        return out;
    };
    std::string script_file, script_shown, script_looked;
    if (!o.script.empty()) {
        script_file = script_shown = o.script;
    } else if (!fleet::scenario_script().empty()) {
        std::string why;
        script_file = scenario_script_file(path, fleet::root(), fleet::scenario_script(), &script_looked, &why);
        if (script_file.empty()) {
            std::fprintf(stderr, "fleet: %s:%d: script name refused: %s (%s)\n", path.c_str(), script_line(path),
                         fleet::printable(fleet::scenario_script()).c_str(), why.c_str());
            return kExitLoad;
        }
        script_shown = script_file;
    }
    if (!script_file.empty()) {
        if (!is_file(script_file)) {
            if (!o.script.empty())
                std::fprintf(stderr, "fleet: script not found: %s\n", script_file.c_str());
            else
                std::fprintf(stderr, "fleet: %s:%d: script not found: %s\n", path.c_str(), script_line(path),
                             fleet::printable(script_looked).c_str());
            return kExitLoad;
        }
        Engine::Config cfg;
        // What the script prints comes after the events that its calls have caused so far.
        cfg.print = [&console, &flush_events, &said, &engine](const std::string& s) {
            flush_events();
            console.line(s);
            if (!engine || !engine->printing_check()) said.push_back({fleet::simtime(), "say", s, true});
        };
        cfg.output_failed = script_output_error;
        if (!o.scene.empty())
            cfg.scene_shot = [&](const std::string& name, std::string* err) -> std::string {
                scene->sample(fleet::simtime(), true);
                return write_scene(name, err);
            };
        cfg.shots = shots.get();
        cfg.hud_w = o.hud_w;
        cfg.hud_h = o.hud_h;
        cfg.seed = static_cast<long long>(fleet::seed());   // the run's seed, given or the fixed one
        cfg.wall_deadline = deadline;
        // The user's own script (--script), or any with --trust, gets the full library; one a
        // scenario names writes only where the run writes its outputs.
        cfg.trusted = !o.script.empty() || o.trust;
        for (const std::string& out : {save_to, o.report, o.trace, o.timeline})
            if (!out.empty()) cfg.write_folders.push_back(fs::path(out).has_parent_path() ? fs::path(out).parent_path().string() : ".");
        for (const std::string& dir : {o.hud, o.scene})
            if (!dir.empty()) cfg.write_folders.push_back(dir);
        engine = std::make_unique<Engine>(cfg);
        engine->add_module_path((fs::path(fleet::root()) / "Script").string());
        engine->add_module_path(fs::path(script_file).parent_path().string().empty()
                                    ? "."
                                    : fs::path(script_file).parent_path().string());
        if (!engine->load_file(script_file, script_shown, &error)) {
            std::fprintf(stderr, "fleet: %s\n", error.c_str());
            return kExitScript;
        }
    }

    fleet::script::Trace trace;
    if (!o.trace.empty() && !trace.open(o.trace, &error)) {   // found before the flight, as the save's place
        std::fprintf(stderr, "fleet: %s\n", error.c_str());
        return kExitLoad;
    }
    // The record of a golden run, or of a run that leaves its replay when it fails.
    std::unique_ptr<fleet::runner::GoldenRun> golden;
    if (!o.compare.empty() || !o.replay.empty()) {
        fleet::runner::GoldenRun::Setup setup;
        setup.reference = o.compare;
        setup.bless = o.bless;
        setup.tolerances = o.tolerances;
        setup.replay = o.replay.empty() ? (fs::path("out") / (stem_of(path) + ".replay")).string() : o.replay;
        golden = std::make_unique<fleet::runner::GoldenRun>(setup);
        if (!golden->prepare(&error)) {
            std::fprintf(stderr, "fleet: %s\n", error.c_str());
            return kExitLoad;
        }
        // With --hud, the pictures the script takes (and the last one) are part of the record.
        if (shots)
            shots->observe([&golden](const std::string& name, const fleet::script::HudScene& scene) {
                golden->hud(name, scene);
            });
    }
    std::unique_ptr<fleet::script::Timeline> timeline;
    if (!o.timeline.empty()) {
        timeline = std::make_unique<fleet::script::Timeline>();
        timeline->sample(fleet::simtime(), false);   // no state lines before the first frame: see docs
    }
    fleet::script::RunRecorders recorders(values.get(), scene.get(), huds.get());
    recorders.start();
    // Every vessel's state values, taken after each frame that needs them; its storage is kept
    // from one frame to the next.
    fleet::script::StateSnapshot states;

    if (!o.quiet) {
        std::string what = path;
        if (engine) what += ", script " + script_shown;
        console.line("fleet: flying " + what);
    }

    const bool default_limit = !engine && o.maxframes < 0 && o.maxsimtime < 0;
    const double time_limit = default_limit ? kDefaultSimTime : o.maxsimtime;

    long frames = 0;
    bool stopped_by_limit = false;
    std::string stopped;   // why the run could not go on (exit code 7), or empty
    long paused_frames = 0;
    char why[256];
    for (;;) {
        if (engine) {
            engine->poll();
            flush_events();
            if (engine->done()) break;
        }
        if ((o.maxframes >= 0 && frames >= o.maxframes) || (time_limit >= 0 && fleet::simtime() >= time_limit - 1e-9)) {
            stopped_by_limit = true;
            break;
        }
        if (out_of_time()) {
            std::snprintf(why, sizeof why, "the run took longer than --maxwall %g s (stopped at t = %.2f s)", o.maxwall,
                          fleet::simtime());
            stopped = why;
            break;
        }
        const double d = o.fixedstep * fleet::time_accel();
        if (!fleet::paused()) {
            if (const char* reason = clock_cannot_advance(d)) {
                std::snprintf(why, sizeof why, "the clock cannot advance at t = %g s: a frame of %g s is %s", fleet::simtime(),
                              d, reason);
                stopped = why;
                break;
            }
        }
        if (!fleet::step(d) && !fleet::paused()) {
            std::snprintf(why, sizeof why, "the clock cannot advance at t = %g s: a frame of %g s cannot be flown",
                          fleet::simtime(), d);
            stopped = why;
            break;
        }
        ++frames;
        if (engine) engine->after_frame();
        paused_frames = fleet::paused() ? paused_frames + 1 : 0;
        if (paused_frames > 0 && !engine) {
            std::snprintf(why, sizeof why, "the simulation was paused at t = %.2f s and nothing can resume it (no script)",
                          fleet::simtime());
            stopped = why;
        } else if (paused_frames >= kStuckPausedFrames) {
            std::snprintf(why, sizeof why, "the simulation stayed paused for %ld frames at t = %.2f s", paused_frames,
                          fleet::simtime());
            stopped = why;
        }
        if (!stopped.empty()) break;
        {
            const bool sample_due = frames % o.trace_every == 0;
            const bool trace_due = trace.is_open() && sample_due;
            const bool golden_due = golden && sample_due;
            const bool timeline_due = timeline && timeline->due();
            if (trace_due || golden_due || timeline_due || values) states.take();
            if (trace_due) trace.sample(frames, fleet::simtime(), &states);
            if (golden_due) golden->sample(frames, fleet::simtime(), &states);
            if (timeline) timeline->sample(fleet::simtime(), timeline_due ? &states : nullptr);
            recorders.after_frame(frames, &states, engine ? engine->notes().size() : 0);
        }
        flush_events();
        console.progress(fleet::simtime(), frames, time_limit);
    }
    console.clear_progress();
    if (engine) engine->release_all_keys();
    // The end as the script left it (it may have changed the focus after the last frame).
    recorders.finish();

    int code = 0;
    std::string outcome = "flown";   // what the code means, for the report
    if (engine && engine->stopped_by_wall() && stopped.empty()) {
        std::snprintf(why, sizeof why, "the run took longer than --maxwall %g s (%s)", o.maxwall, engine->error().c_str());
        stopped = why;
    }
    if (!stopped.empty()) {
        std::fprintf(stderr, "fleet: %s\n", stopped.c_str());
        code = kExitStopped;
        outcome = "stopped: " + stopped;
    } else if (engine && engine->status() == Engine::Status::kFailed) {
        std::fprintf(stderr, "fleet: %s\n", engine->error().c_str());
        code = kExitScript;
        outcome = "the script failed: " + engine->error();
    } else if (o.batch && engine) {
        if (engine->status() == Engine::Status::kExited) {
            code = engine->exit_code();
            outcome = "the script called oapi.exit(" + std::to_string(code) + ")";
        } else if (stopped_by_limit) {
            std::fprintf(stderr, "fleet: %s: the script had not ended when the run stopped at t = %.2f s\n",
                         script_shown.c_str(), fleet::simtime());
            code = kExitUnfinished;
            outcome = "a limit stopped the run before the script ended";
        }
    }

    // A record, picture or save that cannot be written fails a run that would otherwise have
    // succeeded, with exit code kExitOutput; the message names the file and why.
    if (script_output_failed && code == 0) {
        code = kExitOutput;
        outcome = "a file the script saved could not be written";
    }
    auto output_failed = [&](const std::string& what) {
        std::fprintf(stderr, "fleet: cannot write the %s: %s\n", what.c_str(), error.c_str());
        if (code == 0) {
            code = kExitOutput;
            outcome = "the " + what + " could not be written";
        }
    };
    if (trace.is_open() && !trace.close(&error)) output_failed("trace");
    if (shots) {
        std::string p = shots->shoot("hud_final", o.hud_w, o.hud_h, &error);
        if (p.empty()) output_failed("final HUD picture");
        else if (!o.quiet) console.line("HUD pictures in " + shots->folder() + " (" + std::to_string(shots->count()) + ")");
    }
    // Everything that happened, in time order: the host's events, the keys and checks of the
    // script and what it printed.
    std::vector<fleet::script::RunEvent> events;
    for (const fleet::Event& e : fleet::events())
        events.push_back({e.simt, fleet::script::event_kind_name(static_cast<int>(e.kind)), e.text, true});
    if (engine) events.insert(events.end(), engine->notes().begin(), engine->notes().end());
    events.insert(events.end(), said.begin(), said.end());
    std::stable_sort(events.begin(), events.end(),
                     [](const fleet::script::RunEvent& a, const fleet::script::RunEvent& b) { return a.t < b.t; });
    if (golden) {
        fleet::runner::RunFacts facts;
        facts.program = program_file().string();
        facts.arguments = o.arguments;
        std::error_code ec;
        facts.folder = fs::current_path(ec).string();
        facts.root = fleet::root();
        facts.scenario = path;
        facts.script = script_file;
        facts.seed = fleet::seed();
        code = golden->finish(events, code, facts, &outcome);
    }
    if (timeline) {
        const std::string timeline_picture = fleet::script::timeline_svg(*timeline, stem_of(path), nullptr, events);
        if (!fleet::write_file(o.timeline, timeline_picture, &error)) {
            output_failed("timeline");
        } else if (!o.quiet) {
            console.line("timeline: " + o.timeline);
        }
    }
    if (scene && !o.scene.empty()) {
        scene->sample(fleet::simtime(), true);
        if (write_scene("scene_final", &error).empty()) {
            output_failed("scene picture");
        } else if (!o.quiet) {
            console.line("scene pictures in " + o.scene + " (" + std::to_string(scene_shots) + ")");
        }
    }

    print_summary(path, frames);
    if (!save_to.empty()) {
        const std::string& out = save_to;
        if (fleet::save_scenario_file(out, "Saved by fleet after " + std::to_string(fleet::simtime()) + " s",
                                      &error)) {
            std::printf("saved: %s\n", out.c_str());
        } else {
            output_failed("saved scenario");
        }
    }
    if (!o.report.empty()) {
        fleet::script::ReportInput report;
        // Files by their place under the root, else from the working folder; the root by its
        // place from the working folder: the report names no absolute path of this machine.
        std::error_code ec;
        const fs::path here = fs::current_path(ec);
        auto from_here = [&](const std::string& file) {
            if (file.empty() || ec) return file;
            const fs::path rel = fs::path(file).lexically_proximate(here);
            return rel.empty() ? file : rel.generic_string();
        };
        auto in_root = [&](const std::string& file) {
            std::string root = fleet::root();
            if (!root.empty() && root.back() != '/' && root.back() != '\\') root += '/';
            return !root.empty() && file.rfind(root, 0) == 0 ? file.substr(root.size()) : from_here(file);
        };
        report.title = stem_of(path);
        report.root = from_here(fleet::root());
        report.scenario = in_root(path);
        report.script = in_root(script_shown);
        report.description = fleet::scenario_description();
        report.frames = frames;
        report.seed = fleet::seed();
        report.simtime = fleet::simtime();
        report.exit_code = code;
        // Messages name files as the run saw them (a script error names its file): the root's
        // and the working folder's part of those names is left out.
        auto relative_text = [&](std::string text) {
            std::string root = fleet::root();
            if (!root.empty() && root.back() != '/' && root.back() != '\\') root += '/';
            std::string cwd = ec ? std::string() : here.generic_string() + "/";
            for (const std::string& prefix : {root, cwd}) {
                if (prefix.size() < 2) continue;
                for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at))
                    text.erase(at, prefix.size());
            }
            return text;
        };
        report.outcome = relative_text(outcome);
        report.events = std::move(events);
        for (fleet::script::RunEvent& e : report.events) {
            e.text = relative_text(e.text);
            // A check's place in the script by the script's name as the report shows it (Lua
            // shortens a long file name to its end, "...Script/servicing.lua:42").
            const size_t colon = e.where.rfind(':');
            if (colon == std::string::npos || script_shown.empty()) continue;
            const std::string file = e.where.substr(0, colon);
            const bool shortened = file.rfind("...", 0) == 0 && script_shown.size() >= file.size() - 3 &&
                                   script_shown.compare(script_shown.size() - (file.size() - 3), std::string::npos,
                                                        file, 3, std::string::npos) == 0;
            e.where = file == script_shown || shortened ? report.script + e.where.substr(colon) : relative_text(e.where);
        }
        // A compared run shows its reference beside it.
        fleet::script::ReportReference reference;
        if (golden && golden->compared()) {
            reference = fleet::runner::report_reference(from_here(golden->reference()), golden->reference_trace(),
                                                        golden->reference_events(), golden->tolerances(),
                                                        golden->first_divergence(), golden->first_part(), report.events);
            reference.first.message = relative_text(reference.first.message);
            report.reference = &reference;
        }
        report.states = values.get();
        report.scene = scene.get();
        report.huds = huds.get();
        if (!fleet::write_file(o.report, fleet::script::report_html(report), &error)) {
            std::fprintf(stderr, "fleet: cannot write the report: %s\n", error.c_str());
            if (code == 0) code = kExitOutput;
        } else {
            std::printf("report: %s\n", o.report.c_str());
        }
    }
    if (!o.junit.empty()) {
        fleet::runner::JunitRun verdicts;
        verdicts.suite = o.scenario;
        verdicts.scenario_file = path;
        if (engine)
            for (const fleet::script::RunEvent& e : engine->notes())
                if (e.kind == "check") verdicts.checks.push_back(e);
        verdicts.exit_code = code;
        verdicts.outcome = outcome;
        verdicts.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!fleet::write_file(o.junit, fleet::runner::junit_xml(verdicts), &error)) {
            std::fprintf(stderr, "fleet: cannot write the JUnit verdicts: %s\n", error.c_str());
            if (code == 0) code = kExitOutput;
        }
    }
    std::fflush(stdout);
    watchdog.outputs_written();
    if (engine) {
        // Lua runs no hook inside a finalizer: without --maxwall, a finalizer that never ends is
        // stopped by a watchdog of its own.
        std::unique_ptr<Watchdog> finalizers;
        if (!(o.maxwall > 0)) {
            finalizers = std::make_unique<Watchdog>(kFinalizerSeconds, "the script's finalizers (__gc) ran longer than " +
                                                                           std::to_string(static_cast<int>(kFinalizerSeconds)) +
                                                                           " s at the end of the run");
            finalizers->outputs_written();
        }
        engine->close();
        if (engine->stopped_by_wall() && stopped.empty()) {
            std::fprintf(stderr, "fleet: the run took longer than --maxwall %g s (finalizing the script's objects)\n",
                         o.maxwall);
            if (code == 0) code = kExitStopped;
        }
    }
    engine.reset();
    fleet::reset();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // `fleet serve SCENARIO ...` flies live in the browser (docs/runner.md).
    if (argc > 1 && std::strcmp(argv[1], "serve") == 0) return fleet::serve::serve_main(argc - 1, argv + 1);
    Options o;
    o.arguments.assign(argv + 1, argv + argc);
    std::string help;
    switch (parse(argc, argv, o, &help)) {
        case Parsed::kBad: return kExitUsage;
        case Parsed::kHelp: std::fputs(help.c_str(), stdout); return 0;
        case Parsed::kVersion: std::printf("fleet %s\n", FLEET_VERSION); return 0;
        case Parsed::kList: return fleet::runner::list_scenarios(o.root.path) ? 0 : kExitLoad;
        case Parsed::kRun: break;
    }
    try {
        return run(o);
    } catch (const std::exception& e) {
        // The host and the runner use the non-throwing file-system calls; this is the last guard.
        std::fprintf(stderr, "fleet: %s\n", e.what());
        return kExitLoad;
    }
}
