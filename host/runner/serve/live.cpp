/*
 * Flies a simulation in real time for the viewers connected to a Server. run() is the loop: it
 * takes the viewers' messages, flies a frame when one is due, publishes the state and now and then
 * rebuilds the record. Messages become Commands and are applied between frames, from the one
 * viewer that has control. prepare() has to succeed before run() and before pages are asked for,
 * as it builds the live page and the first report. page() answers requests for the pages and the
 * output files; it shares the page pointers with the loop under pages_mutex_.
 */
#include "live.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "fleet/driver.h"
#include "fleet/output.h"
#include "live_page.h"
#include "hud_picture.h"
#include "report.h"
#include "run_object.h"
#include "viewer_page.h"
#include "run_event.h"
#include "scene.h"
#include "script_engine.h"
#include "state_lines.h"
#include "state_record.h"
#include "text.h"
#include "timeline.h"

namespace fleet::serve {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr std::chrono::milliseconds kPublishEvery{33};   // about 30 frames of state a second
constexpr std::chrono::seconds kReportEvery{2};          // the record the viewer shows, rebuilt
// A run that falls this far behind the wall clock (a slow frame, a stop in a debugger) goes on
// from now instead of racing to catch up.
constexpr std::chrono::milliseconds kMaxLag{250};
constexpr size_t kEventsShown = 12;      // the latest events each frame of state carries
constexpr size_t kMaxSaveName = 64;
// Results of run() for a failed script and for a final scenario that could not be written; the
// script's failure takes precedence.
constexpr int kExitScript = 4;
constexpr int kExitOutput = 6;

// The simulator's own keys, for a key down that the focus vessel leaves.
constexpr double kTimeAccelStep = 10;    // T: ×10, R: ÷10

void console_line(const std::string& s) {
    std::fputs(s.c_str(), stdout);
    std::fputc('\n', stdout);
    // Without the flush, lines would sit in the buffer when stdout is a pipe or a file.
    std::fflush(stdout);
}
void console_error(const std::string& s) { std::fprintf(stderr, "fleet: %s\n", s.c_str()); }
// An event of the host's log, as the runner's live log writes it.
void console_event(const fleet::Event& e) {
    char head[64];
    // The fixed widths line the texts up: 12.5 s prints as "[    12.50 s]" and the kind is padded
    // to 12 columns. A longer head is cut at the buffer's size.
    std::snprintf(head, sizeof head, "[%9.2f s] %-12s ", e.simt, script::event_kind_name(static_cast<int>(e.kind)));
    console_line(head + e.text);
}

// Ctrl held, or named with the key.
bool with_ctrl(const std::vector<DWORD>& modifiers) {
    // A viewer can name ctrl in "mods" or send it as a key of its own; the second case shows only
    // in the host's held keys.
    for (DWORD m : modifiers)
        if (m == OAPI_KEY_LCONTROL || m == OAPI_KEY_RCONTROL) return true;
    return fleet::key_held(OAPI_KEY_LCONTROL) || fleet::key_held(OAPI_KEY_RCONTROL);
}

// A file name a viewer may save to: letters, digits, '.', '_' and '-', not starting with '.',
// ending in ".scn" (added when missing).
bool save_name(std::string name, std::string* out) {
    // The length is tested before ".scn" is added, so a name of 64 characters can end up with 68.
    if (name.empty() || name.size() > kMaxSaveName || name[0] == '.') return false;
    // Slashes and colons fail this test, so the name cannot point to another folder. The cast is
    // needed because isalnum() is undefined for negative char values.
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    // Only the last extension counts, in lower case: "orbit.2" becomes "orbit.2.scn" and "a.SCN"
    // becomes "a.SCN.scn".
    if (fs::path(name).extension() != ".scn") name += ".scn";
    *out = name;
    return true;
}

// Text that is not UTF-8 (a module's own bytes) is sent with replacement characters.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }
std::shared_ptr<const std::string> message(const json& j) { return std::make_shared<const std::string>(dump(j)); }

std::string type_of(const fs::path& file) {
    const std::string ext = file.extension().string();
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".png") return "image/png";
    return "text/plain; charset=utf-8";   // scenarios, traces, reports: shown as text, never run
}

}  // namespace

Live::Live(LiveOptions options, Server& server) : o_(std::move(options)), server_(server) {
    scene_ = std::make_unique<script::SceneRecord>();
    huds_ = std::make_unique<script::HudRecord>(o_.hud_w, o_.hud_h);
    timeline_ = std::make_unique<script::Timeline>();
    values_ = std::make_unique<script::StateRecord>();
    // The recorders work through these raw pointers, so the three records must exist first and
    // must not be replaced during the run.
    recorders_ = script::RunRecorders(values_.get(), scene_.get(), huds_.get());
}

Live::~Live() = default;

bool Live::prepare(std::string* error) {
    live_page_ = std::make_shared<const std::string>(live_page(o_.scenario_shown));
    // The script is loaded before anything is sampled, so a script that does not load ends the
    // start with no recording begun.
    if (!o_.script.empty() && !start_script(o_.script, o_.script_shown, error)) return false;
    timeline_->sample(fleet::simtime(), false);
    recorders_.start();
    // Comes last so that the first report holds the starting sample and "/report" has a page
    // before any frame is flown.
    refresh_report();
    return true;
}

bool Live::start_script(const std::string& file, const std::string& shown, std::string* error) {
    script::Engine::Config cfg;
    cfg.print = [this](const std::string& s) {
        // Host events that came before this line are printed first, which keeps the console in
        // order.
        flush_events();
        console_line(s);
        // Kept for run_events(), which merges said_ with the other events. Lines printed during a
        // check are left out.
        if (!engine_ || !engine_->printing_check()) said_.push_back({fleet::simtime(), "say", s, true});
    };
    cfg.output_failed = [this](const std::string& m) { log(m); };
    cfg.hud_w = o_.hud_w;
    cfg.hud_h = o_.hud_h;
    // The notes of a script that ended stay in the record.
    if (engine_) said_.insert(said_.end(), engine_->notes().begin(), engine_->notes().end());
    // This destroys the former engine and its notes, so they had to be copied before.
    engine_ = std::make_unique<script::Engine>(cfg);
    engine_->add_module_path((fs::path(fleet::root()) / "Script").string());
    // A bare "a.lua" has an empty parent path, and "." is used instead; "x/a.lua" gives "x".
    const std::string beside = fs::path(file).parent_path().string();
    engine_->add_module_path(beside.empty() ? "." : beside);
    if (!engine_->load_file(file, shown, error)) {
        // After a failed load there is no engine at all, not even the ended one from before, and
        // script_shown_ keeps its old value.
        engine_.reset();
        return false;
    }
    script_shown_ = shown;
    return true;
}

// ----- messages from the viewers ---------------------------------------------------------------

void Live::take_messages() {
    for (Server::Incoming& in : server_.take()) {
        switch (in.kind) {
            case Server::Incoming::Kind::kJoined:
                viewers_.push_back(in.viewer);
                log("viewer " + std::to_string(in.viewer) + " connected");
                // The hello tells the page its own number, so it goes out before any control
                // message that names a viewer.
                server_.send(in.viewer, std::make_shared<const std::string>(hello(in.viewer)));
                if (record_) server_.publish_record(record_, in.viewer);
                // 0 means that nobody has control, so the first viewer to join gets it.
                if (!control_) set_control(in.viewer);
                // A default time point is the mark that makes run() publish without waiting for
                // next_publish.
                last_publish_ = {};   // the page sees the run's state at once
                break;
            case Server::Incoming::Kind::kLeft:
                // The viewer is erased before a successor is chosen, so front() cannot be the one
                // that left. remove() keeps the order of joining.
                viewers_.erase(std::remove(viewers_.begin(), viewers_.end(), in.viewer), viewers_.end());
                log("viewer " + std::to_string(in.viewer) + " left");
                // Control passes to the viewer that has watched longest.
                if (control_ == in.viewer) set_control(viewers_.empty() ? 0 : viewers_.front());
                break;
            case Server::Incoming::Kind::kLog: log(in.text); break;
            case Server::Incoming::Kind::kMessage: {
                Command c;
                std::string why;
                if (!parse_command(in.text, &c, &why)) {
                    // The reason goes to the host's log; the viewer itself is not told.
                    log("viewer " + std::to_string(in.viewer) + ": message ignored: " + why);
                    break;
                }
                // Taking control is the one command open to every viewer, and it is granted
                // without asking the present holder.
                if (c.kind != Command::Kind::kControl && in.viewer != control_) {
                    notice(in.viewer, "another viewer has control: take control to fly");
                    break;
                }
                apply(in.viewer, c);
                break;
            }
        }
    }
}

void Live::set_control(int viewer) {
    // Asking again for control one already has must not release the keys being held.
    if (viewer == control_) return;
    // The former holder's key-up messages will be ignored from now on, so its keys are let go
    // here. Otherwise a key that viewer 1 held when viewer 2 took over would stay down.
    release_keys();
    control_ = viewer;
    if (viewer) log("viewer " + std::to_string(viewer) + " has control");
    // Sent for 0 as well, so that pages learn when control is free.
    server_.send_all(message({{"type", "control"}, {"viewer", viewer}}));
}

void Live::notice(int viewer, const std::string& text) {
    server_.send(viewer, message({{"type", "notice"}, {"text", script::to_utf8(text)}}));
}

void Live::log(const std::string& text) {
    if (!o_.quiet) console_line("fleet serve: " + text);
}

void Live::apply(int viewer, const Command& c) {
    std::string error, saved;
    switch (c.kind) {
        case Command::Kind::kKey: key(c); break;
        case Command::Kind::kPause: fleet::set_pause(c.on); break;
        case Command::Kind::kTimeAccel: fleet::set_time_accel(c.value); break;
        case Command::Kind::kFocus: {
            Vessel* v = fleet::vessel(c.text);
            if (!v || !fleet::set_focus(v->handle)) notice(viewer, "the focus cannot go to " + c.text);
            break;
        }
        case Command::Kind::kAnswer:
            // Openness is tested first so that the viewer can tell a missing box from a refused
            // answer.
            if (!fleet::input_box().open) notice(viewer, "no input box is open");
            else if (!fleet::answer_input_box(c.text)) notice(viewer, "the box did not take that answer");
            break;
        case Command::Kind::kCancel: fleet::cancel_input_box(); break;
        case Command::Kind::kCamera: fleet::set_camera_mode(c.mode); break;
        case Command::Kind::kSave:
            if (save(c.text, &saved, &error)) notice(viewer, "saved: " + saved);
            else notice(viewer, error);
            break;
        case Command::Kind::kScript: {
            const std::vector<std::string> list = script_list();
            // The name must equal a listed file name, so the path below is built only from files
            // really in the Script folder; "../x.lua" never matches.
            if (std::find(list.begin(), list.end(), c.text) == list.end()) {
                notice(viewer, "no script " + c.text + " in the list");
            } else if (engine_ && !engine_->done()) {
                // Starting another script would destroy the running engine, so the request is
                // refused until that one is done.
                notice(viewer, "a script is running: " + script_shown_);
            } else {
                const std::string file = (fs::path(fleet::root()) / "Script" / c.text).string();
                if (start_script(file, "Script/" + c.text, &error)) {
                    log("script " + c.text + " started by viewer " + std::to_string(viewer));
                    // An earlier failure is forgotten, so the exit code follows the last script
                    // started: one that fails and then one that ends well give 0.
                    script_failed_ = false;
                } else {
                    notice(viewer, error);
                }
            }
            break;
        }
        case Command::Kind::kControl: set_control(viewer); break;
    }
}

// A key as the simulator hands it on: held for the focus vessel's direct keys from down to up,
// and the event itself to its buffered-key callback; a key down that the vessel leaves goes to
// the host's own keys.
void Live::key(const Command& c) {
    if (c.down) {
        fleet::hold_key(c.key);
        // Remembered so that release_keys() can let go of it if the key-up never comes.
        held_.insert(c.key);
        if (!fleet::send_key(c.key, c.modifiers, true)) flight_key(c.key, with_ctrl(c.modifiers));
    } else {
        fleet::release_key(c.key);
        held_.erase(c.key);
        // A key-up is not passed to flight_key(), so one press toggles a thing once.
        fleet::send_key(c.key, c.modifiers, false);
    }
}

// True when the key is one of the host's own. With ctrl only P and S count, so ctrl+T leaves the
// time acceleration alone.
bool Live::flight_key(DWORD key, bool ctrl) {
    if (ctrl) {
        if (key == OAPI_KEY_P) {
            fleet::set_pause(!fleet::paused());
            return true;
        }
        if (key == OAPI_KEY_S) {
            std::string saved, error;
            if (save("", &saved, &error)) log("saved: " + saved);
            else log(error);
            return true;
        }
        return false;
    }
    switch (key) {
        // The result is clamped to the range a viewer may set: T at 50000 gives 100000, and R from
        // there gives 10000, not 50000. R at 0.5 gives 0.1.
        case OAPI_KEY_T: fleet::set_time_accel(std::min(kMaxTimeAccel, fleet::time_accel() * kTimeAccelStep)); return true;
        case OAPI_KEY_R: fleet::set_time_accel(std::max(kMinTimeAccel, fleet::time_accel() / kTimeAccelStep)); return true;
        case OAPI_KEY_F1: fleet::set_camera_mode(oapiCameraMode() == 0 ? 1 : 0); return true;
        case OAPI_KEY_F3: {   // the next vessel that takes the focus
            const std::vector<Vessel*> list = fleet::vessels();
            if (list.empty()) return true;
            // Stays 0 when no vessel in the list has the focus; the search then begins with the
            // second one.
            size_t at = 0;
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i] && list[i]->handle == fleet::focus()) at = i;
            // Goes once round the list and tries the present vessel last. With three vessels and
            // at = 2 the order is 0, 1, 2, and the loop ends even if none takes the focus.
            for (size_t k = 1; k <= list.size(); ++k) {
                Vessel* v = list[(at + k) % list.size()];
                if (v && fleet::set_focus(v->handle)) break;
            }
            return true;
        }
        default: return false;
    }
}

void Live::release_keys() {
    // Each key gets both halves of a key-up, as in key(): the held state and the buffered event.
    for (DWORD k : held_) {
        fleet::release_key(k);
        fleet::send_key(k, {}, false);
    }
    held_.clear();
}

bool Live::save(const std::string& name, std::string* saved, std::string* error) {
    std::string file;
    std::error_code exists_error;
    if (name.empty()) {
        // The number rises before each test and is kept between saves. With saves_ at 0 and
        // Delta-001.scn present, a scenario Delta.scn is saved as Delta-002.scn. An error from
        // exists() ends the search with the name just made.
        do {
            char n[32];
            std::snprintf(n, sizeof n, "-%03d.scn", ++saves_);
            file = fs::path(o_.scenario).stem().string() + n;
        } while (fs::exists(fs::path(o_.out) / file, exists_error) && !exists_error);
    } else if (!save_name(name, &file)) {
        *error = "a save's name has letters, digits, '.', '_' and '-' only: " + name;
        return false;
    }
    const std::string path = (fs::path(o_.out) / file).string();
    char when[64];
    std::snprintf(when, sizeof when, "Saved by fleet serve at %.2f s", fleet::simtime());
    if (!fleet::save_scenario_file(path, when, error)) {
        *error = "cannot save: " + *error;
        return false;
    }
    *saved = path;
    return true;
}

std::vector<std::string> Live::script_list() const {
    std::vector<std::string> out;
    // The error code keeps a missing or unreadable folder from throwing; the list then holds what
    // was found so far, perhaps nothing.
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(fleet::root()) / "Script", ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".lua") out.push_back(it->path().filename().string());
    // Directory order is unspecified, so the names are sorted to give viewers a steady list.
    std::sort(out.begin(), out.end());
    return out;
}

// ----- the run ---------------------------------------------------------------------------------

void Live::flush_events() {
    const std::vector<fleet::Event>& ev = fleet::events();
    // shown_events_ is the index of the first event not yet printed. A shorter list means the old
    // index no longer fits, so printing starts again from the top.
    if (ev.size() < shown_events_) shown_events_ = 0;
    // The index moves on in quiet mode too; only the printing is skipped.
    for (; shown_events_ < ev.size(); ++shown_events_)
        if (!o_.quiet) console_event(ev[shown_events_]);
}

void Live::fly_frame() {
    // Taken before poll(), so the end of a script is handled once, in the frame where it happens.
    const bool scripted = engine_ && !engine_->done();
    if (scripted) {
        // The script runs before the step, so what it does takes effect in this frame.
        engine_->poll();
        flush_events();
        if (engine_->done()) {
            // Keys the script still held would otherwise stay down for the rest of the run.
            engine_->release_all_keys();
            if (engine_->status() == script::Engine::Status::kFailed) {
                console_error(engine_->error());
                script_failed_ = true;
            } else {
                log("the script " + script_shown_ + " has ended; the run goes on");
            }
        }
    }
    // Time acceleration lengthens the step, not the number of frames: a fixedstep of 0.02 at ×10
    // advances 0.2 s a frame.
    fleet::step(o_.fixedstep * fleet::time_accel());
    ++frames_;
    // Tested again because the script may have ended in poll() above.
    if (engine_ && !engine_->done()) engine_->after_frame();
    // Asked before sampling. When no sample of the states is due, the timeline still gets the time
    // but a null pointer for them.
    const bool timeline_due = timeline_->due();
    // Taken once after the step, so the timeline and the recorders see the same frame.
    states_.take();
    timeline_->sample(fleet::simtime(), timeline_due ? &states_ : nullptr);
    recorders_.after_frame(frames_, &states_, engine_ ? engine_->notes().size() : 0);
    flush_events();
}

int Live::run() {
    // Wall time for a frame at normal speed: a fixedstep of 0.02 gives 20 ms.
    const auto frame_time = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o_.fixedstep));
    Clock::time_point next_frame = Clock::now(), next_publish = next_frame;
    while (!stop_) {
        take_messages();
        Clock::time_point now = Clock::now();
        if (now >= next_frame) {
            if (!fleet::paused()) {
                fly_frame();
                // A negative maxsimtime sets no limit. The margin covers rounding: ten steps of
                // 0.1 can add up to just under 1, and without it one more frame would be flown.
                if (o_.maxsimtime >= 0 && fleet::simtime() >= o_.maxsimtime - 1e-9) break;
            }
            // Moves on while paused too, so no backlog of frames waits when the run resumes.
            next_frame += frame_time;
            // A frame 100 ms late keeps its place and the next ones follow without sleep until the
            // loop has caught up; one 400 ms late is written off and the schedule restarts.
            if (next_frame < now - kMaxLag) next_frame = now;
        }
        // Read again because the frame above may have taken long.
        now = Clock::now();
        if (now >= next_publish || last_publish_ == Clock::time_point{}) {
            publish();
            next_publish += kPublishEvery;
            // Missed publishes are dropped, not made up: due at 100 ms but now at 150, the next is
            // set to 183 instead of 133.
            if (next_publish < now) next_publish = now + kPublishEvery;
        }
        // The record is rebuilt while a page watches, and only once the run has moved on.
        if (server_.viewers() && frames_ != report_frames_ && now - last_report_ >= kReportEvery) refresh_report();
        // Wakes for whichever is due first and returns at once if that time has passed. Messages
        // that arrive meanwhile wait for the next turn.
        std::this_thread::sleep_until(std::min(next_frame, next_publish));
    }
    // Reached by stop_ and by the time limit alike. Held keys are released before the last state
    // is published and the scenario saved.
    release_keys();
    if (engine_) engine_->release_all_keys();
    take_messages();
    publish();
    std::string saved, error;
    int code = script_failed_ ? kExitScript : 0;
    // "in/Delta.scn" ends as Delta.scn in the output folder, apart from the numbered saves such as
    // Delta-001.scn.
    const std::string end_file = (fs::path(o_.out) / (fs::path(o_.scenario).stem().string() + ".scn")).string();
    if (fleet::save_scenario_file(end_file, "Saved by fleet serve at the end of the run", &error)) {
        console_line("saved: " + end_file);
    } else {
        console_error("cannot write the saved scenario: " + error);
        // A script's failure is not overwritten by the failed save.
        if (!code) code = kExitOutput;
    }
    return code;
}

// ----- what the viewers see --------------------------------------------------------------------

std::vector<script::RunEvent> Live::run_events() const {
    std::vector<script::RunEvent> events;
    for (const fleet::Event& e : fleet::events())
        events.push_back({e.simt, script::event_kind_name(static_cast<int>(e.kind)), e.text, true});
    if (engine_) events.insert(events.end(), engine_->notes().begin(), engine_->notes().end());
    events.insert(events.end(), said_.begin(), said_.end());
    // The three sources are joined first and then ordered by time. Being stable, the sort keeps
    // host events before script notes and notes before said_ lines when the times are equal.
    std::stable_sort(events.begin(), events.end(),
                     [](const script::RunEvent& a, const script::RunEvent& b) { return a.t < b.t; });
    return events;
}

std::string Live::hello(int viewer) const {
    json j = {{"type", "hello"},
              {"viewer", viewer},
              {"scenario", script::to_utf8(o_.scenario_shown)},
              {"scripts", script_list()},
              {"out", script::to_utf8(o_.out)}};
    return dump(j);
}

void Live::publish() {
    // Also clears the mark that a joining viewer sets to force a publish.
    last_publish_ = Clock::now();
    server_.publish(std::make_shared<const std::string>(state_message()));
    ++published_;
}

std::string Live::state_message() {
    json j;
    j["type"] = "state";
    j["t"] = fleet::simtime();
    j["frame"] = frames_;
    j["paused"] = fleet::paused();
    j["tacc"] = fleet::time_accel();
    j["camera"] = oapiCameraMode();
    j["control"] = control_;
    j["viewers"] = viewers_.size();
    j["dropped"] = server_.dropped();
    Vessel* focus = fleet::vessel(fleet::focus());
    // Without a focus vessel the name is empty, and the title and lanes below must do without one.
    const std::string focus_name = focus ? focus->name : std::string();
    j["focus"] = script::to_utf8(focus_name);
    json vessels = json::array();
    for (Vessel* v : fleet::vessels())
        if (v) vessels.push_back({{"name", script::to_utf8(v->name)}, {"class", script::to_utf8(v->classname)}});
    j["vessels"] = std::move(vessels);
    const std::string title = focus ? "HUD of " + focus->name + " (" + focus->classname + ")" : "no focus vessel";
    j["hud"] = script::hud_svg(script::hud_scene_now(o_.hud_w, o_.hud_h, title));
    const InputBox& box = fleet::input_box();
    if (box.open)
        j["box"] = {{"title", script::to_utf8(box.title)}, {"preset", script::to_utf8(box.preset)}, {"vislen", box.vislen}};
    else
        j["box"] = nullptr;
    // The focus vessel's lanes, as the timeline names them, with their latest values.
    json lanes = json::array();
    for (const script::Track& track : timeline_->tracks()) {
        if (track.name != focus_name) continue;
        // Pointers to the two lists let one loop serve both statuses and animations.
        for (const auto* group : {&track.statuses, &track.anims})
            for (const script::Series& s : *group) {
                // A series may have no value yet, and back() on an empty list is undefined.
                if (s.runs.empty() || s.runs.back().v.empty()) continue;
                const double v = s.runs.back().v.back();
                // Stays empty when no meaning equals the value exactly: with 0 "closed" and 1
                // "open", 1 shows "open" and 0.5 shows nothing.
                std::string shown;
                for (const auto& m : s.meanings)
                    if (static_cast<double>(m.first) == v) shown = m.second;
                lanes.push_back({{"name", script::to_utf8(s.name)}, {"value", v}, {"meaning", script::to_utf8(shown)},
                                 {"status", s.step}});
            }
    }
    j["lanes"] = std::move(lanes);
    const std::vector<script::RunEvent> all = run_events();
    json events = json::array();
    // The size is unsigned, so it is compared before subtracting: 20 events start at index 8,
    // while 5 start at 0 instead of wrapping round.
    for (size_t i = all.size() > kEventsShown ? all.size() - kEventsShown : 0; i < all.size(); ++i)
        events.push_back({{"t", all[i].t}, {"kind", all[i].kind}, {"text", script::to_utf8(all[i].text)}, {"ok", all[i].ok}});
    j["events"] = std::move(events);
    // This local does not get in the way of script:: below, since a name before :: is looked up
    // only among namespaces and types.
    json script = nullptr;
    if (engine_) {
        // Failure is tested first because a failed engine also counts as done().
        const char* status = engine_->status() == script::Engine::Status::kFailed ? "failed"
                             : engine_->done()                                   ? "ended"
                                                                                 : "running";
        script = {{"name", script::to_utf8(script_shown_)}, {"status", status}};
        if (engine_->status() == script::Engine::Status::kFailed) script["error"] = script::to_utf8(engine_->error());
    }
    j["script"] = std::move(script);
    return dump(j);
}

void Live::refresh_report() {
    last_report_ = Clock::now();
    // run() compares this with frames_, so a paused run does not rebuild the same report again and
    // again.
    report_frames_ = frames_;
    script::ReportInput in;
    in.title = fs::path(o_.scenario).stem().string();
    in.root = fleet::root();
    in.scenario = o_.scenario_shown;
    in.script = script_shown_;
    in.description = fleet::scenario_description();
    in.frames = frames_;
    in.simtime = fleet::simtime();
    in.outcome = "flying live";
    in.live = true;
    in.finished = false;
    in.events = run_events();
    in.states = values_.get();
    in.scene = scene_.get();
    in.huds = huds_.get();
    // One run object for the live pages (over the WebSocket) and for the record's own page.
    const std::string run = script::run_json(in);
    script::ViewerPage report;
    report.title = "Run report: " + in.title;
    report.run_json = run;
    auto page = std::make_shared<const std::string>(script::viewer_page(report));
    {
        // The page is built outside the lock, which covers only the pointer swap, so page() hardly
        // waits. A request that already has the old page keeps it alive through its shared
        // pointer.
        std::lock_guard<std::mutex> lock(pages_mutex_);
        report_page_ = std::move(page);
    }
    // The run is already JSON text, so it is wrapped by joining strings rather than parsed and
    // written again. record_ is kept for viewers who join later.
    record_ = std::make_shared<const std::string>("{\"type\":\"record\",\"run\":" + run + "}");
    server_.publish_record(record_);
}

Server::Page Live::page(const std::string& path) const {
    // Returned as it is for a path that matches nothing or a file that cannot be served.
    Server::Page p;
    if (path == "/" || path == "/index.html") {
        std::lock_guard<std::mutex> lock(pages_mutex_);
        p = {true, "text/html; charset=utf-8", live_page_, kLivePagePolicy};
        return p;
    }
    if (path == "/report") {
        std::lock_guard<std::mutex> lock(pages_mutex_);
        // The first field tells whether there is a page; it is false until the first report
        // exists.
        p = {report_page_ != nullptr, "text/html; charset=utf-8", report_page_, kReportPolicy};
        return p;
    }
    // A file of the output folder, by its plain name: no folder part, nothing that leads out of
    // the folder, no link that points elsewhere.
    const std::string prefix = "/out/";
    // rfind() from position 0 can match only at the start, so this is a test for the prefix.
    if (path.rfind(prefix, 0) != 0) return p;
    const std::string name = path.substr(prefix.size());
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || !fleet::confined_name(name)) return p;
    std::error_code ec;
    // Links in the folder's own path are resolved too; otherwise the comparison with the file's
    // resolved parent could fail for a good file.
    const fs::path folder = fs::canonical(o_.out, ec);
    if (ec) return p;
    const fs::path file = fs::canonical(folder / name, ec);
    // A link out/a.txt that leads to /tmp/b.txt has the parent /tmp, not the output folder, and is
    // not served.
    if (ec || file.parent_path() != folder || !fs::is_regular_file(file, ec)) return p;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    // A file that could not be opened has its fail bit set without end of file and is not served;
    // an empty file goes out as an empty body.
    if (!in && !in.eof()) return p;
    return {true, type_of(file), std::make_shared<const std::string>(body.str()), kFilePolicy};
}

}  // namespace fleet::serve
