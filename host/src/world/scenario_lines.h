// A vessel's block of scenario lines: the handles its clbkLoadStateEx reads and its clbkSaveState
// writes through, the standard lines (STATUS, RPOS, RVEL, AROT, VROT, ATTACHED, DOCKINFO, PRPLEVEL,
// THLEVEL)
// and the status records they fill.
#ifndef FLEET_HOST_WORLD_SCENARIO_LINES_H
#define FLEET_HOST_WORLD_SCENARIO_LINES_H

#include <string>
#include <vector>

#include "fleet/model.h"

namespace fleet {
namespace detail {

// The lines of one vessel's block while its clbkLoadStateEx reads them.
struct ScenarioIn {
    void* handle = nullptr;
    std::string file;
    std::vector<std::pair<int, std::string>> lines;   // (line number, trimmed text)
    std::size_t next = 0;
    int current_line = 0;
    std::string buffer;   // what the last nextline handed out
};

struct ScenarioOut {
    void* handle = nullptr;
    std::string text;
    bool own_only = false;   // only the lines a module writes itself: the host's own are left out
};

// One DOCKINFO entry: this vessel's port docked to a port of the named vessel.
struct DockLink {
    int mine = 0, theirs = 0;
    std::string name;
    int line = 0;
};

// The status record handed to clbkLoadStateEx: what the standard lines set.
struct LoadState {
    VESSELSTATUS2 vs{};
    std::vector<VESSELSTATUS2::FUELSPEC> fuel;
    std::vector<VESSELSTATUS2::THRUSTSPEC> thrust;
    std::vector<int> fuel_lines, thrust_lines;   // the line each entry came from
    bool attached = false;
    int attached_line = 0;
    int child_point = 0, parent_point = 0;
    std::string parent_name;
    std::vector<DockLink> docks;
    ScenarioIn* in = nullptr;
    Vessel* vessel = nullptr;
    bool old_default_read = false;   // the host's own clbkLoadState read the lines
};

std::string FormatStandardLines(Vessel* v);
void ParseStandardLine(char* line, LoadState* ls);
// What a module's old clbkLoadState changed in the VESSELSTATUS it was handed (against `before`)
// goes into the load's record, which clbkSetStateEx applies.
void CarryOldStatus(const VESSELSTATUS& before, const VESSELSTATUS& after, LoadState* ls);
LoadState* CurrentLoad();   // the record of the vessel whose lines are being read, if any
void SetCurrentLoad(LoadState* ls);
void ApplyState(Vessel* v, const VESSELSTATUS2* vs);
void CheckLoadedLevels(const Vessel* v, const LoadState& ls);
void FillStatus2(const Vessel* v, VESSELSTATUS2* vs);
// The next of the vessel's lines, as oapiReadScenario_nextline hands it; false after the last.
bool NextScenarioLine(ScenarioIn* in, char*& line);

}  // namespace detail
}  // namespace fleet

#endif  // FLEET_HOST_WORLD_SCENARIO_LINES_H
