// What the pictures, the trace and the run report call a class's animations and the values of
// its state lines: one small text file per class beside its cfg (Config/Vessels/mq36.lanes for
// Config/Vessels/mq36.cfg), kept as data so that a class's module stays a plain plug-in and an
// add-on author can write one for their own class. The format is in docs/runner.md:
//
//   ; a comment
//   ANIM 3 = HGA elevation                        animation 3
//   HTCH 1 = hatch 1 | 0 closed | 1 opening | 2 open | 3 closing
//   HTCH 2 = hatch 1 position                     the 2nd value of the HTCH line
//   SLPS 4 = reserved | -                         named in the trace, not drawn in the timeline
#ifndef FLEET_SCRIPT_LANES_H
#define FLEET_SCRIPT_LANES_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fleet/model.h"

namespace fleet::script {

struct LaneField {
    std::string name;
    bool hidden = false;                                // "| -": not drawn in the timeline
    std::vector<std::pair<long, std::string>> meanings;   // value -> what it means
};

struct LaneTable {
    std::map<int, std::string> anims;
    std::map<std::string, std::map<int, LaneField>> fields;   // tag (upper case) -> value index (from 1)

    // "anim N" or "TAG.k" where the table names nothing.
    std::string anim_name(int id) const;
    std::string field_name(const std::string& tag, int k) const;
    const LaneField* field(const std::string& tag, int k) const;
    // What a status value means ("" when the table does not say).
    std::string meaning(const std::string& tag, int k, long value) const;
};

struct LaneProblem {
    int line = 0;
    std::string text;
};

// Reads a table; lines it cannot use are listed in *problems (and skipped).
LaneTable parse_lanes(const std::string& text, std::vector<LaneProblem>* problems = nullptr);

// The table of a vessel's class, read once per class file (an empty table where the class has
// none). Problems are printed once, as warnings, through `warn` when given.
const LaneTable& lanes_of(const Vessel& v);
void set_lane_warning_sink(void (*warn)(const std::string& message));

// The path of the table beside a class cfg.
std::string lanes_path(const std::string& cfg_path);

}  // namespace fleet::script

#endif  // FLEET_SCRIPT_LANES_H
