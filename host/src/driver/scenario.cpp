// The driver API: scenarios loaded from text or a file, and saved.
#include "fleet/driver.h"

#include <filesystem>
#include <fstream>

#include "fleet/output.h"
#include "world/scenario_files.h"

namespace fs = std::filesystem;

namespace fleet {

using namespace detail;

// Loads scenarios from text or a file and saves them again, leaving the format itself to the
// world's reader and writer. A file is read whole into memory and then takes the same path as text
// given directly, with its path as the scenario's name.
bool load_scenario_text(const std::string& text, const std::string& name, std::string* error) {
    return ReadScenario(text, name, error);
}

bool load_scenario_file(const std::string& path, std::string* error) {
    std::error_code ec;
    // Tested first because on some systems a folder opens like a file and fails only when read.
    if (fs::is_directory(path, ec)) {
        if (error) *error = "cannot read scenario " + path + ": it is a folder";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open scenario " + path;
        return false;
    }
    std::string text;
    // The last read falls short and sets the stream's fail state, so the loop also goes by
    // gcount(): 70000 bytes arrive as 65536 and then 4464.
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) text.append(buf, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        if (error) *error = "cannot read scenario " + path;
        return false;
    }
    return load_scenario_text(text, path, error);
}

std::string save_scenario_text(const std::string& description) { return WriteScenario(description); }

void own_state_lines(const Vessel& v, std::string* out) { WriteOwnLines(const_cast<Vessel*>(&v), out); }

bool save_scenario_file(const std::string& path, const std::string& description, std::string* error) {
    return write_file(path, save_scenario_text(description), error);
}

}  // namespace fleet
