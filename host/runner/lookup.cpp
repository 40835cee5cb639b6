/*
 * Turns what the user or a scenario names into paths, mostly by trying candidates in a fixed order
 * and testing which exists. Several lookups return a best guess when nothing is found, so callers
 * must test the result before opening it. Apart from the root passed to the script lookup,
 * scenario names and root-relative names depend on the root set in the driver, which must
 * therefore be set first.
 */
#include "lookup.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "fleet/driver.h"

namespace fleet::runner {

namespace fs = std::filesystem;

fs::path program_file() {
#ifdef _WIN32
    wchar_t buf[4096];
    DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
    // A result of 4096 means the path was cut off, so it counts as unknown, like a failure.
    return n > 0 && n < 4096 ? fs::path(std::wstring(buf, n)) : fs::path();
#else
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec);
#endif
}

namespace {

bool has_modules(const fs::path& dir) {
    std::error_code ec;
    return fs::is_directory(dir / "Modules", ec);
}

}  // namespace

Root find_root(const std::string& option) {
    if (!option.empty()) return {option, "--root"};
    const char* env = std::getenv(kRootVariable);
    // A variable that is set but empty counts as unset.
    if (env && *env) return {env, std::string("$") + kRootVariable};
    const fs::path exe = program_file();
    if (exe.has_parent_path()) {
        // Drops the file name and its folder: /opt/kit/bin/fleet gives /opt/kit.
        const fs::path tree = exe.parent_path().parent_path();
        if (has_modules(tree)) return {tree.string(), "the tree fleet is installed in"};
        if (has_modules(tree / "root")) return {(tree / "root").string(), "the build tree of fleet"};
    }
    std::fprintf(stderr, "fleet: warning: no host root beside fleet (give --root or $%s); using the current folder\n",
                 kRootVariable);
    return {".", "the current folder (no host root found beside fleet)"};
}

bool is_file(const std::string& path) {
    std::error_code ec;   // a name too long for the file system is no file, never an exception
    return fs::is_regular_file(path, ec);
}

std::string stem_of(const std::string& path) {
    std::string s = fs::path(path).stem().string();
    return s.empty() ? "scenario" : s;
}

std::string find_scenario(const std::string& name) {
    std::string path = fleet::resolve_scenario(name);
    // The name as given wins; the extension is added only when that is no file, so "dock.v2" can
    // still find "dock.v2.scn".
    if (!is_file(path) && fs::path(name).extension() != ".scn") {
        std::string with_ext = fleet::resolve_scenario(name + ".scn");
        if (is_file(with_ext)) path = with_ext;
    }
    return path;
}

std::string scenario_script_file(const std::string& scenario, const std::string& root, std::string name,
                                 std::string* looked, std::string* why) {
    // The check must precede the joins below, because joining an absolute path would discard the
    // folder in front of it.
    if (!fleet::confined_name(name, why)) return "";
    for (char& c : name)
        if (c == '\\') c = '/';
    if (fs::path(name).extension() != ".lua") name += ".lua";
    std::error_code ec;
    const fs::path beside = fs::path(scenario).parent_path() / name;
    const fs::path under_root = fs::path(root) / "Script" / name;
    if (fs::is_regular_file(beside, ec)) return beside.string();
    if (looked) *looked = beside.string() + " or " + under_root.string();
    // Returned without a test, so the caller must check that it exists.
    return under_root.string();
}

std::string in_root(const std::string& file) {
    std::string root = fleet::root();
    // The closing separator keeps root "/data/a" from matching "/data/ab/x".
    if (!root.empty() && root.back() != '/' && root.back() != '\\') root += '/';
    return file.rfind(root, 0) == 0 ? file.substr(root.size()) : file;
}

int script_line(const std::string& scenario) {
    std::FILE* f = std::fopen(scenario.c_str(), "rb");
    if (!f) return 0;
    char buf[4096];
    int n = 0, found = 0;
    bool env = false;
    while (!found && std::fgets(buf, sizeof buf, f)) {
        ++n;
        char word[64] = "";
        // Blank lines are skipped only after being counted, so the number stays true to the file.
        if (std::sscanf(buf, "%63s", word) != 1) continue;
        std::string w = word;
        // The cast matters: toupper is undefined for negative char values other than EOF.
        for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (w == "BEGIN_ENVIRONMENT") env = true;
        else if (w == "END_ENVIRONMENT") env = false;
        else if (env && w == "SCRIPT") found = n;
    }
    std::fclose(f);
    return found;
}

}  // namespace fleet::runner
