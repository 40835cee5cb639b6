// A module's own files: oapiOpenFile under the host root (names confined as Module names are),
// the oapiWriteItem_ writers, oapiCloseFile. The oapiReadItem_ readers and oapiWriteLine are the
// cfg and scenario ones (files.cpp), which take these handles too.
#include "api/self.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "world/module_files.h"
#include "world/names.h"
#include "world/text.h"

namespace fs = std::filesystem;

namespace {

// The folder of each path root, under the host root.
const char* RootFolder(PathRoot root) {
    switch (root) {
        case CONFIG: return "Config";
        case SCENARIOS: return "Scenarios";
        case TEXTURES: return "Textures";
        case TEXTURES2: return "Textures2";
        case MESHES: return "Meshes";
        case MODULES: return "Modules";
        case ROOT: break;
    }
    return "";
}

ModuleFile* FindFile(FILEHANDLE f) {
    for (auto& m : W().module_files)
        if ((m->writing ? m->out.handle : m->items.handle) == f && f) return m.get();
    return nullptr;
}

}  // namespace

// Read: FILE_IN gives a file of no items (and a warning) when it cannot be read, FILE_IN_ZEROONFAIL
// null. Written: FILE_OUT starts empty, FILE_APP after what the file held; both are written when
// closed. A name that leaves the root, or a path root the host does not have, is refused.
FILEHANDLE oapiOpenFile(const char* fname, FileAccessMode mode, PathRoot root) {
    if (!fname || mode < FILE_IN || mode > FILE_IN_ZEROONFAIL || root < ROOT || root > MODULES) return nullptr;
    World& w = W();
    std::string name = fname, why;
    if (!ConfinedName(name, &why)) {
        Warn(Printable(name), 0, "module file refused: " + why);
        return nullptr;
    }
    for (char& c : name)
        if (c == '\\') c = '/';
    const std::string path = (fs::path(w.root) / RootFolder(root) / name).lexically_normal().string();
    auto f = std::make_unique<ModuleFile>();
    f->path = path;
    std::error_code ec;
    if (mode == FILE_IN || mode == FILE_IN_ZEROONFAIL) {
        const bool readable = fs::is_regular_file(path, ec) && ParseConfigFile(path, f->items);
        if (!readable) {
            if (mode == FILE_IN_ZEROONFAIL) return nullptr;
            Warn(path, 0, "module file not found or not readable");
            f->items = ConfigFile{};
            f->items.path = path;
        }
        Register(&f->items, Kind::kConfig);
    } else {
        f->writing = true;
        if (mode == FILE_APP && fs::exists(path, ec)) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream all;
            all << in.rdbuf();
            if (!in || fs::is_directory(path, ec)) {
                Warn(path, 0, "module file to append to cannot be read");
                return nullptr;
            }
            f->before = all.str();
        }
        Register(&f->out, Kind::kScenarioOut);
    }
    w.module_files.push_back(std::move(f));
    ModuleFile* raw = w.module_files.back().get();
    return raw->writing ? raw->out.handle : raw->items.handle;
}

void oapiCloseFile(FILEHANDLE f, FileAccessMode) {
    if (ModuleFile* m = FindFile(f)) CloseModuleFile(m);
}

// Items are written as the cfg readers read them: "item = value".
void oapiWriteItem_string(FILEHANDLE f, const char* item, const char* string) {
    ModuleFile* m = FindFile(f);
    if (!m || !m->writing || !item) return;
    m->out.text += std::string(item) + " = " + (string ? string : "") + "\n";
}

void oapiWriteItem_float(FILEHANDLE f, const char* item, double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.12g", d);
    oapiWriteItem_string(f, item, buf);
}

void oapiWriteItem_int(FILEHANDLE f, const char* item, int i) { oapiWriteItem_string(f, item, std::to_string(i).c_str()); }

void oapiWriteItem_bool(FILEHANDLE f, const char* item, bool b) { oapiWriteItem_string(f, item, b ? "TRUE" : "FALSE"); }

void oapiWriteItem_vec(FILEHANDLE f, const char* item, const VECTOR3& vec) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.12g %.12g %.12g", vec.x, vec.y, vec.z);
    oapiWriteItem_string(f, item, buf);
}
