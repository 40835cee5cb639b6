// The scenarios a host root holds (fleet --list).
#include "catalog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace fleet::runner {

namespace fs = std::filesystem;

bool scenario_names(const std::string& root, std::vector<std::string>* out, std::string* error) {
    out->clear();
    const fs::path dir = fs::path(root) / "Scenarios";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        if (error) *error = "no scenarios folder " + dir.string();
        return false;
    }
    // Folders that may not be opened are passed over. Another error in the walk itself lands in
    // ec, ends the loop and makes the call return false, with the names gathered so far left in
    // out.
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        std::string ext = p.extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The file test has an error code of its own, so an entry whose type cannot be read is
        // skipped without ending the walk.
        std::error_code fe;
        if (ext != ".scn" || !it->is_regular_file(fe)) continue;
        // The suffix test ignores case, so Scenarios/Docking/Final.SCN is listed as Docking/Final.
        fs::path rel = p.lexically_relative(dir);
        rel.replace_extension();
        out->push_back(rel.generic_string());
    }
    if (ec) {
        if (error) *error = "cannot read " + dir.string() + ": " + ec.message();
        return false;
    }
    // Directory iteration has no specified order; sorting makes the list the same from run to run.
    std::sort(out->begin(), out->end());
    return true;
}

bool list_scenarios(const std::string& root) {
    std::vector<std::string> names;
    std::string error;
    if (!scenario_names(root, &names, &error)) {
        std::fprintf(stderr, "fleet: %s\n", error.c_str());
        return false;
    }
    for (const std::string& n : names) std::printf("%s\n", n.c_str());
    return true;
}

}  // namespace fleet::runner
