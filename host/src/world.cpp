// The world: modules, vessel creation and deletion, the frame, dynamics and attachments.
#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>

#include "internal.h"

namespace fs = std::filesystem;

namespace fleet {

Affine Compose(const Affine& a, const Affine& b) {
    Affine r;
    r.R = mul(a.R, b.R);
    r.t = mul(a.R, b.t) + a.t;
    return r;
}

Vessel::Vessel(VECTOR3& p, VECTOR3& v, MATRIX3& r, VECTOR3& w) : pos(p), vel(v), R(r), avel(w) {
    pos = _V(0, 0, 0);
    vel = _V(0, 0, 0);
    R = identity();
    avel = _V(0, 0, 0);
}

double Vessel::Mass() const {
    double m = empty_mass;
    for (const auto& t : tanks) m += t->mass;
    return m;
}

Vessel* Vessel::Parent() const {
    Attachment* a = ParentLink();
    return a ? a->peer->owner : nullptr;
}

namespace detail {

constexpr double kMu = 3.986004418e14;           // Earth's gravitational parameter, m^3/s^2
constexpr double kAU = 1.495978707e11;           // metres
constexpr double kEarthRadius = 6.371e6;
constexpr double kSunRadius = 6.957e8;

namespace {
World* MakeWorld() {
    World* world = [] {
        World* w = new World;
        auto earth = std::make_unique<Body>();
        earth->name = "Earth";
        earth->radius = kEarthRadius;
        earth->mass = 5.9722e24;
        auto sun = std::make_unique<Body>();
        sun->name = "Sun";
        sun->radius = kSunRadius;
        sun->mass = 1.98847e30;
        earth->handle = w->handles.Add(earth.get(), Kind::kBody);
        sun->handle = w->handles.Add(sun.get(), Kind::kBody);
        w->bodies.push_back(std::move(earth));
        w->bodies.push_back(std::move(sun));
        return w;
    }();
    return world;
}
}  // namespace

World* const g_world = MakeWorld();

Body* Earth() { return W().bodies[0].get(); }

// The Sun's place seen from the Earth: 1 AU away in the ecliptic (the global x-z plane), at the
// mean longitude for the date, one turn a year.
VECTOR3 SunPosition(double mjd) {
    double lon = (280.46 + 0.9856474 * (mjd - 51544.5)) * RAD;
    return _V(kAU * std::cos(lon), 0, kAU * std::sin(lon));
}

std::string Printable(const std::string& text, std::size_t max_bytes) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (out.size() >= max_bytes) {
            out += "... (" + std::to_string(text.size() - i) + " more bytes)";
            break;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void Warn(const std::string& file, int line, const std::string& text) {
    World& w = W();
    if (++w.warnings_by_file[file] > kMaxWarningsPerFile) return;
    w.warnings.push_back({Printable(file), line, Printable(text)});
}

void BeginWarnings(const std::string& file) { W().warnings_by_file.erase(file); }

void EndWarnings(const std::string& file) {
    World& w = W();
    auto it = w.warnings_by_file.find(file);
    if (it == w.warnings_by_file.end()) return;
    const long hidden = it->second - kMaxWarningsPerFile;
    w.warnings_by_file.erase(it);
    if (hidden > 0)
        w.warnings.push_back({Printable(file), 0, std::to_string(hidden) + " more warnings about this file not shown"});
}

void Log(Event::Kind kind, const std::string& text) { W().events.push_back({kind, W().simt, text}); }

// ----- matrices ---------------------------------------------------------------------------

MATRIX3 Transpose(const MATRIX3& m) { return _M(m.m11, m.m21, m.m31, m.m12, m.m22, m.m32, m.m13, m.m23, m.m33); }

// R = cos θ·I + sin θ·[u]× + (1 − cos θ)·u·uᵀ for the unit axis u.
MATRIX3 AxisRotation(const VECTOR3& axis, double angle) {
    double len = length(axis);
    if (!(len > 0) || !Finite(angle)) return identity();
    VECTOR3 u = axis / len;
    double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    return _M(c + k * u.x * u.x, k * u.x * u.y - s * u.z, k * u.x * u.z + s * u.y,
              k * u.y * u.x + s * u.z, c + k * u.y * u.y, k * u.y * u.z - s * u.x,
              k * u.z * u.x - s * u.y, k * u.z * u.y + s * u.x, c + k * u.z * u.z);
}

// Scenario attitude: R = Rx(α)·Ry(β)·Rz(γ).
MATRIX3 EulerToMatrix(const VECTOR3& a) {
    double ca = std::cos(a.x), sa = std::sin(a.x), cb = std::cos(a.y), sb = std::sin(a.y);
    double cg = std::cos(a.z), sg = std::sin(a.z);
    MATRIX3 rx = _M(1, 0, 0, 0, ca, sa, 0, -sa, ca);
    MATRIX3 ry = _M(cb, 0, -sb, 0, 1, 0, sb, 0, cb);
    MATRIX3 rz = _M(cg, sg, 0, -sg, cg, 0, 0, 0, 1);
    return mul(mul(rx, ry), rz);
}

VECTOR3 MatrixToEuler(const MATRIX3& R) {
    double s = std::max(-1.0, std::min(1.0, R.m13));
    return _V(std::atan2(R.m23, R.m33), -std::asin(s), std::atan2(R.m12, R.m11));
}

// ----- modules ----------------------------------------------------------------------------

#ifdef _WIN32
constexpr const char* kModuleSuffix = ".dll";

std::string SystemMessage(DWORD code) {
    char buf[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                             sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n' || buf[n - 1] == ' ')) buf[--n] = 0;
    return n ? std::string(buf) : "error " + std::to_string(code);
}

void* ModuleSymbol(void* lib, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(lib), name));
}
#else
constexpr const char* kModuleSuffix = ".so";

void* ModuleSymbol(void* lib, const char* name) { return dlsym(lib, name); }
#endif

bool ConfinedName(const std::string& name, std::string* why) {
    auto fail = [&](const char* what) {
        if (why) *why = what;
        return false;
    };
    if (name.empty()) return fail("it is empty");
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return fail("it holds a control character");
    if (name[0] == '/' || name[0] == '\\') return fail("it is an absolute path");
    if (name.size() >= 2 && name[1] == ':') return fail("it names a drive");
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..") return fail("it leaves its folder (a '..' part)");
        start = end + 1;
    }
    return true;
}

bool StorableName(const std::string& name, std::string* why) {
    auto fail = [&](const char* what) {
        if (why) *why = what;
        return false;
    };
    if (name.empty()) return fail("it is empty");
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return fail("it holds a control character (a line break, a tab)");
        if (c == ';') return fail("it holds ';', which starts a comment in a scenario");
        if (c == ':') return fail("it holds ':', which ends a name in a scenario");
    }
    if (name.front() == ' ' || name.back() == ' ') return fail("it begins or ends with a blank");
    if (name.rfind("END_SHIPS ", 0) == 0) return fail("a scenario would read it as the end of its ships");
    return true;
}

Module* LoadModule(const std::string& name, std::string* error) {
    World& w = W();
    for (auto& m : w.modules)
        if (strcasecmp(m->name.c_str(), name.c_str()) == 0) return m.get();
    std::string why;
    if (!ConfinedName(name, &why)) {
        if (error) *error = "module name \"" + Printable(name) + "\" refused: " + why;
        return nullptr;
    }
    std::string file = name;   // '/' and '\\' both separate folders, as in class names
    for (char& c : file)
        if (c == '\\') c = '/';
    std::string path = (fs::path(w.root) / "Modules" / (file + kModuleSuffix)).string();
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        if (error) *error = "module " + Printable(name) + " not found: " + Printable(path);
        return nullptr;
    }
    std::size_t before = w.initlib.size();
#ifdef _WIN32
    // The loader runs the module's DllMain, and with it InitLib, before LoadLibrary returns.
    HMODULE lib = LoadLibraryA(fs::path(path).make_preferred().string().c_str());
    if (!lib) {
        if (error) *error = "cannot load module " + path + ": " + SystemMessage(GetLastError());
        return nullptr;
    }
#else
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        if (error) *error = "cannot load module " + path + ": " + dlerror();
        return nullptr;
    }
#endif
    auto m = std::make_unique<Module>();
    m->name = name;
    m->path = path;
    m->library = lib;
    m->ovcInit = reinterpret_cast<VESSEL* (*)(OBJHANDLE, int)>(ModuleSymbol(lib, "ovcInit"));
    m->ovcExit = reinterpret_cast<void (*)(VESSEL*)>(ModuleSymbol(lib, "ovcExit"));
    m->ModuleDate = reinterpret_cast<const char* (*)()>(ModuleSymbol(lib, "ModuleDate"));
    m->GetModuleVersion = reinterpret_cast<int (*)()>(ModuleSymbol(lib, "GetModuleVersion"));
#ifdef _WIN32
    m->instance = lib;   // a module's HMODULE is the instance handle its DllMain got
#else
    Dl_info info{};
    void* probe = m->ovcInit ? reinterpret_cast<void*>(m->ovcInit) : reinterpret_cast<void*>(m->ModuleDate);
    if (probe && dladdr(probe, &info)) m->instance = info.dli_fbase;
#endif
    for (std::size_t i = before; i < w.initlib.size(); ++i)
        if (w.initlib[i] == m->instance) ++m->initlib_calls;
    Module* raw = m.get();
    w.modules.push_back(std::move(m));
    return raw;
}

// Whether a function's code lies in this module's file.
bool InModule(const Module* m, void* code) {
    if (!code) return false;
#ifdef _WIN32
    HMODULE h = nullptr;
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCSTR>(code), &h) &&
           h == static_cast<HMODULE>(m->library);
#else
    Dl_info info{};
    return dladdr(code, &info) && info.dli_fbase == m->instance;
#endif
}

void UnloadModule(Module* m) {
    World& w = W();
    auto it = std::find_if(w.modules.begin(), w.modules.end(), [m](const auto& p) { return p.get() == m; });
    if (it == w.modules.end()) return;
    // A pending input box whose callback is this module's code closes before the code goes.
    if (w.box.open && InModule(m, reinterpret_cast<void*>(w.box.callback))) {
        Log(Event::kBoxCancelled, w.box.title);
        w.box = InputBox{};
    }
    void* lib = m->library;
    w.modules.erase(it);
#ifdef _WIN32
    if (lib) FreeLibrary(static_cast<HMODULE>(lib));
#else
    if (lib) dlclose(lib);
#endif
}

void UnloadIdleModules() {
    World& w = W();
    for (std::size_t i = 0; i < w.modules.size();) {
        Module* m = w.modules[i].get();
        if (m->vessels <= 0 && !m->pinned) {
            UnloadModule(m);
        } else {
            ++i;
        }
    }
}

// ----- vessels ----------------------------------------------------------------------------

Vessel* FindVessel(const char* name) { return W().names.Find(name); }

void MarkForDeletion(Vessel* v) {
    if (v->marked_for_deletion) return;
    v->marked_for_deletion = true;
    ++W().marked;
}

const ClassInfo& FindClass(const std::string& classname) {
    static const ClassInfo kUnknown;
    World& w = W();
    // Class names are matched as the files are found: without regard to case, '\\' as '/'.
    std::string key = classname;
    for (char& ch : key) ch = ch == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto it = w.classes.find(key);
    if (it != w.classes.end()) return it->second;
    // A class that is not there (or cannot be read) is looked for again next time: it costs
    // only the failed creation, and a file written since is found.
    ClassInfo info;
    info.path = FindClassConfig(classname);
    if (info.path.empty()) return kUnknown;
    auto cfg = std::make_shared<ConfigFile>();
    BeginWarnings(info.path);   // the read of a class file counts its warnings afresh
    const bool read = ParseConfigFile(info.path, *cfg);
    EndWarnings(info.path);
    if (!read) {
        static ClassInfo unreadable;
        unreadable.path = info.path;
        return unreadable;
    }
    info.cfg = std::move(cfg);
    return w.classes.emplace(std::move(key), std::move(info)).first->second;
}

VESSEL2* V2(Vessel* v) {
    if (!v || !v->iface || v->iface->Version() < 1) return nullptr;
    return static_cast<VESSEL2*>(v->iface);
}

VESSEL3* V3(Vessel* v) {
    if (!v || !v->iface || v->iface->Version() < 2) return nullptr;
    return static_cast<VESSEL3*>(v->iface);
}

Vessel* CreateVessel(const std::string& name, const std::string& classname, const VESSELSTATUS2* vs,
                     std::string* error, ScenarioIn* lines, LoadState* ls) {
    World& w = W();
    std::string why;
    if (!StorableName(name, &why)) {
        if (error) *error = "vessel name \"" + Printable(name) + "\" refused: " + why;
        return nullptr;
    }
    if (FindVessel(name)) {
        if (error) *error = "vessel name \"" + name + "\" is already in use";
        return nullptr;
    }
    const ClassInfo& info = FindClass(classname);
    const std::string& cfg_path = info.path;
    if (cfg_path.empty()) {
        if (error) *error = "unknown vessel class \"" + Printable(classname) + "\"";
        return nullptr;
    }
    if (!info.cfg) {
        if (error) *error = "cannot read " + cfg_path;
        return nullptr;
    }
    // Held here: a reset from within a callback cannot take the cfg away while it is read.
    std::shared_ptr<const ConfigFile> cfg = info.cfg;
    Module* module = nullptr;
    if (const ConfigFile::Item* it = cfg->Find("module")) {
        module = LoadModule(it->value, error);
        if (!module) return nullptr;
    }

    // The handle's slot is also the vessel's row of state.
    void* h = w.handles.Add(nullptr, Kind::kVessel);
    if (!h) {
        if (error) *error = "too many vessels";
        return nullptr;
    }
    std::uint32_t at = 0;
    VesselStates::Block& row = w.states.Row(HandleTable::SlotOf(h), &at);
    row.busy[at] = 0;
    auto owned = std::make_unique<Vessel>(row.pos[at], row.vel[at], row.R[at], row.avel[at]);
    Vessel* v = owned.get();
    v->handle = h;
    w.handles.Bind(h, v);
    v->name = name;
    v->classname = classname;
    v->cfg_path = cfg_path;
    v->module = module;
    v->joining = w.in_frame;   // made in another vessel's callback: it takes part from the next frame
    if (v->joining) w.joined.push_back(h);
    // The interface works from the module's VESSEL constructor on, which runs inside ovcInit.
    v->constructing = true;
    w.handles.SetReady(h, true);
    VESSEL* iface = (module && module->ovcInit) ? module->ovcInit(h, 1) : nullptr;
    v->constructing = false;
    if (!iface) {
        // The class defines the vessel by its cfg alone. Its module still stays loaded while
        // the vessel lives: it is a vessel of the module's class.
        v->plain = true;
        iface = new VESSEL3(h, 1);
    }
    if (module) ++module->vessels;
    v->iface = iface;

    // The cfg's handle lives only while clbkSetClassCaps reads it.
    void* cfg_handle = w.handles.Add(const_cast<ConfigFile*>(cfg.get()), Kind::kConfig);
    if (VESSEL2* v2 = V2(v)) v2->clbkSetClassCaps(cfg_handle);
    ApplyConfigItems(v, *cfg);
    EndWarnings(cfg_path);
    w.handles.Remove(cfg_handle);

    if (vs) {
        if (VESSEL2* v2 = V2(v)) v2->clbkSetStateEx(vs); else ApplyState(v, vs);
    }
    if (lines && ls) {
        ls->in = lines;
        ls->vessel = v;
        ls->vs.version = 2;
        Register(lines, Kind::kScenarioIn);
        SetCurrentLoad(ls);
        if (VESSEL2* v2 = V2(v)) v2->clbkLoadStateEx(lines->handle, ls);
        // Lines the module did not read still reach the host's standard parser.
        while (lines->next < lines->lines.size()) {
            char* l = nullptr;
            if (!oapiReadScenario_nextline(lines->handle, l)) break;
            ParseStandardLine(l, ls);
        }
        Unregister(lines);
        SetCurrentLoad(nullptr);
        if (ls->fuel.size()) {
            ls->vs.flag |= VS_FUELLIST;
            ls->vs.nfuel = static_cast<DWORD>(ls->fuel.size());
            ls->vs.fuel = ls->fuel.data();
        }
        if (ls->thrust.size()) {
            ls->vs.flag |= VS_THRUSTLIST;
            ls->vs.nthruster = static_cast<DWORD>(ls->thrust.size());
            ls->vs.thruster = ls->thrust.data();
        }
        if (VESSEL2* v2 = V2(v)) v2->clbkSetStateEx(&ls->vs); else ApplyState(v, &ls->vs);
        CheckLoadedLevels(v, *ls);
    }
    // A plain vessel's step callbacks are the host's own, which do nothing: the frame skips them.
    w.stepping.push_back(v->plain ? nullptr : V2(v));
    w.order.push_back(h);
    w.vessels.push_back(std::move(owned));
    Restate(v);
    w.names.Insert(v);
    Log(Event::kCreated, name + " (" + classname + ")");
    if (!lines) {
        if (VESSEL2* v2 = V2(v)) v2->clbkPostCreation();
    }
    return v;
}

// Joins a parent's point and a child's point, keeping both vessels' link records.
void Link(Attachment* pp, Attachment* cp) {
    pp->peer = cp;
    cp->peer = pp;
    cp->owner->parent_link = cp;
    ++pp->owner->children_held;
    ++W().links;
    Restate(cp->owner);
}

void Unlink(Attachment* a) {
    if (!a->peer) return;
    Attachment* cp = a->toparent ? a : a->peer;
    Attachment* pp = cp->peer;
    if (cp->owner->parent_link == cp) cp->owner->parent_link = nullptr;
    --pp->owner->children_held;
    --W().links;
    a->peer->peer = nullptr;
    a->peer = nullptr;
    Restate(cp->owner);
}

void DestroyVessel(Vessel* v) {
    World& w = W();
    if (Attachment* up = v->ParentLink()) Detach(up->peer, 0);
    for (auto& cp : v->child_points)
        if (cp->peer) Detach(cp.get(), 0);
    if (w.focus == v) w.focus = nullptr;

    w.handles.SetReady(v->handle, false);
    VESSEL* iface = v->iface;
    Module* module = v->module;
    // A pending input box that hands this vessel's object to its callback cannot be answered
    // once the object is gone: it closes with the vessel.
    if (w.box.open && w.box.usrdata == static_cast<void*>(iface)) {
        Log(Event::kBoxCancelled, w.box.title);
        w.box = InputBox{};
    }
    if (module && module->ovcExit && !v->plain) {
        module->ovcExit(iface);
    } else {
        delete iface;
    }
    v->iface = nullptr;
    if (module) --module->vessels;

    for (auto& a : v->parent_points) Unregister(a.get());
    for (auto& a : v->child_points) Unregister(a.get());
    for (auto& t : v->tanks) Unregister(t.get());
    for (auto& t : v->thrusters) Unregister(t.get());
    for (auto& g : v->groups) Unregister(&g);
    for (auto& c : v->components) Unregister(c.get());
    for (auto& d : v->docks) Unregister(d.get());
    w.names.Erase(v);
    Unregister(v);
    if (v->marked_for_deletion) --w.marked;
    Log(Event::kDeleted, v->name);
}

// Every marked vessel goes, in list order, and the list closes up in one pass. A module's
// ovcExit may mark further vessels (or create some); they go in the next round.
void FlushDeletions() {
    World& w = W();
    while (w.marked > 0) {
        std::size_t destroyed = 0;
        for (std::size_t i = 0; i < w.vessels.size(); ++i) {
            Vessel* v = w.vessels[i].get();
            if (v->marked_for_deletion && v->handle) {
                DestroyVessel(v);
                ++destroyed;
            }
        }
        std::size_t out = 0;
        for (std::size_t i = 0; i < w.vessels.size(); ++i) {
            if (!w.vessels[i]->handle) continue;   // destroyed
            if (out != i) {
                w.vessels[out] = std::move(w.vessels[i]);
                w.order[out] = w.order[i];
                w.stepping[out] = w.stepping[i];
            }
            ++out;
        }
        w.vessels.resize(out);
        w.order.resize(out);
        w.stepping.resize(out);
        if (destroyed == 0) break;   // marked while still being made: it goes at the next flush
    }
}

// ----- attachments ------------------------------------------------------------------------

namespace {

// An orthonormal frame from a direction and a rotation reference: columns (d, r', d × r').
MATRIX3 PointFrame(const VECTOR3& dir, const VECTOR3& rot) {
    VECTOR3 d = length(dir) > 0 ? unit(dir) : _V(0, 0, 1);
    VECTOR3 r = rot - d * dotp(rot, d);
    if (!(length(r) > 1e-12)) {
        r = std::fabs(d.x) < 0.9 ? _V(1, 0, 0) : _V(0, 1, 0);
        r = r - d * dotp(r, d);
    }
    r = unit(r);
    VECTOR3 c = crossp(d, r);
    return _M(d.x, r.x, c.x, d.y, r.y, c.y, d.z, r.z, c.z);
}

bool IsAncestorOrSelf(const Vessel* candidate, const Vessel* v) {
    for (const Vessel* p = v; p; p = p->Parent())
        if (p == candidate) return true;
    return false;
}

}  // namespace

// The child's orientation and position from its parent: the two points coincide, the child
// point's dir is anti-parallel to the parent point's and the rot vectors parallel; a loose
// point keeps the relative orientation it had when attached.
void PlaceChild(Attachment* pp) {
    Vessel* parent = pp->owner;
    Attachment* cp = pp->peer;
    Vessel* child = cp->owner;
    if (pp->loose) {
        child->R = mul(parent->R, pp->loose_rel);
    } else {
        MATRIX3 G = PointFrame(mul(parent->R, -pp->dir), mul(parent->R, pp->rot));
        MATRIX3 C = PointFrame(cp->dir, cp->rot);
        child->R = mul(G, Transpose(C));
    }
    VECTOR3 anchor = mul(parent->R, pp->pos) + parent->pos;
    child->pos = anchor - mul(child->R, cp->pos);
    VECTOR3 w_global = mul(parent->R, parent->avel);
    child->vel = parent->vel + crossp(w_global, child->pos - parent->pos);
    child->avel = tmul(child->R, w_global);
}

void PlaceChildren(Vessel* parent) {
    for (auto& cp : parent->child_points) {
        if (!cp->peer) continue;
        PlaceChild(cp.get());
        PlaceChildren(cp->peer->owner);
    }
}

bool Attach(Vessel* parent, Attachment* pp, Vessel* child, Attachment* cp) {
    if (!parent || !child || !pp || !cp || parent == child) return false;
    if (pp->owner != parent || pp->toparent || cp->owner != child || !cp->toparent) return false;
    if (pp->peer) return false;
    if (IsAncestorOrSelf(child, parent)) return false;
    if (Attachment* old = child->ParentLink()) Detach(old->peer, 0);
    if (cp->peer) Unlink(cp);
    Link(pp, cp);
    pp->loose_rel = mul(Transpose(parent->R), child->R);
    PlaceChild(pp);
    PlaceChildren(child);
    Log(Event::kAttached, child->name + " to " + parent->name + " at " + pp->id);
    return true;
}

// Releases the child held at a parent point. The child keeps its position; its velocity is the
// parent's, plus the parent's rotation at the child's position, plus vel along the point's dir.
void Detach(Attachment* pp, double vel) {
    if (!pp || !pp->peer) return;
    Vessel* parent = pp->owner;
    Vessel* child = pp->peer->owner;
    PlaceChild(pp);
    VECTOR3 w_global = mul(parent->R, parent->avel);
    VECTOR3 d = length(pp->dir) > 0 ? unit(pp->dir) : _V(0, 0, 0);
    child->vel = parent->vel + crossp(w_global, child->pos - parent->pos) + mul(parent->R, d) * vel;
    Unlink(pp);
    Log(Event::kDetached, child->name + " from " + parent->name);
}

// ----- the frame --------------------------------------------------------------------------

namespace {

// What the thrusters give a vessel over part of a frame: the velocity change in the vessel frame
// (the mass, falling as the propellant burns, already taken into it) and the angular velocity
// change.
struct Impulse {
    VECTOR3 dv{};
    VECTOR3 dw{};
};

// The mass flow of a thruster at its level (kg/s); zero for one without isp, which burns nothing.
double FlowOf(const Thruster& th) {
    if (!(th.isp0 > 0)) return 0;
    double eff = th.tank->efficiency > 0 ? th.tank->efficiency : 1;
    return th.maxth0 * th.level / (eff * th.isp0);
}

// Burns propellant for h seconds and returns the impulse the thrusters give meanwhile. The mass
// falls as the propellant goes (the rocket equation), and a tank that runs dry pushes only for
// the part of the interval its propellant lasted; its thrusters drop to level 0 then. A thruster
// whose tank is empty or missing is set to level 0.
Impulse Burn(Vessel* v, double h) {
    Impulse out;
    bool any = false;
    for (auto& t : v->thrusters) {
        Thruster* th = t.get();
        if (th->level <= 0) continue;
        if (!th->tank || th->tank->mass <= 0) {
            th->level = 0;
            continue;
        }
        any = true;
    }
    if (!any || !(h > 0)) return out;

    // How long each tank lasts at the flow its thrusters draw.
    auto lasts = [&](const Tank* tank) {
        double flow = 0;
        for (auto& t : v->thrusters)
            if (t->tank == tank && t->level > 0) flow += FlowOf(*t);
        return flow > 0 ? std::min(h, tank->mass / flow) : h;
    };
    auto burning = [&](const Thruster& th) { return th.level > 0 && th.tank && th.tank->mass > 0; };

    // Piecewise over the interval: between the moments tanks run dry, force and flow are constant,
    // and ∫dt/m over a piece is ln(m_a/m_b)/flow.
    double m = v->Mass();
    double t0 = 0;
    while (t0 < h) {
        double t1 = h;
        for (auto& tk : v->tanks) {
            double end = lasts(tk.get());
            if (end > t0 && end < t1) {
                bool used = false;
                for (auto& t : v->thrusters) used = used || (t->tank == tk.get() && burning(*t));
                if (used) t1 = end;
            }
        }
        VECTOR3 force{}, torque{};
        double flow = 0;
        for (auto& t : v->thrusters) {
            const Thruster& th = *t;
            if (!burning(th) || lasts(th.tank) <= t0) continue;
            VECTOR3 d = length(th.dir) > 0 ? unit(th.dir) : th.dir;
            VECTOR3 f = d * (th.maxth0 * th.level);
            force += f;
            torque += crossp(th.pos, f);
            flow += FlowOf(th);
        }
        const double span = t1 - t0;
        double k = 0;   // ∫dt/m over the piece
        if (m > 0) {
            double x = flow * span / m;
            k = flow > 0 && x < 1 ? -std::log1p(-x) / flow : span / m;
        }
        out.dv += force * k;
        for (int i = 0; i < 3; ++i)
            if (v->pmi.data[i] > 0) out.dw.data[i] += torque.data[i] / v->pmi.data[i] * k;
        m -= flow * span;
        t0 = t1;
    }

    // The propellant burnt; a tank that ran dry cuts its thrusters off in this frame.
    for (auto& tk : v->tanks) {
        Tank* tank = tk.get();
        double flow = 0;
        bool used = false;
        for (auto& t : v->thrusters)
            if (t->tank == tank && burning(*t)) {
                flow += FlowOf(*t);
                used = true;
            }
        if (!used) continue;
        double left = tank->mass - flow * h;
        if (flow > 0 && !(left > 0)) {
            tank->mass = 0;
            for (auto& t : v->thrusters)
                if (t->tank == tank) t->level = 0;
        } else {
            tank->mass = left;
        }
    }
    return out;
}

VECTOR3 Gravity(const VECTOR3& pos) {
    if (!W().gravity) return _V(0, 0, 0);
    double r = length(pos);
    return r > 1.0 ? pos * (-kMu / (r * r * r)) : _V(0, 0, 0);
}

bool FiniteMatrix(const MATRIX3& m) {
    for (double x : m.data)
        if (!std::isfinite(x)) return false;
    return true;
}

// Rounding makes a product of rotations drift from orthonormal; Gram-Schmidt on the columns
// brings it back (a change far below what any frame turns).
void Orthonormalise(MATRIX3& R) {
    VECTOR3 x = _V(R.m11, R.m21, R.m31), y = _V(R.m12, R.m22, R.m32);
    x = unit(x);
    y = unit(y - x * dotp(x, y));
    VECTOR3 z = crossp(x, y);
    R = _M(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
}

// The state a frame may change, kept so that a frame that cannot be integrated leaves it as it
// was. Tank masses and thruster levels go into a buffer that is reused frame after frame.
struct Saved {
    VECTOR3 pos, vel, avel;
    MATRIX3 R;
    int status;
};

Saved Save(const Vessel* v, std::vector<double>& buf) {
    buf.clear();
    for (auto& t : v->tanks) buf.push_back(t->mass);
    for (auto& t : v->thrusters) buf.push_back(t->level);
    return {v->pos, v->vel, v->avel, v->R, v->status};
}

void Restore(Vessel* v, const Saved& s, const std::vector<double>& buf) {
    v->pos = s.pos;
    v->vel = s.vel;
    v->avel = s.avel;
    v->R = s.R;
    v->status = s.status;
    std::size_t i = 0;
    for (auto& t : v->tanks) t->mass = buf[i++];
    for (auto& t : v->thrusters) t->level = buf[i++];
}

bool StateFinite(const Vessel* v) {
    if (!Finite(v->pos) || !Finite(v->vel) || !Finite(v->avel) || !FiniteMatrix(v->R)) return false;
    for (auto& t : v->tanks)
        if (!std::isfinite(t->mass)) return false;
    return true;
}

void Turn(MATRIX3& R, const VECTOR3& avel, double t) {
    if (avel.x == 0 && avel.y == 0 && avel.z == 0) return;   // most vessels: no root to take
    double wlen = length(avel);
    if (!(wlen > 0) || t == 0) return;
    R = mul(R, AxisRotation(avel, wlen * t));
    Orthonormalise(R);
}

// A free vessel's state over a frame, given the frame's impulse: drift-kick-drift (below).
void FreeFlight(VECTOR3& pos, VECTOR3& vel, MATRIX3& R, VECTOR3& avel, const Impulse& imp, double dt) {
    const double h = dt / 2;
    pos += vel * h;
    Turn(R, avel, h);
    vel += mul(R, imp.dv) + Gravity(pos) * dt;
    avel += imp.dw;
    pos += vel * h;
    Turn(R, avel, h);
}

// One free vessel over a frame: drift-kick-drift. The vessel moves and turns half a frame at its
// velocity, the frame's thrust (at the attitude of mid-frame) and gravity (at the position of
// mid-frame) change its velocity, and it moves and turns the second half. Second order and
// symplectic: a circular orbit keeps its radius to about a metre at a 1 s step and its energy
// over any number of orbits; a constant thrust moves it exactly.
void Fly(Vessel* v, double dt) {
    const double h = dt / 2;
    if (v->status == 1) {
        // Landed: the ground holds the vessel at rest while the net force points into it. The
        // thrust lifts it once it pushes it away from the Earth's centre harder than gravity
        // pulls (at the centre itself, any thrust does).
        v->vel = _V(0, 0, 0);
        v->avel = _V(0, 0, 0);
        Impulse imp = Burn(v, dt);
        VECTOR3 kick = mul(v->R, imp.dv) + Gravity(v->pos) * dt;
        bool lifts = length(v->pos) > 1.0 ? dotp(kick, v->pos) > 0 : length(kick) > 0;
        if (!lifts) return;
        v->status = 0;
        v->vel = kick;
        v->avel = imp.dw;
        v->pos += v->vel * h;
        Turn(v->R, v->avel, h);
        return;
    }
    // The burn depends on neither place nor attitude: it is worked out first.
    FreeFlight(v->pos, v->vel, v->R, v->avel, Burn(v, dt), dt);
}

// FreeFlight without an impulse, for a vessel that only coasts; the attitude is read only when
// the vessel turns. A frame that would leave a number that is not finite changes nothing and
// gives false.
bool Coast(VECTOR3& pos, VECTOR3& vel, MATRIX3& R, const VECTOR3& avel, double dt) {
    const double h = dt / 2;
    const VECTOR3 p0 = pos, v0 = vel;
    VECTOR3 p = p0 + v0 * h;
    VECTOR3 v = v0 + Gravity(p) * dt;
    p += v * h;
    if (!(avel.x != 0 || avel.y != 0 || avel.z != 0)) {
        if (!Finite(p) || !Finite(v)) return false;
        pos = p;
        vel = v;
        return true;
    }
    MATRIX3 r = R;
    Turn(r, avel, h);
    Turn(r, avel, h);
    if (!Finite(p) || !Finite(v) || !FiniteMatrix(r)) return false;
    pos = p;
    vel = v;
    R = r;
    return true;
}

}  // namespace

// The pass reads the state columns in list order. A vessel whose row is not marked busy has no
// thrusters, no parent, is not landed, not joining and was not refused last frame: it only
// coasts, which needs nothing from its record. Every other vessel is flown from its record.
void PropagateFrame(double dt) {
    World& w = W();
    for (std::size_t k = 0; k < w.order.size(); ++k) {
        std::uint32_t at = 0;
        VesselStates::Block& row = w.states.At(HandleTable::SlotOf(w.order[k]), &at);
        // A frame that cannot be integrated is flown again below, to be refused and warned about.
        if (!row.busy[at] && Coast(row.pos[at], row.vel[at], row.R[at], row.avel[at], dt)) continue;
        Vessel* v = w.vessels[k].get();
        if (v->joining) continue;   // made during this frame: it takes part from the next one
        Saved saved = Save(v, w.scratch);
        if (v->ParentLink()) {
            Burn(v, dt);   // an attached vessel burns propellant, but its own forces are ignored
        } else {
            Fly(v, dt);
        }
        if (!StateFinite(v)) {
            Restore(v, saved, w.scratch);
            if (!v->refused_frame) {
                char text[160];
                std::snprintf(text, sizeof text, "a frame of %g s cannot be integrated; %s keeps its state", dt,
                              v->name.c_str());
                Warn(v->name, 0, text);
                Log(Event::kLog, text);
            }
            v->refused_frame = true;
        } else {
            v->refused_frame = false;
        }
        Restate(v);   // it may have lifted off, or been refused
    }
    // Attached children follow their parents, root first.
    if (w.links > 0)
        for (auto& up : w.vessels)
            if (up->children_held && !up->ParentLink()) PlaceChildren(up.get());
}

}  // namespace detail
}  // namespace fleet
