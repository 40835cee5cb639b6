// Docking ports and docking.
// (Within VESSEL members the record is fleet::Dock: Dock names the member function.)
#include "api/self.h"

#include "world/docks.h"

namespace {
fleet::Dock* OwnDock(Vessel* v, DOCKHANDLE h) { return Own<Dock>(v, h, Kind::kDock); }
fleet::Dock* DockAt(Vessel* v, UINT n) { return n < v->docks.size() ? v->docks[n].get() : nullptr; }
}  // namespace

DOCKHANDLE VESSEL::CreateDock(const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot) const {
    SELF_OR(nullptr);
    fleet::Dock* d = AddDock(v, pos, dir, rot);
    return d ? d->handle : nullptr;
}
UINT VESSEL::DockCount() const {
    SELF_OR(0);
    return static_cast<UINT>(v->docks.size());
}
DOCKHANDLE VESSEL::GetDockHandle(UINT n) const {
    SELF_OR(nullptr);
    fleet::Dock* d = DockAt(v, n);
    return d ? d->handle : nullptr;
}
void VESSEL::GetDockParams(DOCKHANDLE dock, VECTOR3& pos, VECTOR3& dir, VECTOR3& rot) const {
    SELF;
    fleet::Dock* d = OwnDock(v, dock);
    if (!d) return;
    pos = d->pos;
    dir = d->dir;
    rot = d->rot;
}
// The first port, made when the vessel has none.
void VESSEL::SetDockParams(const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot) const {
    SELF;
    if (v->docks.empty()) {
        AddDock(v, pos, dir, rot);
        return;
    }
    SetDockParams(v->docks[0]->handle, pos, dir, rot);
}
// A docked port's new place takes effect when it next docks: the assembly keeps its shape.
void VESSEL::SetDockParams(DOCKHANDLE dock, const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot) const {
    SELF;
    fleet::Dock* d = OwnDock(v, dock);
    if (!d || !Finite(pos) || !Finite(dir) || !Finite(rot)) return;
    d->pos = pos;
    d->dir = dir;
    d->rot = rot;
}
bool VESSEL::DelDock(DOCKHANDLE hDock) const {
    SELF_OR(false);
    fleet::Dock* d = OwnDock(v, hDock);
    if (!d) return false;
    DeleteDock(d);
    return true;
}
void VESSEL::ClearDockDefinitions() const {
    SELF;
    while (!v->docks.empty()) DeleteDock(v->docks.back().get());
}
OBJHANDLE VESSEL::GetDockStatus(DOCKHANDLE dock) const {
    SELF_OR(nullptr);
    fleet::Dock* d = OwnDock(v, dock);
    return d && d->mate ? d->mate->owner->handle : nullptr;
}
UINT VESSEL::DockingStatus(UINT port) const {
    SELF_OR(0);
    fleet::Dock* d = DockAt(v, port);
    return d && d->mate ? 1 : 0;
}
// 0 docked; 1 port n missing or in use; 2 the target's port missing or in use; 3 the target is
// this vessel, already docked to it (directly or through others), or no vessel; 4 either side is
// attached to a parent or going. Mode 0: this vessel is moved onto the target and the two keep
// their momentum together; 1: moved onto the target, taking its motion; 2: the target is moved
// onto this vessel, taking this vessel's motion.
int VESSEL::Dock(OBJHANDLE target, UINT n, UINT port, UINT mode) const {
    SELF_OR(3);
    fleet::Dock* mine = DockAt(v, n);
    if (!mine || mine->mate) return 1;
    Vessel* t = AsVessel(target);
    if (!t || t == v) return 3;
    fleet::Dock* theirs = DockAt(t, port);
    if (!theirs || theirs->mate) return 2;
    if (v->dock_root && v->dock_root == t->dock_root) return 3;
    bool ok = mode == 2 ? DockPorts(theirs, mine, DockMotion::kTakeTarget)
                        : DockPorts(mine, theirs, mode == 1 ? DockMotion::kTakeTarget : DockMotion::kCombine);
    return ok ? 0 : 4;
}
// Port n, or with ALLDOCKS every port but those docked to exclude.
bool VESSEL::Undock(UINT n, const OBJHANDLE exclude) const {
    SELF_OR(false);
    if (n != ALLDOCKS) return UndockPort(DockAt(v, n), true);
    bool any = false;
    for (std::size_t i = 0; i < v->docks.size(); ++i) {
        fleet::Dock* d = v->docks[i].get();
        if (d->mate && (!exclude || d->mate->owner->handle != exclude)) any = UndockPort(d, true) || any;
    }
    return any;
}
