/*
 * Turns the command line into one live run and its exit code. The options are checked first, then
 * the host is reset and set up, the scenario loaded and its script found, and a failure at any of
 * these steps prints one line to stderr and returns. The server is built before the run that sends
 * through it, but it starts listening only once the script is loaded. Control then stays in run()
 * until a signal or the time limit ends it. The way back down mirrors the way up: signal handlers
 * off, server stopped, host reset.
 */
#include "serve_main.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>

#include "fleet/driver.h"
#include "live.h"
#include "lookup.h"
#include "server.h"

namespace fleet::serve {

namespace {

namespace fs = std::filesystem;

// 2 is a command line that cannot be used, 3 a scenario, script file, output folder or listening
// address that fails, 4 a script that prepare() turns down. Once the run has begun, its own code
// is returned unchanged.
constexpr int kExitUsage = 2;
constexpr int kExitLoad = 3;
constexpr int kExitScript = 4;
constexpr unsigned short kDefaultPort = 8036;
constexpr double kDefaultStep = 0.02;
constexpr int kMinHud = 16, kMaxHud = 16384;

// A signal handler gets nothing but the signal's number, so it finds the run here. Null except
// around run().
std::atomic<Live*> g_live{nullptr};

// Does no more than load a pointer and set an atomic flag, since little else is allowed inside a
// signal handler. Saving and closing down happen later, on the main thread.
extern "C" void on_stop_signal(int) {
    if (Live* live = g_live.load()) live->stop();
}

struct ServeOptions {
    std::string scenario, listen = "127.0.0.1", out = "out", root, script, hudsize;
    int port = kDefaultPort;
    double tacc = 1, fixedstep = kDefaultStep, maxsimtime = -1;
    bool quiet = false;
};

std::string url_host(const std::string& address) {
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

}  // namespace

int serve_main(int argc, char** argv) {
    ServeOptions o;
    CLI::App app{"Flies a scenario live and serves its page: the scene, the HUD, the record of the run, and "
                 "control of the focus vessel from the browser.",
                 "fleet serve"};
    app.get_formatter()->column_width(24);
    app.footer("Safety, keys and control: docs/runner.md.");
    app.add_option("scenario", o.scenario, "the scenario: a path, or a name under the root's Scenarios/")
        ->required()
        ->type_name("SCENARIO");
    app.add_option("--port", o.port, "port to listen on, 0 for any free one (default 8036)")
        ->check(CLI::Range(0, 65535))
        ->type_name("N");
    app.add_option("--listen", o.listen,
                   "address to listen on (default 127.0.0.1); any other than the loopback address needs the "
                   "token printed at start")
        ->type_name("ADDR");
    app.add_option("--tacc", o.tacc, "time acceleration at the start (default 1)")
        ->check(CLI::Range(kMinTimeAccel, kMaxTimeAccel))
        ->type_name("X");
    app.add_option("--fixedstep", o.fixedstep, "frame length in seconds (default 0.02)")
        ->check(CLI::PositiveNumber)
        ->type_name("DT");
    // The check applies only to a value that was given, so the default of -1, which means no
    // limit, gets past it and can be had only by leaving the option out.
    app.add_option("--maxsimtime", o.maxsimtime, "stop at this simulation time (default: when stopped)")
        ->check(CLI::NonNegativeNumber)
        ->type_name("T");
    app.add_option("--out", o.out, "the output folder: saves go there, and only its files are served (default out)")
        ->type_name("DIR");
    app.add_option("--root", o.root, "host root (as for fleet)")->type_name("DIR");
    app.add_option("--script", o.script, "fly this Lua script instead of the scenario's own")->type_name("FILE");
    app.add_option("--hudsize", o.hudsize, "size of the HUD (default 1280x720)")->type_name("WxH");
    app.add_flag("--quiet", o.quiet, "no live log of events");
    // The parser reports a request for help as an exception too. Its type derives from ParseError,
    // so it has to be caught first, or --help would end as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "fleet serve: %s (see fleet serve --help)\n", e.what());
        return kExitUsage;
    }
    LiveOptions lo;
    if (!o.hudsize.empty()) {
        char x = 0, extra = 0;
        // Exactly three fields must match. "1280x720" fills width, letter and height; "1280x720p"
        // also fills the fourth and is refused, and "1280" stops after one. The sizes are written
        // straight into lo, which is harmless on failure because the function returns.
        if (std::sscanf(o.hudsize.c_str(), "%d%c%d%c", &lo.hud_w, &x, &lo.hud_h, &extra) != 3 || (x != 'x' && x != 'X') ||
            lo.hud_w < kMinHud || lo.hud_h < kMinHud || lo.hud_w > kMaxHud || lo.hud_h > kMaxHud) {
            std::fprintf(stderr, "fleet serve: --hudsize needs WxH, as 1280x720, not '%s'\n", o.hudsize.c_str());
            return kExitUsage;
        }
    }
    Server::Config sc;
    sc.address = o.listen;
    sc.port = static_cast<unsigned short>(o.port);
    // Without a token the server goes by the request's Host header instead, so one of the two
    // checks is in force either way.
    if (!is_loopback(o.listen)) sc.token = make_token();

    // The reset comes first so that the settings below are not undone by it. The root is set
    // before the scenario is looked for, as the message for a missing one names the root's
    // Scenarios folder.
    fleet::reset();
    const runner::Root root = runner::find_root(o.root);
    fleet::set_root(root.path);
    fleet::set_gravity(true);
    fleet::set_dt(o.fixedstep);
    const std::string path = runner::find_scenario(o.scenario);
    if (!runner::is_file(path)) {
        std::fprintf(stderr, "fleet serve: scenario not found: %s (neither a file nor under %s)\n", o.scenario.c_str(),
                     (fs::path(fleet::root()) / "Scenarios").string().c_str());
        return kExitLoad;
    }
    std::error_code ec;
    // The return value is no use here: it is false for a folder that exists already. The error
    // code and the second look tell a usable folder from, say, a file of that name.
    fs::create_directories(o.out, ec);
    if (ec || !fs::is_directory(o.out, ec)) {
        std::fprintf(stderr, "fleet serve: cannot make the output folder %s\n", o.out.c_str());
        return kExitLoad;
    }
    std::string error;
    if (!fleet::load_scenario_file(path, &error)) {
        std::fprintf(stderr, "fleet serve: %s\n", error.empty() ? "cannot load the scenario" : error.c_str());
        return kExitLoad;
    }
    for (const fleet::Warning& w : fleet::warnings())
        std::fprintf(stderr, "%s:%d: warning: %s\n", w.file.c_str(), w.line, w.text.c_str());
    // Events left by the load are dropped so that the run's log begins with the run. The
    // acceleration is set after the load, so --tacc has the last word over it.
    fleet::clear_events();
    fleet::set_time_accel(o.tacc);

    lo.scenario = path;
    lo.scenario_shown = runner::in_root(path);
    lo.out = o.out;
    lo.fixedstep = o.fixedstep;
    lo.maxsimtime = o.maxsimtime;
    lo.quiet = o.quiet;
    // A script from the command line replaces the scenario's own and is taken as a plain path. The
    // scenario's own goes through a lookup that can refuse the name; an empty result means
    // refused, with the reason in `why`, whereas a name that was accepted may still point to no
    // file.
    if (!o.script.empty()) {
        lo.script = lo.script_shown = o.script;
    } else if (!fleet::scenario_script().empty()) {
        std::string looked, why;
        lo.script = runner::scenario_script_file(path, fleet::root(), fleet::scenario_script(), &looked, &why);
        if (lo.script.empty()) {
            std::fprintf(stderr, "fleet serve: %s:%d: script name refused: %s (%s)\n", path.c_str(),
                         runner::script_line(path), fleet::printable(fleet::scenario_script()).c_str(), why.c_str());
            return kExitLoad;
        }
        lo.script_shown = runner::in_root(lo.script);
        if (!runner::is_file(lo.script)) {
            std::fprintf(stderr, "fleet serve: %s:%d: script not found: %s\n", path.c_str(), runner::script_line(path),
                         fleet::printable(looked).c_str());
            return kExitLoad;
        }
    }
    if (!lo.script.empty() && !runner::is_file(lo.script)) {
        std::fprintf(stderr, "fleet serve: script not found: %s\n", lo.script.c_str());
        return kExitLoad;
    }

    // The pages come from the run once it is ready; the server's thread asks for them.
    std::atomic<Live*> live_ptr{nullptr};
    // Captures the pointer by reference, so the server can be built before the run exists. While
    // it is null, a request gets an empty page, which the server answers with 404.
    Server server(sc, [&live_ptr](const std::string& p) {
        Live* l = live_ptr.load();
        return l ? l->page(p) : Server::Page{};
    });
    // Declared after the server because it keeps a reference to it: locals are destroyed in
    // reverse order, so the run goes first.
    Live live(lo, server);
    if (!live.prepare(&error)) {
        std::fprintf(stderr, "fleet serve: %s\n", error.c_str());
        return kExitScript;
    }
    // Set before the server starts, so that the very first request already finds the run.
    live_ptr = &live;
    if (!server.start(&error)) {
        std::fprintf(stderr, "fleet serve: %s\n", error.c_str());
        return kExitLoad;
    }
    // The port is asked of the server, not taken from the options: with --port 0 the system picks
    // it.
    std::string url = "http://" + url_host(o.listen) + ":" + std::to_string(server.port()) + "/";
    if (!sc.token.empty()) url += "?token=" + sc.token;
    std::printf("fleet serve: %s live at %s\n", path.c_str(), url.c_str());
    if (!sc.token.empty())
        std::printf("fleet serve: listening on %s: every connection needs the token %s\n", o.listen.c_str(),
                    sc.token.c_str());
    std::printf("fleet serve: Ctrl+C stops the run and saves it in %s\n", o.out.c_str());
    // run() blocks for the whole flight, and output to a pipe is buffered, so without this the
    // address might not be seen until the end.
    std::fflush(stdout);

    // The pointer is in place before the handlers are, and is cleared only after they are gone, so
    // a signal cannot find a stale one.
    g_live = &live;
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
    const int code = live.run();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    g_live = nullptr;
    // Read before stop(), which frees the counter; afterwards dropped() returns 0.
    const unsigned long long dropped = server.dropped();
    // Joins the server's thread, so no page request can still be using the run when it is cleared
    // here and destroyed on return.
    server.stop();
    live_ptr = nullptr;
    std::printf("fleet serve: %.2f s flown; %llu frames of state streamed, %llu left out for slow viewers\n",
                fleet::simtime(), live.published(), dropped);
    fleet::reset();
    return code;
}

}  // namespace fleet::serve
