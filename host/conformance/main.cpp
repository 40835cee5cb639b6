// fleet_conformance: checks one vessel module against what the simulator expects of a plug-in.
//
//   fleet_conformance --root DIR --module NAME --check CHECK [--seed N] [--random-keys N] [--replay DIR]
//   fleet_conformance --root DIR --module NAME --seeds DIR     the fuzz target's seeds
//
// CHECK is exports, flight, roundtrip, keys or random_keys (docs/addon.md, "The conformance
// suite"). Exit 0 when the module passes, 1 with the broken expectation on stderr, 2 for a bad
// command line; a crash names what was being done when it came.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <io.h>
// The crash handler calls the POSIX name write; io.h offers it as _write.
#define write _write
#else
#include <unistd.h>
#endif

#include "conformance.h"
#include "fleet/output.h"

namespace fleet::conformance {

namespace {

namespace fs = std::filesystem;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// What is being done now, kept in a fixed buffer that a signal handler may read.
char g_doing[512] = "starting";
// The prefix of Fail's messages, set in main before a check runs. The crash handler leaves it
// alone and reads the plain buffer instead.
std::string g_check = "?";

// Only write() is used for output, since stdio may allocate or hold a lock at the moment of the
// crash. The last name stands for SIGILL, the one remaining signal main installs this for.
void on_crash(int sig) {
    const char* name = sig == SIGSEGV ? "a segmentation fault" : sig == SIGABRT ? "an abort" : sig == SIGFPE ? "an arithmetic fault" : "an illegal instruction";
    const char head[] = "fleet_conformance: FAILED: the module crashed with ";
    (void)!write(2, head, sizeof head - 1);
    (void)!write(2, name, std::strlen(name));
    const char mid[] = " while ";
    (void)!write(2, mid, sizeof mid - 1);
    (void)!write(2, g_doing, std::strlen(g_doing));
    (void)!write(2, "\n", 1);
    // With the default action back, raising the signal again lets the process die by it, so the
    // parent sees a crash and not a normal exit.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

// Call it before the step it describes, because a crash prints whatever was stored last. Text
// beyond 511 bytes is cut, and the terminator the handler's strlen needs is kept.
void doing(const std::string& what) {
    std::snprintf(g_doing, sizeof g_doing, "%s", what.c_str());
}

// The false is passed up through the check to main, which turns it into exit 1; nothing ends here.
bool Fail(const std::string& what) {
    std::fprintf(stderr, "fleet_conformance: FAILED: %s: %s\n", g_check.c_str(), what.c_str());
    return false;
}

// A failed write is reported but otherwise only gives "", so it can't change the outcome of the
// check.
std::string leave(const Subject& s, const std::string& name, const std::string& text) {
    if (s.replay.empty()) return "";
    const std::string path = (fs::path(s.replay) / name).string();
    std::string error;
    if (!fleet::write_file(path, text, &error)) {
        std::fprintf(stderr, "fleet_conformance: %s\n", error.c_str());
        return "";
    }
    return path;
}

}  // namespace fleet::conformance

int main(int argc, char** argv) {
    using namespace fleet::conformance;
    Subject s;
    std::string check, seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        // Options come in pairs, so a last word without a partner is refused before its name is
        // looked at.
        if (!v) {
            std::fprintf(stderr, "fleet_conformance: %s needs a value\n", a.c_str());
            return kExitUsage;
        }
        ++i;
        if (a == "--root") s.root = v;
        else if (a == "--module") s.module = v;
        else if (a == "--check") check = v;
        else if (a == "--seed") s.seed = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
        else if (a == "--random-keys") s.random_keys = std::strtol(v, nullptr, 10);
        else if (a == "--replay") s.replay = v;
        else if (a == "--seeds") seeds = v;
        else {
            std::fprintf(stderr, "fleet_conformance: unknown option %s\n", a.c_str());
            return kExitUsage;
        }
    }
    // Stays null for an absent or unknown check, which the usage test below catches; seed mode
    // needs no check and comes first.
    bool (*run)(const Subject&) = check == "exports"       ? check_exports
                                  : check == "flight"      ? check_flight
                                  : check == "roundtrip"   ? check_roundtrip
                                  : check == "keys"        ? check_keys
                                  : check == "random_keys" ? check_random_keys
                                                           : nullptr;
    if (!seeds.empty() && !s.root.empty() && !s.module.empty()) {
        g_check = s.module + ".conformance.fuzz";
        s.classes = module_classes(s.root, s.module);
        // The scenarios are searched by class name, so the classes must be found first.
        s.scenarios = scenarios_with(s.root, s.classes);
        return write_seeds(s, seeds) ? 0 : kExitFailed;
    }
    if (s.root.empty() || s.module.empty() || !run) {
        std::fprintf(stderr, "usage: fleet_conformance --root DIR --module NAME --check "
                             "exports|flight|roundtrip|keys|random_keys [--seed N] [--random-keys N] [--replay DIR]\n"
                             "       fleet_conformance --root DIR --module NAME --seeds DIR\n");
        return kExitUsage;
    }
    g_check = s.module + ".conformance." + check;
    // In place before run(), which carries out the check on the module; until the first doing() a
    // crash reports "starting".
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGILL}) std::signal(sig, on_crash);
    s.classes = module_classes(s.root, s.module);
    s.scenarios = scenarios_with(s.root, s.classes);
    if (!run(s)) {
        if (!s.replay.empty()) {
            std::string cmd = "#!/bin/sh\n# Replays the failed check: the same program and arguments.\nexec";
            for (int i = 0; i < argc; ++i) {
                std::string q = "'";
                // Inside single quotes the shell takes everything literally except the quote
                // itself, so each one closes the string, adds an escaped quote and reopens it:
                // it's becomes 'it'\''s'.
                for (const char* c = argv[i]; *c; ++c) q += *c == '\'' ? std::string("'\\''") : std::string(1, *c);
                cmd += " " + q + "'";
            }
            const std::string path = leave(s, "command.sh", cmd + "\n");
            if (!path.empty()) std::fprintf(stderr, "fleet_conformance: replay: %s\n", path.c_str());
        }
        return kExitFailed;
    }
    std::printf("%s: ok (%zu classes, %zu scenarios)\n", g_check.c_str(), s.classes.size(), s.scenarios.size());
    return 0;
}
