// The scripting engine: a Lua 5.4 script that flies beside the simulation.
//
// The script runs as a coroutine. Whenever it waits (proc.wait_simdt, proc.skip, ...) control
// returns to the run loop, which flies frames and calls poll() before each one; poll() resumes
// the script once what it waits for has come. The Lua names follow the simulator's own Lua
// interface (vessel, oapi, proc, term, OAPI_KEY); what a headless host needs beyond that lives
// in a table of its own, `fleet` (docs/scripting.md).
#ifndef FLEET_SCRIPT_ENGINE_H
#define FLEET_SCRIPT_ENGINE_H

#include <chrono>
#include <functional>
#include <optional>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fleet/driver.h"
#include "run_event.h"

struct lua_State;

namespace fleet::script {

class HudShots;

class Engine {
public:
    struct Config {
        // Where term.out, print and the script's messages go (a line without its newline).
        std::function<void(const std::string&)> print;
        // Told the message whenever a file the script asked for (oapi.save_scenario) could not
        // be written; the script itself gets false and the message.
        std::function<void(const std::string&)> output_failed;
        // HUD pictures that fleet.hud_picture writes; null: the script's requests are ignored.
        HudShots* shots = nullptr;
        int hud_w = 1280, hud_h = 720;   // default size of fleet.hud_draw and pictures
        // Writes a scene picture for fleet.scene_picture(name): its path, or "" with *error.
        // Empty: the script's requests are ignored.
        std::function<std::string(const std::string& name, std::string* error)> scene_shot;
        // A script that runs this many Lua instructions without waiting for a frame is stuck:
        // it fails at its current line.
        long long instruction_limit = 1000000000LL;
        // When set, the script fails at its current line once the wall clock passes it (and
        // every instruction after that fails too).
        std::optional<std::chrono::steady_clock::time_point> wall_deadline;
        // A trusted script (the user's own, --script) gets Lua's full library; an untrusted one
        // (named by a scenario file) no process or shell access, the debug library's readers
        // only, and files only for reading under the host root and for writing under
        // write_folders (docs/scripting.md).
        bool trusted = true;
        std::vector<std::string> write_folders;
        // The seed of the script's math.random, so that a run repeats exactly.
        long long seed = 0;
    };
    enum class Status { kNotStarted, kWaiting, kFinished, kExited, kFailed };

    explicit Engine(Config config);
    ~Engine();
    // Closes the Lua state (its finalizers run, within the limits); the engine then runs nothing.
    void close();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Compiles a script file; `shown_as` is the name that error messages give it. False with a
    // message in *error (file and line of a syntax error) when it cannot be read or compiled.
    bool load_file(const std::string& path, const std::string& shown_as, std::string* error);
    bool load_string(const std::string& code, const std::string& shown_as, std::string* error);
    // Extra folder searched by require() (the root's Script/ folder, the script's own folder).
    void add_module_path(const std::string& folder);

    // Runs the script until it waits, ends or fails, if what it waits for has come.
    Status poll();
    // The run loop calls this after every frame it flies.
    void after_frame();

    Status status() const { return status_; }
    bool done() const { return status_ == Status::kFinished || status_ == Status::kExited || status_ == Status::kFailed; }
    int exit_code() const { return exit_code_; }          // the code given to oapi.exit
    const std::string& error() const { return error_; }   // "file:line: message" after kFailed
    long frames() const { return frames_; }               // frames flown since the script started
    // Whether the last frame flown was paused (it then advanced the simulation by nothing).
    bool last_frame_paused() const { return last_frame_paused_; }
    lua_State* state() const { return L_; }               // the Lua state, for embedders and tests

    // Used by the Lua bindings.
    struct Wait {
        enum Kind { kNone, kSimTime, kFrames } kind = kNone;
        double simtime = 0;
        long frame = 0;
        std::string where;   // "file:line:" of the call, for the paused-wait error
    };
    void set_wait(const Wait& w) { wait_ = w; }
    void request_exit(int code);
    // With `noted`, the key's hold is the last note, which its release completes with how long
    // the key was held.
    void hold_key(DWORD key, bool noted = false);
    void release_key(DWORD key);
    void release_all_keys();
    void hold_for_one_frame(DWORD key);
    const Config& config() const { return config_; }
    // What the script did that the host does not log: keys it pressed, held and let go
    // ("key") and checks it made ("check"), at the simulation time they happened.
    void note(const std::string& kind, const std::string& text, bool ok = true);
    const std::vector<RunEvent>& notes() const { return notes_; }
    // A check: noted, and its line printed (when given) with printing_check() true meanwhile,
    // so that an embedder can tell it from the script's other output.
    void check(bool ok, const std::string& text, const std::string* line, const std::string& where = "");
    bool printing_check() const { return printing_check_; }
    // Called by the instruction-count hook: why the script must stop (it has run too long
    // without waiting, or past the wall-clock limit), or null. It then fails at its current line.
    const char* count_instructions();
    // Whether the wall-clock limit has passed (checked now).
    bool out_of_time();
    bool stopped_by_wall() const { return stopped_by_wall_; }
    // The folders require() searches, the first added last.
    const std::vector<std::string>& module_paths() const { return module_paths_; }

private:
    bool due() const;
    void fail(const std::string& message);

    Config config_;
    lua_State* L_ = nullptr;
    lua_State* co_ = nullptr;
    Status status_ = Status::kNotStarted;
    Wait wait_;
    bool exit_requested_ = false;
    int exit_code_ = 0;
    std::string error_;
    long frames_ = 0;
    bool last_frame_paused_ = false;
    long hooks_ = 0;
    std::set<DWORD> held_;        // keys the script holds until it releases them
    std::set<DWORD> one_frame_;   // keys held for the next frame only
    std::vector<RunEvent> notes_;
    std::map<DWORD, size_t> held_note_;   // held key -> its note
    std::set<size_t> timed_notes_;        // notes of holds that ended
    bool printing_check_ = false;
    bool stopped_by_wall_ = false;
    std::vector<std::string> module_paths_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

// Installs the Lua tables (vessel, oapi, proc, term, OAPI_KEY, fleet) into a state.
void open_api(lua_State* L, Engine* engine);

}  // namespace fleet::script

#endif  // FLEET_SCRIPT_ENGINE_H
