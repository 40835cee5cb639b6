// Particle streams: exhaust streams on a thruster, and free streams with a level of the module's
// own. The host draws none of them; it records each with its level (fleet::stream_level).
#include "api/self.h"

#include <algorithm>

namespace {

// Makes, fills and removes the particle stream records a vessel owns. The adding methods check the
// thruster handle or the vectors first, build a record and pass it to AddStream, which copies the
// spec if one is given, moves the record into the vessel's list and registers it for a handle. The
// raw pointer is taken before that move, because the unique_ptr is empty afterwards. Deletion runs
// the other way: the record is unregistered while it still exists, then erased, which frees it.
PSTREAM_HANDLE AddStream(Vessel* v, std::unique_ptr<ParticleStream> s, const PARTICLESTREAMSPEC* pss) {
    s->owner = v;
    if (pss) {
        s->params = *pss;
        s->has_params = true;
    }
    ParticleStream* raw = s.get();
    v->streams.push_back(std::move(s));
    return Register(raw, Kind::kStream);
}

}  // namespace

PSTREAM_HANDLE VESSEL::AddExhaustStream(THRUSTER_HANDLE th, PARTICLESTREAMSPEC* pss) const {
    SELF_OR(nullptr);
    if (!Own<Thruster>(v, th, Kind::kThruster)) return nullptr;
    auto s = std::make_unique<ParticleStream>();
    s->thruster = th;
    return AddStream(v, std::move(s), pss);
}

PSTREAM_HANDLE VESSEL::AddExhaustStream(THRUSTER_HANDLE th, const VECTOR3& pos, PARTICLESTREAMSPEC* pss) const {
    SELF_OR(nullptr);
    if (!Own<Thruster>(v, th, Kind::kThruster) || !Finite(pos)) return nullptr;
    auto s = std::make_unique<ParticleStream>();
    s->thruster = th;
    s->has_pos = true;
    s->pos = pos;
    return AddStream(v, std::move(s), pss);
}

PSTREAM_HANDLE VESSEL::AddParticleStream(PARTICLESTREAMSPEC* pss, const VECTOR3& pos, const VECTOR3& dir,
                                         double* lvl) const {
    SELF_OR(nullptr);
    if (!Finite(pos) || !Finite(dir)) return nullptr;
    auto s = std::make_unique<ParticleStream>();
    s->has_pos = true;
    s->pos = pos;
    s->dir = dir;
    // The pointer itself is kept, not the number behind it, so a level the module changes later
    // can be read through it.
    s->level = lvl;
    return AddStream(v, std::move(s), pss);
}

bool VESSEL::DelExhaustStream(PSTREAM_HANDLE ch) const {
    SELF_OR(false);
    ParticleStream* s = Own<ParticleStream>(v, ch, Kind::kStream);
    if (!s) return false;
    Unregister(s);
    v->streams.erase(std::find_if(v->streams.begin(), v->streams.end(), [s](const auto& p) { return p.get() == s; }));
    return true;
}
