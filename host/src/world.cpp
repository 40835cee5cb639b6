// The world: modules, vessel creation and deletion, the frame, dynamics and attachments.
#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cctype>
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

void Warn(const std::string& file, int line, const std::string& text) { W().warnings.push_back({file, line, text}); }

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

Module* LoadModule(const std::string& name, std::string* error) {
    World& w = W();
    for (auto& m : w.modules)
        if (strcasecmp(m->name.c_str(), name.c_str()) == 0) return m.get();
    std::string path = (fs::path(w.root) / "Modules" / (name + kModuleSuffix)).string();
    if (!fs::exists(path)) {
        if (error) *error = "module " + name + " not found: " + path;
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

void UnloadModule(Module* m) {
    World& w = W();
    auto it = std::find_if(w.modules.begin(), w.modules.end(), [m](const auto& p) { return p.get() == m; });
    if (it == w.modules.end()) return;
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
    if (!ParseConfigFile(info.path, *cfg)) {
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
    if (name.empty() || FindVessel(name) || name.find(':') != std::string::npos) {
        if (error) *error = "vessel name \"" + name + "\" is empty or already in use";
        return nullptr;
    }
    const ClassInfo& info = FindClass(classname);
    const std::string& cfg_path = info.path;
    if (cfg_path.empty()) {
        if (error) *error = "unknown vessel class \"" + classname + "\"";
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
    VESSEL* iface = (module && module->ovcInit) ? module->ovcInit(h, 1) : nullptr;
    if (!iface) {
        // The class defines the vessel by its cfg alone. Its module still stays loaded while
        // the vessel lives: it is a vessel of the module's class.
        v->plain = true;
        iface = new VESSEL3(h, 1);
    }
    if (module) ++module->vessels;
    v->iface = iface;
    w.handles.SetReady(h, true);

    // The cfg's handle lives only while clbkSetClassCaps reads it.
    void* cfg_handle = w.handles.Add(const_cast<ConfigFile*>(cfg.get()), Kind::kConfig);
    if (VESSEL2* v2 = V2(v)) v2->clbkSetClassCaps(cfg_handle);
    ApplyConfigItems(v, *cfg);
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
    }
    // A plain vessel's step callbacks are the host's own, which do nothing: the frame skips them.
    w.stepping.push_back(v->plain ? nullptr : V2(v));
    w.order.push_back(h);
    w.vessels.push_back(std::move(owned));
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

// A free vessel's motion over one step: acc (global, gravity aside) and the angular
// acceleration alpha (vessel frame) act for the whole step.
void Advance(VECTOR3& pos, VECTOR3& vel, MATRIX3& R, VECTOR3& avel, VECTOR3 acc, const VECTOR3& alpha, double dt,
             bool gravity) {
    if (gravity) {
        double r = length(pos);
        if (r > 1.0) acc -= pos * (kMu / (r * r * r));
    }
    vel += acc * dt;
    pos += vel * dt;
    avel += alpha * dt;
    double wlen = length(avel);
    if (wlen > 0 && dt != 0) R = mul(R, AxisRotation(avel, wlen * dt));
}

}  // namespace

// The pass reads the state columns in list order; only a vessel with thrusters or a parent
// (its row is marked busy) has its record read as well.
void PropagateFrame(double dt) {
    World& w = W();
    for (std::size_t k = 0; k < w.order.size(); ++k) {
        std::uint32_t at = 0;
        VesselStates::Block& row = w.states.At(HandleTable::SlotOf(w.order[k]), &at);
        VECTOR3 acc{}, alpha{};
        if (row.busy[at]) {
            Vessel* v = w.vessels[k].get();
            // Propulsion: burn propellant and add up forces and torques.
            VECTOR3 force{}, torque{};
            for (auto& t : v->thrusters) {
                Thruster* th = t.get();
                if (th->level <= 0) continue;
                if (!th->tank || th->tank->mass <= 0) {
                    th->level = 0;
                    continue;
                }
                double thrust = th->maxth0 * th->level;
                if (th->isp0 > 0) {
                    double eff = th->tank->efficiency > 0 ? th->tank->efficiency : 1;
                    th->tank->mass = std::max(0.0, th->tank->mass - thrust / (eff * th->isp0) * dt);
                }
                VECTOR3 d = length(th->dir) > 0 ? unit(th->dir) : th->dir;
                force += d * thrust;
                torque += crossp(th->pos, d * thrust);
            }
            if (v->ParentLink()) continue;   // an attached vessel's own forces are ignored
            double m = v->Mass();
            if (m > 0) acc = mul(v->R, force) / m;
            for (int i = 0; i < 3; ++i) {
                double I = v->pmi.data[i] * m;
                if (I > 0) alpha.data[i] = torque.data[i] / I;
            }
        }
        Advance(row.pos[at], row.vel[at], row.R[at], row.avel[at], acc, alpha, dt, w.gravity);
    }
    // Attached children follow their parents, root first.
    if (w.links > 0)
        for (auto& up : w.vessels)
            if (up->children_held && !up->ParentLink()) PlaceChildren(up.get());
}

}  // namespace detail
}  // namespace fleet
