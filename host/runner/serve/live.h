// The run of `fleet serve`: flies a scenario at the wall clock's pace (times the time
// acceleration), takes what the viewers ask for between frames, and streams the run's state to
// them about 30 times a second. Everything that touches the host happens on the thread that
// calls run(); the server's thread only carries messages.
#ifndef FLEET_SERVE_LIVE_H
#define FLEET_SERVE_LIVE_H

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "server.h"
#include "recorders.h"
#include "state_lines.h"

namespace fleet::script {
class Engine;
class SceneRecord;
class HudRecord;
class Timeline;
class StateRecord;
struct RunEvent;
}  // namespace fleet::script

namespace fleet::serve {

struct LiveOptions {
    std::string scenario;        // the scenario file, loaded already
    std::string scenario_shown;  // as the page names it
    std::string script;          // its script file ("" without one)
    std::string script_shown;
    std::string out;             // the output folder: saves go there, and only its files are served
    double fixedstep = 0.02;     // frame length at time acceleration 1, s
    double maxsimtime = -1;      // stop there (negative: run until stopped)
    int hud_w = 1280, hud_h = 720;
    bool quiet = false;
};

class Live {
public:
    Live(LiveOptions options, Server& server);
    ~Live();
    Live(const Live&) = delete;
    Live& operator=(const Live&) = delete;

    // Loads the scenario's script, if any. False with the reason in *error.
    bool prepare(std::string* error);
    // Flies until stop() or the time limit. Returns the exit code (0, or 4 for a script that
    // failed, 6 for a save at the end that could not be written).
    int run();
    // From any thread, a signal handler included.
    void stop() { stop_ = true; }

    // What the page shows (the HTTP side reads these on its own thread).
    Server::Page page(const std::string& path) const;

    // The frames streamed so far and those a slow viewer missed (for the summary).
    unsigned long long published() const { return published_; }

    // The parts of run()'s loop, each once (run() paces them; the benchmark times them):
    // one frame of the run with its records; the frame of state the viewers get (built and
    // published); the record the page shows, built anew.
    void fly_frame();
    std::string state_message();
    void publish();
    void refresh_report();

private:
    using Clock = std::chrono::steady_clock;

    void take_messages();
    void apply(int viewer, const Command& c);
    void key(const Command& c);
    bool flight_key(DWORD key, bool ctrl);
    void release_keys();
    void set_control(int viewer);
    void notice(int viewer, const std::string& text);
    void log(const std::string& text);
    bool save(const std::string& name, std::string* saved, std::string* error);
    bool start_script(const std::string& file, const std::string& shown, std::string* error);
    void flush_events();
    std::string hello(int viewer) const;
    std::vector<script::RunEvent> run_events() const;
    std::vector<std::string> script_list() const;

    LiveOptions o_;
    Server& server_;
    std::atomic<bool> stop_{false};

    std::unique_ptr<script::Engine> engine_;
    std::string script_shown_;
    std::vector<script::RunEvent> said_;
    std::unique_ptr<script::SceneRecord> scene_;
    std::unique_ptr<script::HudRecord> huds_;
    std::unique_ptr<script::Timeline> timeline_;     // the focus vessel's lanes, named as the timeline does
    std::unique_ptr<script::StateRecord> values_;    // the record's state table, plots and timeline
    script::StateSnapshot states_;                   // taken after every frame, its storage kept
    script::RunRecorders recorders_;                 // the three records above, sampled together
    size_t shown_events_ = 0;
    long frames_ = 0;
    long report_frames_ = -1;   // the frames flown when the record was last built
    bool script_failed_ = false;

    std::vector<int> viewers_;   // in the order they came
    int control_ = 0;            // the viewer in control, 0 for none
    std::set<DWORD> held_;       // keys the controlling viewer holds
    int saves_ = 0;
    unsigned long long published_ = 0;
    Clock::time_point last_publish_{}, last_report_{};

    mutable std::mutex pages_mutex_;
    std::shared_ptr<const std::string> live_page_, report_page_;
    std::shared_ptr<const std::string> record_;   // the record's message, for a viewer that comes
};

}  // namespace fleet::serve

#endif  // FLEET_SERVE_LIVE_H
