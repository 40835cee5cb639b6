// Vessel records: creation as the simulator does it, destruction at the end of a frame, lookup
// by name, and the focus.
#include "world/vessels.h"

#include <memory>

#include "world/attachments.h"
#include "world/docks.h"
#include "world/classes.h"
#include "world/modules.h"
#include "world/names.h"
#include "world/scenario_lines.h"
#include "world/text.h"
#include "world/world.h"

namespace fleet {
namespace detail {

Vessel* FindVessel(const char* name) { return W().names.Find(name); }

void MarkForDeletion(Vessel* v) {
    if (v->marked_for_deletion) return;
    v->marked_for_deletion = true;
    ++W().marked;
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
    // A module's VESSEL3 is asked for the force of the Sun's light until the host's own answer
    // (no force) shows that it does not give one.
    v->radiation = !v->plain && V3(v) != nullptr;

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
            if (!NextScenarioLine(lines, l)) break;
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
    if (!v->plain && V2(v)) w.animating.push_back(h);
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

void DestroyVessel(Vessel* v) {
    World& w = W();
    if (Attachment* up = v->ParentLink()) Detach(up->peer, 0);
    for (auto& cp : v->child_points)
        if (cp->peer) Detach(cp.get(), 0);
    UndockAll(v);
    ForgetPortOwner(v);
    if (w.focus == v) {
        // The replacement named at deletion takes the focus, when it can.
        Vessel* next = AsVessel(v->focus_after);
        if (next && next != v && !next->marked_for_deletion && next->focus_enabled) SetFocus(next);
        else w.focus = nullptr;
    }

    // The interface keeps working for the module's own destructor (its name, its handle, what
    // it reads); nothing can link to the vessel or give it the focus meanwhile.
    v->destroying = true;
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
    w.handles.SetReady(v->handle, false);
    if (w.focus == v) w.focus = nullptr;   // it took the focus back during its destructor
    v->iface = nullptr;
    if (module) --module->vessels;

    for (auto& a : v->parent_points) Unregister(a.get());
    for (auto& a : v->child_points) Unregister(a.get());
    for (auto& t : v->tanks) Unregister(t.get());
    for (auto& t : v->thrusters) Unregister(t.get());
    for (auto& g : v->groups) Unregister(&g);
    for (auto& g : v->user_groups) Unregister(g.get());
    for (auto& c : v->components) Unregister(c.get());
    for (auto& d : v->docks) Unregister(d.get());
    for (auto& s : v->streams) Unregister(s.get());
    w.names.Erase(v);
    Unregister(v);
    if (v->marked_for_deletion) --w.marked;
    Log(Event::kDeleted, v->name);
}

// Every marked vessel goes, in list order. The list closes up first, in one pass, so that while
// the modules' ovcExit run the vessel list (oapiGetVesselCount, oapiGetVesselByIndex) holds only
// the vessels that stay. A module's ovcExit may mark further vessels (or create some); they go
// in the next round.
void FlushDeletions() {
    World& w = W();
    std::vector<std::unique_ptr<Vessel>> leaving;
    while (w.marked > 0) {
        leaving.clear();
        std::size_t out = 0;
        for (std::size_t i = 0; i < w.vessels.size(); ++i) {
            Vessel* v = w.vessels[i].get();
            if (v->marked_for_deletion && !v->constructing) {
                leaving.push_back(std::move(w.vessels[i]));
                continue;
            }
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
        if (leaving.empty()) break;   // marked while still being made: it goes at the next flush
        for (auto& v : leaving) DestroyVessel(v.get());
    }
}

bool SetFocus(Vessel* v) {
    if (!v || !v->iface || v->destroying) return false;
    if (!v->focus_enabled) return false;   // the vessel refuses the focus; it stays where it was
    Vessel* old = W().focus;
    if (old == v) return true;
    W().focus = v;
    if (VESSEL2* o = V2(old)) o->clbkFocusChanged(false, v->handle, HandleOf(old));
    if (VESSEL2* n = V2(v)) n->clbkFocusChanged(true, v->handle, HandleOf(old));
    return true;
}

void SetAttitude(Vessel* v, const MATRIX3& R) {
    for (double d : R.data)
        if (!Finite(d)) return;
    v->R = R;
    PlaceChildren(v);
}

}  // namespace detail
}  // namespace fleet
