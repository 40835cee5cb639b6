// The CSV trace of a run.
#ifndef FLEET_SCRIPT_TRACE_H
#define FLEET_SCRIPT_TRACE_H

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "state_lines.h"

namespace fleet::script {

// The CSV trace: one row per vessel per sampled frame, with the columns of docs/runner.md:
//   frame,time,vessel,class,parent,x,y,z,vx,vy,vz,arot_x,arot_y,arot_z,mass,propellant,
// then one column per tank ("tank 0", ...), per animation and per state-line value, named from
// the vessel's lane table ("HGA azimuth", "hatch 1 status") or by key ("anim 3", "HTCH.1").
// Columns are made as vessels bring them; a vessel leaves the columns of other classes empty.
// The rows are kept in a scratch file until close(), which writes the header and the rows as
// one output file.
class Trace {
public:
    ~Trace();
    bool open(const std::string& path, std::string* error);
    void sample(long frame, double simt, const StateSnapshot* states);
    // Writes the file; false with *error when it could not be written whole.
    bool close(std::string* error = nullptr);
    bool is_open() const { return open_; }
    const std::string& path() const { return path_; }
    const std::vector<std::string>& columns() const { return columns_; }
    static const char* const kFixedColumns[];
    static const int kFixedCount;

private:
    int column(const std::string& name);
    void put(const std::string& s);
    bool open_ = false;
    std::string path_;
    std::FILE* body_ = nullptr;    // scratch file of the rows
    std::string memory_;           // the rows, where no scratch file could be made
    bool body_failed_ = false;
    std::vector<std::string> columns_;
    std::map<std::string, int> index_;
    std::vector<std::string> row_;
};

}  // namespace fleet::script

#endif  // FLEET_SCRIPT_TRACE_H
