// fleet: loads a scenario, flies it headless (with its Lua script, if it names one), saves it and
// prints what it flew. Options and files: docs/runner.md.
#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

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
#include <string>

#include "fleet/driver.h"
#include "fleet/output.h"
#include "pictures.h"
#include "script_engine.h"

#ifndef FLEET_DEFAULT_ROOT
#define FLEET_DEFAULT_ROOT "."
#endif

namespace {

namespace fs = std::filesystem;
using fleet::script::Engine;

// Exit codes (docs/runner.md).
constexpr int kExitUsage = 2;
constexpr int kExitLoad = 3;
constexpr int kExitScript = 4;
constexpr int kExitUnfinished = 5;
constexpr int kExitOutput = 6;

constexpr double kDefaultStep = 0.02;
constexpr double kDefaultSimTime = 10.0;   // without a script and without a limit

// The build's host root while it is there; otherwise the add-on tree the program was installed
// into (the folder above bin/).
std::string default_root() {
    std::error_code ec;
    if (fs::is_directory(FLEET_DEFAULT_ROOT, ec)) return FLEET_DEFAULT_ROOT;
#ifdef _WIN32
    wchar_t buf[4096];
    DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
    fs::path exe = n > 0 && n < 4096 ? fs::path(std::wstring(buf, n)) : fs::path();
#else
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
#endif
    if (exe.empty() || !exe.has_parent_path()) return FLEET_DEFAULT_ROOT;
    return exe.parent_path().parent_path().string();
}

struct Options {
    std::string scenario;
    bool batch = false;   // --scenariox
    double fixedstep = kDefaultStep;
    double maxsimtime = -1;
    long maxframes = -1;
    std::string save;
    bool nosave = false;
    std::string root = default_root();
    std::string script;
    std::string trace;
    std::string hud;
    std::string timeline;
    int hud_w = 1280, hud_h = 720;
    bool quiet = false;
};

void usage(std::FILE* f) {
    std::fputs(
        "usage: fleet --scenario FILE [options]\n"
        "       fleet --scenariox FILE [options]   (exit with the script's oapi.exit code)\n"
        "  --fixedstep DT      frame length in seconds of simulation time (default 0.02)\n"
        "  --maxsimtime T      stop at this simulation time\n"
        "  --maxframes N       stop after N frames\n"
        "  --save OUT          where to save the scenario at the end (default out/<scenario>.scn)\n"
        "  --nosave            do not save at the end\n"
        "  --root DIR          host root with Modules/, Config/, Scenarios/, Script/\n"
        "  --script FILE       fly this Lua script instead of the scenario's own\n"
        "  --trace OUT.csv     per-frame trace of every vessel\n"
        "  --hud DIR           HUD pictures (SVG) when the script asks and at the end\n"
        "  --hudsize WxH       size of the HUD pictures (default 1280x720)\n"
        "  --timeline OUT.svg  timeline of every animation state and mechanism status\n"
        "  --quiet             no live log of events\n",
        f);
}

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

// False (after printing why) on a bad command line; *help when --help was asked.
bool parse(int argc, char** argv, Options& o, bool* help) {
    *help = false;
    bool have_scenario = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        bool inline_value = false;
        if (arg.rfind("--", 0) == 0) {
            size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                inline_value = true;
            }
        }
        auto flag = [&](const char* name) { return arg == name; };
        auto take = [&](std::string& out) {
            if (inline_value) {
                out = value;
            } else if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) {
                out = argv[++i];
            } else {
                return fail_usage("option " + arg + " needs a value");
            }
            if (out.empty()) return fail_usage("option " + arg + " needs a value");
            return true;
        };
        std::string v;
        if (arg == "-h" || arg == "--help") {
            *help = true;
            return true;
        } else if (flag("--scenario") || flag("--scenariox")) {
            if (have_scenario) return fail_usage("only one scenario can be flown");
            if (!take(o.scenario)) return false;
            o.batch = arg == "--scenariox";
            have_scenario = true;
        } else if (flag("--fixedstep")) {
            if (!take(v)) return false;
            if (!parse_number(v, o.fixedstep) || o.fixedstep <= 0)
                return fail_usage("--fixedstep needs a positive number of seconds, not '" + v + "'");
        } else if (flag("--maxsimtime")) {
            if (!take(v)) return false;
            if (!parse_number(v, o.maxsimtime) || o.maxsimtime < 0)
                return fail_usage("--maxsimtime needs a number of seconds, not '" + v + "'");
        } else if (flag("--maxframes")) {
            if (!take(v)) return false;
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (!end || *end != '\0' || n < 0) return fail_usage("--maxframes needs a count of frames, not '" + v + "'");
            o.maxframes = n;
        } else if (flag("--save")) {
            if (!take(o.save)) return false;
        } else if (flag("--nosave")) {
            o.nosave = true;
        } else if (flag("--root")) {
            if (!take(o.root)) return false;
        } else if (flag("--script")) {
            if (!take(o.script)) return false;
        } else if (flag("--trace")) {
            if (!take(o.trace)) return false;
        } else if (flag("--hud")) {
            if (!take(o.hud)) return false;
        } else if (flag("--timeline")) {
            if (!take(o.timeline)) return false;
        } else if (flag("--hudsize")) {
            if (!take(v)) return false;
            int w = 0, h = 0;
            char x = 0, extra = 0;
            if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w < 16 ||
                h < 16 || w > 16384 || h > 16384)
                return fail_usage("--hudsize needs WxH, as 1280x720, not '" + v + "'");
            o.hud_w = w;
            o.hud_h = h;
        } else if (flag("--quiet")) {
            o.quiet = true;
        } else if (arg.rfind("-", 0) == 0) {
            return fail_usage("unknown option '" + std::string(argv[i]) + "'");
        } else {
            return fail_usage("unexpected argument '" + arg + "'");
        }
    }
    if (!have_scenario) return fail_usage("no scenario given: use --scenario FILE");
    return true;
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
        static const char* const kKind[] = {"created",  "deleted",   "attached",  "released", "message",
                                            "message gone", "input box", "answered", "cancelled", "log"};
        const int k = static_cast<int>(e.kind);
        const char* kind = k >= 0 && k < static_cast<int>(sizeof kKind / sizeof kKind[0]) ? kKind[k] : "event";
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

std::string stem_of(const std::string& path) {
    std::string s = fs::path(path).stem().string();
    return s.empty() ? "scenario" : s;
}

// The file a scenario's `Script NAME` line names: NAME (".lua" added when missing) under the
// root's Script/ folder. A name from a file stays in that folder: "" with the reason in *why
// for an absolute path, a drive or a '..' part.
std::string script_path(const std::string& root, std::string name, std::string* why) {
    if (!fleet::confined_name(name, why)) return "";
    for (char& c : name)
        if (c == '\\') c = '/';
    if (fs::path(name).extension() != ".lua") name += ".lua";
    return (fs::path(root) / "Script" / name).string();
}

bool is_file(const std::string& path) {
    std::error_code ec;   // a name too long for the file system is no file, never an exception
    return fs::is_regular_file(path, ec);
}

// The line of the scenario's environment block that names its script, or 0.
int script_line(const std::string& scenario) {
    std::FILE* f = std::fopen(scenario.c_str(), "rb");
    if (!f) return 0;
    char buf[4096];
    int n = 0, found = 0;
    bool env = false;
    while (!found && std::fgets(buf, sizeof buf, f)) {
        ++n;
        char word[64] = "";
        if (std::sscanf(buf, "%63s", word) != 1) continue;
        std::string w = word;
        for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (w == "BEGIN_ENVIRONMENT") env = true;
        else if (w == "END_ENVIRONMENT") env = false;
        else if (env && w == "SCRIPT") found = n;
    }
    std::fclose(f);
    return found;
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
    fleet::reset();
    fleet::set_root(o.root);
    fleet::set_gravity(true);
    fleet::set_dt(o.fixedstep);

    std::string path = fleet::resolve_scenario(o.scenario);
    if (!is_file(path) && fs::path(o.scenario).extension() != ".scn") {
        std::string with_ext = fleet::resolve_scenario(o.scenario + ".scn");
        if (is_file(with_ext)) path = with_ext;
    }
    if (!is_file(path)) {
        std::fprintf(stderr, "fleet: scenario not found: %s (neither a file nor under %s)\n", o.scenario.c_str(),
                     (fs::path(fleet::root()) / "Scenarios").string().c_str());
        return kExitLoad;
    }
    std::string error;
    bool output_failed = false;   // a file could not be written: the run ends with kExitOutput
    auto output_error = [&output_failed](const std::string& message) {
        std::fprintf(stderr, "fleet: %s\n", message.c_str());
        output_failed = true;
    };
    if (!fleet::load_scenario_file(path, &error)) {
        if (error.empty()) error = "cannot load the scenario";
        if (error.rfind(path, 0) == 0) std::fprintf(stderr, "fleet: %s\n", error.c_str());
        else std::fprintf(stderr, "fleet: %s: %s\n", path.c_str(), error.c_str());
        return kExitLoad;
    }
    for (const fleet::Warning& w : fleet::warnings())
        std::fprintf(stderr, "%s:%d: warning: %s\n", w.file.c_str(), w.line, w.text.c_str());
    fleet::clear_events();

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
    std::string script_file, script_shown;
    if (!o.script.empty()) {
        script_file = script_shown = o.script;
    } else if (!fleet::scenario_script().empty()) {
        std::string why;
        script_file = script_path(fleet::root(), fleet::scenario_script(), &why);
        if (script_file.empty()) {
            std::fprintf(stderr, "fleet: %s:%d: script name refused: %s (%s)\n", path.c_str(), script_line(path),
                         fleet::scenario_script().c_str(), why.c_str());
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
                             script_file.c_str());
            return kExitLoad;
        }
        Engine::Config cfg;
        // What the script prints comes after the events that its calls have caused so far.
        cfg.print = [&console, &flush_events](const std::string& s) {
            flush_events();
            console.line(s);
        };
        cfg.output_failed = output_error;
        cfg.shots = shots.get();
        cfg.hud_w = o.hud_w;
        cfg.hud_h = o.hud_h;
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
    if (!o.trace.empty() && !trace.open(o.trace, &error)) {
        std::fprintf(stderr, "fleet: %s\n", error.c_str());
        return kExitOutput;
    }
    std::unique_ptr<fleet::script::Timeline> timeline;
    if (!o.timeline.empty()) {
        timeline = std::make_unique<fleet::script::Timeline>();
        timeline->sample(fleet::simtime(), false);   // no state lines before the first frame: see docs
    }

    if (!o.quiet) {
        std::string what = path;
        if (engine) what += ", script " + script_shown;
        console.line("fleet: flying " + what);
    }

    const bool default_limit = !engine && o.maxframes < 0 && o.maxsimtime < 0;
    const double time_limit = default_limit ? kDefaultSimTime : o.maxsimtime;

    long frames = 0;
    bool stopped_by_limit = false;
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
        fleet::step(o.fixedstep * fleet::time_accel());
        ++frames;
        if (engine) engine->after_frame();
        trace.sample(frames, fleet::simtime());
        if (timeline) timeline->sample(fleet::simtime(), true);
        flush_events();
        console.progress(fleet::simtime(), frames, time_limit);
    }
    console.clear_progress();
    if (engine) engine->release_all_keys();

    int code = 0;
    if (engine && engine->status() == Engine::Status::kFailed) {
        std::fprintf(stderr, "fleet: %s\n", engine->error().c_str());
        code = kExitScript;
    } else if (o.batch && engine) {
        if (engine->status() == Engine::Status::kExited) {
            code = engine->exit_code();
        } else if (stopped_by_limit) {
            std::fprintf(stderr, "fleet: %s: the script had not ended when the run stopped at t = %.2f s\n",
                         script_shown.c_str(), fleet::simtime());
            code = kExitUnfinished;
        }
    }

    if (!trace.close(&error)) output_error(error);
    if (shots) {
        std::string p = shots->shoot("hud_final", o.hud_w, o.hud_h, &error);
        if (p.empty()) output_error(error);
        else if (!o.quiet) console.line("HUD pictures in " + shots->folder() + " (" + std::to_string(shots->count()) + ")");
    }
    if (timeline) {
        const std::string svg = fleet::script::timeline_svg(*timeline, stem_of(path));
        if (!fleet::write_file(o.timeline, svg, &error)) output_error(error);   // the same bytes on Windows
        else if (!o.quiet) console.line("timeline: " + o.timeline);
    }

    print_summary(path, frames);
    if (!o.nosave) {
        std::string out = o.save.empty() ? (fs::path("out") / (stem_of(path) + ".scn")).string() : o.save;
        if (fleet::save_scenario_file(out, "Saved by fleet after " + std::to_string(fleet::simtime()) + " s",
                                      &error)) {
            std::printf("saved: %s\n", out.c_str());
        } else {
            output_error("cannot save the scenario: " + error);
        }
    }
    // A file that could not be written fails a run that would otherwise have succeeded.
    if (output_failed && code == 0) code = kExitOutput;
    std::fflush(stdout);
    engine.reset();
    fleet::reset();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    bool help = false;
    if (!parse(argc, argv, o, &help)) return kExitUsage;
    if (help) {
        usage(stdout);
        return 0;
    }
    try {
        return run(o);
    } catch (const std::exception& e) {
        // The host and the runner use the non-throwing file-system calls; this is the last guard.
        std::fprintf(stderr, "fleet: %s\n", e.what());
        return kExitLoad;
    }
}
