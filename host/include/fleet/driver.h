// The driver API: how tests, the runner and scripts control the headless host and read what
// it holds. It is this project's own interface, not part of the simulator's.
//
// The host is one simulation per process, as the simulator is. reset() returns it to an empty
// world; set_root() names the folder with Modules/, Config/ and Scenarios/.
#ifndef FLEET_DRIVER_H
#define FLEET_DRIVER_H

#include <cstdint>
#include <string>
#include <vector>

#include "fleet/model.h"

namespace fleet {

// ----- world ---------------------------------------------------------------------------------
OAPIFUNC void reset();   // deletes every vessel, unloads modules, clears warnings, time 0
OAPIFUNC void set_root(const std::string& folder);
OAPIFUNC const std::string& root();
OAPIFUNC void set_gravity(bool on);   // Earth's gravity on free vessels (on by default)
OAPIFUNC void set_mjd(double mjd);
OAPIFUNC double mjd();
OAPIFUNC double simtime();
// oapiRand's seed (a fixed one by default): set_seed restarts its numbers from the seed, and so
// does reset().
OAPIFUNC void set_seed(std::uint64_t seed);
OAPIFUNC std::uint64_t seed();

// ----- scenarios -----------------------------------------------------------------------------
// Load a scenario into an empty world. False with a message in *error when the file cannot be
// read, holds no scenario (no BEGIN_SHIPS block: empty, binary, or swallowed by a block never
// closed) or a vessel cannot be created; what could be loaded stays loaded. Malformed lines
// are reported as warnings() (at most 50 per file, then one line with the count).
OAPIFUNC bool load_scenario_file(const std::string& path, std::string* error = nullptr);
OAPIFUNC bool load_scenario_text(const std::string& text, const std::string& name = "<text>",
                                 std::string* error = nullptr);
OAPIFUNC std::string save_scenario_text(const std::string& description = "");
// The lines a vessel's module writes into its scenario block itself, as it would save them now,
// without the host's own lines (RPOS, ATTACHED, PRPLEVEL, ...), appended to *out; nothing for a
// vessel without a module of its own.
OAPIFUNC void own_state_lines(const Vessel& v, std::string* out);
// Written whole or not at all (fleet/output.h); false with the reason in *error.
OAPIFUNC bool save_scenario_file(const std::string& path, const std::string& description = "",
                                 std::string* error = nullptr);
OAPIFUNC const std::vector<Warning>& warnings();
OAPIFUNC void clear_warnings();
OAPIFUNC const std::string& scenario_script();   // the environment block's Script line, if any
OAPIFUNC const std::string& scenario_description();   // the loaded scenario's BEGIN_DESC text
// Whether a name read from a file (a cfg's Module, a scenario's Script) stays inside the root
// folder it is looked up in: relative, no '..' part, no drive, no control character. False
// with the reason in *why.
OAPIFUNC bool confined_name(const std::string& name, std::string* why = nullptr);
// Text from a file as it is safe to show on a terminal: control bytes as \xNN, cut after a few
// hundred bytes (warnings() are already shown so).
OAPIFUNC std::string printable(const std::string& text);
// Path of a scenario named relative to the root's Scenarios/ folder, or the path as given.
OAPIFUNC std::string resolve_scenario(const std::string& name);

// ----- vessels -------------------------------------------------------------------------------
OAPIFUNC OBJHANDLE create_vessel(const std::string& name, const std::string& classname,
                                 const VESSELSTATUS2* status = nullptr);
OAPIFUNC bool delete_vessel(OBJHANDLE h);   // at once, as at the end of a frame
OAPIFUNC std::vector<Vessel*> vessels();    // in list order
OAPIFUNC void vessels(std::vector<Vessel*>* out);   // the same into *out, whose room is reused
OAPIFUNC Vessel* vessel(OBJHANDLE h);       // null for anything that is not a live vessel
OAPIFUNC Vessel* vessel(const std::string& name);
OAPIFUNC Vessel* vessel_by_class(const std::string& classname);   // the first of that class
OAPIFUNC void place(OBJHANDLE h, const VECTOR3& pos, const VECTOR3& vel = _V(0, 0, 0));
OAPIFUNC void set_attitude(OBJHANDLE h, const MATRIX3& R);
OAPIFUNC const Body* body(const std::string& name);
OAPIFUNC VECTOR3 body_position(const std::string& name);

// ----- time ----------------------------------------------------------------------------------
OAPIFUNC void set_dt(double dt);   // step length of the following frames (default 0.02 s)
OAPIFUNC double dt();
OAPIFUNC void set_time_accel(double tacc);
OAPIFUNC double time_accel();
OAPIFUNC void set_pause(bool paused);
OAPIFUNC bool paused();
// One frame of the current dt, or of this dt (dt = 0 allowed). False when no frame was flown:
// paused, or a dt that is negative, not finite, or would take the clock past any date.
OAPIFUNC bool step();
OAPIFUNC bool step(double dt);
// Frames of the current dt until that much time has passed. Never waits: false at once while
// paused (or as soon as the run is paused, or a frame cannot be flown), true when the time passed.
OAPIFUNC bool run(double seconds);
OAPIFUNC long frame_count();

// ----- keys and focus ------------------------------------------------------------------------
// False, and the focus stays, for anything that is not a vessel or a vessel whose focus is
// disabled (EnableFocus = false, SetEnableFocus(false)).
OAPIFUNC bool set_focus(OBJHANDLE h);
OAPIFUNC OBJHANDLE focus();
OAPIFUNC void hold_key(DWORD key);   // held from now on, modifiers included
OAPIFUNC void release_key(DWORD key);
OAPIFUNC void release_all_keys();
OAPIFUNC bool key_held(DWORD key);
// The held-key state as the focus vessel's direct-key callback left it in the last frame.
OAPIFUNC const char* last_direct_keystate();
// A buffered key event sent to the focus vessel at once, with `modifiers` held besides the keys
// already held. Returns the callback's answer (1 consumed, 0 not), or 0 without a focus vessel.
OAPIFUNC int send_key(DWORD key, const std::vector<DWORD>& modifiers = {}, bool down = true);
// The same event queued for the next frame, followed by its release.
OAPIFUNC void queue_key(DWORD key, const std::vector<DWORD>& modifiers = {});

// ----- HUD, notes, input boxes, camera -------------------------------------------------------
// Draws the focus vessel's HUD at W×H in `mode` (the current HUD mode when negative; nothing is
// drawn in HUD_NONE). The text lines, and every item drawn (last_hud_items).
OAPIFUNC const std::vector<HudText>& draw_hud(int W, int H, int mode = -1);
OAPIFUNC const std::vector<HudItem>& last_hud_items();
// The HUD's font metric: the height of the sketchpad's own font on a HUD H pixels high, and the
// width of a string in a font (every character of a fixed font 0.6 of its height; a
// proportional font by a table of characters, docs/addon.md).
OAPIFUNC int hud_font_height(int H);
OAPIFUNC int hud_text_width(const HudFont& font, const char* str, int len);
// A particle stream's level now: an exhaust stream's thruster level (0 once the thruster is
// gone), else the level its module points at (0 with none).
OAPIFUNC double stream_level(const ParticleStream& s);
// Sends clbkGeneric(msgid, prm, context) to a vessel; its answer, 0 when it has no VESSEL3.
OAPIFUNC int send_generic(OBJHANDLE vessel, int msgid, int prm = 0, void* context = nullptr);
OAPIFUNC const std::vector<HudText>& last_hud();
OAPIFUNC int def_nav_display();   // last mode given to oapiSetDefNavDisplay (-1: never)
OAPIFUNC int def_rcs_display();
OAPIFUNC std::vector<const Annotation*> annotations();   // the notes now shown
OAPIFUNC const InputBox& input_box();
OAPIFUNC bool answer_input_box(const std::string& text);   // true when the box closed
OAPIFUNC void cancel_input_box();
OAPIFUNC void set_camera_mode(int mode);
OAPIFUNC double camera_polar();
OAPIFUNC double camera_azimuth();
OAPIFUNC bool show_grapple_points();

// ----- modules -------------------------------------------------------------------------------
OAPIFUNC std::vector<const Module*> modules();   // loaded now
OAPIFUNC const Module* module(const std::string& name);
// Loads a module file for its own sake (plug-in contract tests); null with *error on failure.
OAPIFUNC const Module* load_module(const std::string& name, std::string* error = nullptr);
OAPIFUNC bool unload_module(const std::string& name);   // only while no vessel uses it
OAPIFUNC long date2int_calls();
OAPIFUNC const std::vector<HINSTANCE>& initlib_calls();

// ----- the log of events ---------------------------------------------------------------------
OAPIFUNC const std::vector<Event>& events();
OAPIFUNC void clear_events();

}  // namespace fleet

#endif  // FLEET_DRIVER_H
