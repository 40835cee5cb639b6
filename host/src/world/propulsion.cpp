// Propulsion: propellant tanks and the thrusters' burn over a frame.
#include "world/motion.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "world/world.h"

namespace fleet {
namespace detail {

Tank* AddTank(Vessel* v, double maxmass, double mass, double efficiency) {
    if (!Finite(maxmass) || !Finite(mass) || !Finite(efficiency)) return nullptr;
    auto t = std::make_unique<Tank>();
    t->owner = v;
    t->maxmass = std::max(0.0, maxmass);
    t->mass = mass < 0 ? t->maxmass : std::min(mass, t->maxmass);
    t->efficiency = efficiency;
    Tank* raw = t.get();
    v->tanks.push_back(std::move(t));
    Register(raw, Kind::kTank);
    return raw;
}

// The mass flow of a thruster at its level (kg/s). A thruster made without isp takes its
// vessel's default (SetISP); with neither it burns nothing.
double FlowOf(const Thruster& th) {
    const double isp = th.isp0 > 0 ? th.isp0 : th.owner->default_isp;
    if (!(isp > 0) || !th.tank) return 0;
    double eff = th.tank->efficiency > 0 ? th.tank->efficiency : 1;
    return th.maxth0 * th.level / (eff * isp);
}

void EndSingleStepLevels(Vessel* v) {
    for (auto& t : v->thrusters) {
        Thruster& th = *t;
        if (th.held_level < 0) continue;
        th.level = th.tank && th.tank->mass > 0 ? th.held_level : 0;
        th.held_level = -1;
    }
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
        out.force_dt += force * span;
        out.torque_dt += torque * span;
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

}  // namespace detail
}  // namespace fleet
