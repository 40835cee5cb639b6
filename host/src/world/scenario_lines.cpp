// The standard scenario lines: written for every vessel, read from its block, and the status
// records they fill applied to the vessel.
#include "world/scenario_lines.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "world/attachments.h"
#include "world/docks.h"
#include "world/matrices.h"
#include "world/surface.h"
#include "world/text.h"
#include "world/world.h"

namespace fleet {
namespace detail {

namespace {

LoadState* g_current_load = nullptr;

// A value as it is written with six decimals, without a "-0.000000" for a tiny negative.
double Clean(double x) { return std::fabs(x) < 5e-7 ? 0.0 : x; }
VECTOR3 Clean(const VECTOR3& v) { return _V(Clean(v.x), Clean(v.y), Clean(v.z)); }

}  // namespace

namespace {
bool Changed(const VECTOR3& a, const VECTOR3& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }
}  // namespace

void CarryOldStatus(const VESSELSTATUS& before, const VESSELSTATUS& after, LoadState* ls) {
    if (!ls) return;
    VESSELSTATUS2& vs = ls->vs;
    if (Changed(before.rpos, after.rpos)) vs.rpos = after.rpos;
    if (Changed(before.rvel, after.rvel)) vs.rvel = after.rvel;
    if (Changed(before.arot, after.arot)) vs.arot = after.arot;
    if (Changed(before.vrot, after.vrot)) vs.vrot = after.vrot;
    if (before.status != after.status) vs.status = after.status;
}

LoadState* CurrentLoad() { return g_current_load; }
void SetCurrentLoad(LoadState* ls) { g_current_load = ls; }

bool NextScenarioLine(ScenarioIn* in, char*& line) {
    if (!in || in->next >= in->lines.size()) return false;
    in->current_line = in->lines[in->next].first;
    in->buffer = in->lines[in->next].second;
    ++in->next;
    line = &in->buffer[0];
    return true;
}

std::string FormatStandardLines(Vessel* v) {
    std::string out;
    if (v->status == 1 && !Docked(v)) {
        // Where it stands on the ground; its attitude and motion follow from that. (A landed
        // assembly's members are written by their state: reloaded and docked again, the assembly
        // lands where it stood in its first frame.)
        out += "  STATUS Landed Earth\n";
        AppendF(out, "  POS %0.8f %0.8f\n", Clean(v->Dynamics().surf_lng * DEG), Clean(v->Dynamics().surf_lat * DEG));
        AppendF(out, "  HEADING %0.6f\n", Clean(v->Dynamics().surf_hdg * DEG));
    } else {
        out += "  STATUS Orbiting Earth\n";
        VECTOR3 p = Clean(v->pos), u = Clean(v->vel);
        AppendF(out, "  RPOS %0.6f %0.6f %0.6f\n", p.x, p.y, p.z);
        AppendF(out, "  RVEL %0.6f %0.6f %0.6f\n", u.x, u.y, u.z);
        VECTOR3 a = Clean(MatrixToEuler(v->R) * DEG);
        AppendF(out, "  AROT %0.6f %0.6f %0.6f\n", a.x, a.y, a.z);
        if (length(v->avel) > 0) {
            VECTOR3 w = Clean(v->avel * DEG);
            AppendF(out, "  VROT %0.6f %0.6f %0.6f\n", w.x, w.y, w.z);
        }
    }
    if (Attachment* up = v->ParentLink()) {
        Vessel* parent = up->peer->owner;
        int ci = -1, pi = -1;
        for (std::size_t i = 0; i < v->parent_points.size(); ++i)
            if (v->parent_points[i].get() == up) ci = static_cast<int>(i);
        for (std::size_t i = 0; i < parent->child_points.size(); ++i)
            if (parent->child_points[i].get() == up->peer) pi = static_cast<int>(i);
        AppendF(out, "  ATTACHED %d:%d,%s\n", ci, pi, parent->name.c_str());
    }
    std::string docked;
    for (std::size_t i = 0; i < v->docks.size(); ++i)
        if (const Dock* mate = v->docks[i]->mate)
            AppendF(docked, " %zu:%d,%s", i, DockIndex(mate), mate->owner->name.c_str());
    if (!docked.empty()) out += "  DOCKINFO" + docked + "\n";
    if (!v->tanks.empty()) {
        out += "  PRPLEVEL";
        for (std::size_t i = 0; i < v->tanks.size(); ++i) {
            const Tank& t = *v->tanks[i];
            double level = t.maxmass > 0 ? t.mass / t.maxmass : 0;
            AppendF(out, " %zu:%0.6f", i, level);
        }
        out += "\n";
    }
    std::string th;
    for (std::size_t i = 0; i < v->thrusters.size(); ++i)
        if (v->thrusters[i]->level > 0) AppendF(th, " %zu:%0.6f", i, v->thrusters[i]->level);
    if (!th.empty()) out += "  THLEVEL" + th + "\n";
    return out;
}

namespace {
// "i:level i:level ..." into a list of (index, level).
template <class Entry>
bool ParseLevels(const std::string& text, std::vector<Entry>& out) {
    std::istringstream in(text);
    std::string w;
    bool any = false;
    while (in >> w) {
        unsigned idx = 0;
        double level = 0;
        char tail = 0;
        if (std::sscanf(w.c_str(), "%u:%lf%c", &idx, &level, &tail) != 2 || !std::isfinite(level)) return false;
        out.push_back({idx, level});
        any = true;
    }
    return any;
}
}  // namespace

void ParseStandardLine(char* line, LoadState* ls) {
    std::string text = Trim(line ? line : "");
    if (text.empty()) return;
    std::string rest;
    std::string tag = FirstWord(text, &rest);
    std::string T = tag;
    for (char& c : T) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string& file = ls->in ? ls->in->file : ls->vessel->name;
    int lineno = ls->in ? ls->in->current_line : 0;
    auto bad = [&](const char* what) { Warn(file, lineno, std::string(what) + ": " + text); };
    double n[3];
    VESSELSTATUS2& vs = ls->vs;
    // Three numbers; any after them are ignored with a warning.
    auto vec3 = [&](VECTOR3& out, double scale) {
        if (!ParseDoubles(rest, n, 3)) {
            Warn(file, lineno, T + " needs three numbers: " + text);
            return;
        }
        out = _V(n[0], n[1], n[2]) * scale;
        if (CountWords(rest) > 3) Warn(file, lineno, T + ": values after the third ignored: " + text);
    };
    if (T == "STATUS") {
        std::string body;
        std::string word = Lower(FirstWord(rest, &body));
        if (word == "orbiting") vs.status = 0;
        else if (word == "landed") vs.status = 1;
        else bad("STATUS not understood");
        // Earth is the only body vessels move about here.
        if ((word == "orbiting" || word == "landed") && _stricmp(body.c_str(), "Earth") != 0)
            bad("STATUS: not about the Earth, taken as the Earth");
    } else if (T == "POS") {
        // Longitude and latitude of a landed vessel, degrees.
        if (ParseDoubles(rest, n, 2)) {
            vs.surf_lng = n[0] * RAD;
            vs.surf_lat = n[1] * RAD;
            if (CountWords(rest) > 2) Warn(file, lineno, T + ": values after the second ignored: " + text);
        } else {
            bad("POS needs longitude and latitude");
        }
    } else if (T == "HEADING") {
        if (ParseDoubles(rest, n, 1)) {
            vs.surf_hdg = n[0] * RAD;
            if (CountWords(rest) > 1) Warn(file, lineno, T + ": values after the first ignored: " + text);
        } else {
            bad("HEADING needs a number");
        }
    } else if (T == "RPOS") {
        vec3(vs.rpos, 1);
    } else if (T == "RVEL") {
        vec3(vs.rvel, 1);
    } else if (T == "AROT") {
        vec3(vs.arot, RAD);
    } else if (T == "VROT") {
        vec3(vs.vrot, RAD);
    } else if (T == "ATTACHED") {
        int c = 0, p = 0, used = 0;
        if (std::sscanf(rest.c_str(), "%d:%d,%n", &c, &p, &used) == 2 && used > 0 && c >= 0 && p >= 0 &&
            !Trim(rest.substr(static_cast<std::size_t>(used))).empty()) {
            ls->attached = true;
            ls->attached_line = lineno;
            ls->child_point = c;
            ls->parent_point = p;
            ls->parent_name = Trim(rest.substr(static_cast<std::size_t>(used)));
        } else {
            bad("ATTACHED needs child:parent,name");
        }
    } else if (T == "PRPLEVEL") {
        std::vector<VESSELSTATUS2::FUELSPEC> f;
        if (ParseLevels(rest, f)) {
            ls->fuel.insert(ls->fuel.end(), f.begin(), f.end());
            ls->fuel_lines.insert(ls->fuel_lines.end(), f.size(), lineno);
        } else {
            bad("PRPLEVEL not understood");
        }
    } else if (T == "THLEVEL") {
        std::vector<VESSELSTATUS2::THRUSTSPEC> t;
        if (ParseLevels(rest, t)) {
            ls->thrust.insert(ls->thrust.end(), t.begin(), t.end());
            ls->thrust_lines.insert(ls->thrust_lines.end(), t.size(), lineno);
        } else {
            bad("THLEVEL not understood");
        }
    } else if (T == "DOCKINFO") {
        // "i:j,name" entries; a name may hold blanks, so it runs to the next entry's "i:j,".
        std::vector<DockLink> links;
        std::size_t at = 0;
        bool good = true;
        // "i:j," at `from` (after blanks); the place after the comma.
        auto number_at = [&](std::size_t& k, int* out) {
            std::size_t start = k;
            long long n = 0;
            while (k < rest.size() && std::isdigit(static_cast<unsigned char>(rest[k])) && k - start < 9)
                n = n * 10 + (rest[k++] - '0');
            *out = static_cast<int>(n);
            return k > start && !(k < rest.size() && std::isdigit(static_cast<unsigned char>(rest[k])));
        };
        auto entry_at = [&](std::size_t from, int* mine, int* theirs, std::size_t* after) {
            std::size_t k = from;
            while (k < rest.size() && rest[k] == ' ') ++k;
            if (!number_at(k, mine) || k >= rest.size() || rest[k++] != ':') return false;
            if (!number_at(k, theirs) || k >= rest.size() || rest[k++] != ',') return false;
            *after = k;
            return true;
        };
        int mine = 0, theirs = 0;
        std::size_t after = 0;
        if (!entry_at(0, &mine, &theirs, &after)) good = false;
        while (good) {
            at = after;
            // The name ends where a blank is followed by the next entry, or at the end.
            std::size_t end = rest.size(), next = std::string::npos;
            int m2 = 0, t2 = 0;
            std::size_t a2 = 0;
            for (std::size_t k = at; k + 1 < rest.size(); ++k)
                if (rest[k] == ' ' && std::isdigit(static_cast<unsigned char>(rest[k + 1])) &&
                    entry_at(k, &m2, &t2, &a2)) {
                    end = k;
                    next = a2;
                    break;
                }
            std::string who = Trim(rest.substr(at, end - at));
            if (who.empty()) {
                good = false;
                break;
            }
            links.push_back({mine, theirs, who});
            if (next == std::string::npos) break;
            mine = m2;
            theirs = t2;
            after = next;
        }
        if (good) {
            for (DockLink& l : links) l.line = lineno;
            ls->docks.insert(ls->docks.end(), links.begin(), links.end());
        } else {
            bad("DOCKINFO needs port:port,name entries");
        }
    } else if (T == "NAVFREQ" || T == "XPDR" || T == "FLIGHTDATA" || T == "IDS") {
        // standard lines of the simulator that this host has no use for
    } else {
        bad("line not understood");
    }
}

// The tank and thruster levels a vessel's lines gave, checked against what the vessel has once
// its state is applied: a level for a tank or thruster it lacks, or outside 0..1, is warned about
// at its line.
void CheckLoadedLevels(const Vessel* v, const LoadState& ls) {
    const std::string& file = ls.in ? ls.in->file : v->name;
    auto check = [&](const char* tag, const char* what, std::size_t count, DWORD idx, double level, int line) {
        char text[160];
        if (idx >= count) {
            std::snprintf(text, sizeof text, "%s %u:%g: %s has no %s %u", tag, static_cast<unsigned>(idx), level,
                          v->name.c_str(), what, static_cast<unsigned>(idx));
            Warn(file, line, text);
        } else if (level < 0 || level > 1) {
            std::snprintf(text, sizeof text, "%s %u:%g: a level outside 0..1, taken as %g", tag,
                          static_cast<unsigned>(idx), level, std::max(0.0, std::min(1.0, level)));
            Warn(file, line, text);
        }
    };
    for (std::size_t i = 0; i < ls.fuel.size(); ++i)
        check("PRPLEVEL", "tank", v->tanks.size(), ls.fuel[i].idx, ls.fuel[i].level, ls.fuel_lines[i]);
    for (std::size_t i = 0; i < ls.thrust.size(); ++i)
        check("THLEVEL", "thruster", v->thrusters.size(), ls.thrust[i].idx, ls.thrust[i].level, ls.thrust_lines[i]);
}

namespace {

// The status record's dock list: each listed port docked to its mate's, the mate staying as it
// is; a record that cannot be docked is warned about and left.
void DockListed(Vessel* v, const VESSELSTATUS2::DOCKINFOSPEC* list, DWORD n) {
    for (DWORD i = 0; i < n; ++i) {
        const VESSELSTATUS2::DOCKINFOSPEC& e = list[i];
        Vessel* mate = AsVessel(e.rvessel);
        Dock* mine = e.idx < v->docks.size() ? v->docks[e.idx].get() : nullptr;
        Dock* theirs = mate && e.ridx < mate->docks.size() ? mate->docks[e.ridx].get() : nullptr;
        if (mine && theirs && mine->mate == theirs) continue;   // docked there already
        const char* why = nullptr;
        if (!mate || mate->marked_for_deletion) why = "names no vessel";
        else if (mate == v) why = "names the vessel itself";
        else if (!mine) why = "names a port the vessel does not have";
        else if (!theirs) why = "names a port its mate does not have";
        else if (mine->mate) why = "names a port in use";
        else if (theirs->mate) why = "names a port of its mate in use";
        else if (!DockPorts(mine, theirs, DockMotion::kTakeTarget))
            why = "cannot dock (either side attached, landed or going, or the two one assembly already)";
        if (!why) continue;
        char text[200];
        std::snprintf(text, sizeof text, "status dock record %u (port %u to port %u of %s) %s; not docked",
                      static_cast<unsigned>(i), static_cast<unsigned>(e.idx), static_cast<unsigned>(e.ridx),
                      mate ? mate->name.c_str() : "no vessel", why);
        Warn(v->name, 0, text);
    }
}

// One of the status record's lists, as the simulator hands them out: with no list given, one is
// made for the caller (who frees it with delete[]) holding every entry; with one given, it is
// filled up to its length, and the count becomes the number of entries written.
template <class Entry, class Fill>
void FillList(DWORD* n, Entry** list, std::size_t count, Fill fill) {
    if (!*list) {
        *n = static_cast<DWORD>(count);
        *list = count ? new Entry[count] : nullptr;
    } else {
        *n = std::min(*n, static_cast<DWORD>(count));
    }
    for (DWORD i = 0; i < *n; ++i) fill(i, (*list)[i]);
}

}  // namespace

void ApplyState(Vessel* v, const VESSELSTATUS2* vs) {
    if (!vs) return;
    VECTOR3 ref{};
    if (vs->rbody) GlobalPos(vs->rbody, &ref);
    if (Finite(vs->rpos)) v->pos = ref + vs->rpos;
    if (Finite(vs->rvel)) v->vel = vs->rvel;
    if (Finite(vs->vrot)) v->avel = vs->vrot;
    if (Finite(vs->arot)) v->R = EulerToMatrix(vs->arot);
    // With ports to dock, a vessel to be landed docks first and then lands as it stands; a docked
    // vessel's status is its assembly's (landed where it stands, or free).
    const bool wants_landed = vs->status == 1;
    const bool dock_list = (vs->flag & VS_DOCKINFOLIST) && vs->dockinfo && vs->ndockinfo > 0;
    auto land = [&] {
        if (Docked(v)) {
            if (v->dock_root->status != 1) LandAssembly(v->dock_root, W().mjd);
            return;
        }
        // On the ground: at the surface coordinates, or, given a position alone (as files of
        // this host had it before), on the ground below it.
        const bool surface = vs->surf_lng != 0 || vs->surf_lat != 0 || vs->surf_hdg != 0 || !Finite(vs->rpos) ||
                             length(vs->rpos) == 0;
        if (surface && Finite(vs->surf_lng) && Finite(vs->surf_lat) && Finite(vs->surf_hdg)) {
            LandAt(v, vs->surf_lng, vs->surf_lat, vs->surf_hdg, W().mjd);
        } else {
            Land(v, W().mjd);
        }
    };
    if (Docked(v)) {
        if (wants_landed) land();
        else if (v->dock_root->status == 1) FreeAssembly(v->dock_root);
    } else if (wants_landed && !dock_list) {
        land();
    } else {
        v->status = 0;
        v->ground_contact = false;
    }
    Restate(v);   // a landed vessel is flown from its record
    if (vs->flag & VS_FUELRESET)
        for (auto& t : v->tanks) t->mass = 0;
    if ((vs->flag & VS_FUELLIST) && vs->fuel)
        for (DWORD i = 0; i < vs->nfuel; ++i) {
            DWORD idx = vs->fuel[i].idx;
            double level = vs->fuel[i].level;
            if (idx < v->tanks.size() && Finite(level))
                v->tanks[idx]->mass = std::max(0.0, std::min(1.0, level)) * v->tanks[idx]->maxmass;
        }
    if (vs->flag & VS_THRUSTRESET)
        for (auto& t : v->thrusters) t->level = 0;
    if ((vs->flag & VS_THRUSTLIST) && vs->thruster)
        for (DWORD i = 0; i < vs->nthruster; ++i) {
            DWORD idx = vs->thruster[i].idx;
            double level = vs->thruster[i].level;
            if (idx < v->thrusters.size() && Finite(level)) v->thrusters[idx]->level = std::max(0.0, std::min(1.0, level));
        }
    if (dock_list) {
        DockListed(v, vs->dockinfo, vs->ndockinfo);
        if (wants_landed) land();
    }
    PlaceChildren(v);
}

void FillStatus2(const Vessel* v, VESSELSTATUS2* vs) {
    vs->rbody = Earth()->handle;
    vs->base = nullptr;
    vs->port = 0;
    vs->status = v->status;
    vs->rpos = v->pos;
    vs->rvel = v->vel;
    vs->vrot = v->avel;
    vs->arot = MatrixToEuler(v->R);
    vs->surf_lng = v->status == 1 ? v->Dynamics().surf_lng : 0;
    vs->surf_lat = v->status == 1 ? v->Dynamics().surf_lat : 0;
    vs->surf_hdg = v->status == 1 ? v->Dynamics().surf_hdg : 0;
    if (vs->flag & VS_FUELLIST)
        FillList(&vs->nfuel, &vs->fuel, v->tanks.size(), [&](DWORD i, VESSELSTATUS2::FUELSPEC& f) {
            const Tank& t = *v->tanks[i];
            f.idx = i;
            f.level = t.maxmass > 0 ? t.mass / t.maxmass : 0;
        });
    if (vs->flag & VS_THRUSTLIST)
        FillList(&vs->nthruster, &vs->thruster, v->thrusters.size(), [&](DWORD i, VESSELSTATUS2::THRUSTSPEC& t) {
            t.idx = i;
            t.level = v->thrusters[i]->level;
        });
    if (vs->flag & VS_DOCKINFOLIST) {
        std::vector<VESSELSTATUS2::DOCKINFOSPEC> docked;
        for (std::size_t i = 0; i < v->docks.size(); ++i)
            if (const Dock* mate = v->docks[i]->mate)
                docked.push_back({static_cast<DWORD>(i), static_cast<DWORD>(DockIndex(mate)), mate->owner->handle});
        FillList(&vs->ndockinfo, &vs->dockinfo, docked.size(),
                 [&](DWORD i, VESSELSTATUS2::DOCKINFOSPEC& d) { d = docked[i]; });
    }
}

}  // namespace detail
}  // namespace fleet
