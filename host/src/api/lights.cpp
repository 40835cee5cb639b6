// Lights: the emitter classes, a vessel's light emitters and its beacons.
#include "api/self.h"

#include <algorithm>
#include <memory>

// A plain emitter is active, has white diffuse and specular colours and no ambient, and points
// along +z. The derived constructors run after this one and overwrite what they need to; intensity
// and active keep these defaults.
LightEmitter::LightEmitter()
    : ltype(LT_NONE), visibility(VIS_EXTERNAL), col_diff{1, 1, 1, 0}, col_spec{1, 1, 1, 0}, col_amb{0, 0, 0, 0},
      pos{}, dir(_V(0, 0, 1)), intensity(1), active(true) {}
LightEmitter::~LightEmitter() = default;

PointLight::PointLight(const VECTOR3& p, double r, double att0, double att1, double att2, COLOUR4 diffuse,
                       COLOUR4 specular, COLOUR4 ambient)
    : range(r), att{att0, att1, att2} {
    // The type and colours belong to the base class, so they cannot stand in this constructor's
    // initialiser list and are assigned here instead.
    ltype = LT_POINT;
    pos = p;
    col_diff = diffuse;
    col_spec = specular;
    col_amb = ambient;
}

SpotLight::SpotLight(const VECTOR3& p, const VECTOR3& d, double r, double att0, double att1, double att2,
                     double u, double pe, COLOUR4 diffuse, COLOUR4 specular, COLOUR4 ambient)
    : PointLight(p, r, att0, att1, att2, diffuse, specular, ambient), umbra(u), penumbra(pe) {
    // The PointLight constructor has already run and set LT_POINT, so the type must be replaced
    // here or the spot would pass for a point light.
    ltype = LT_SPOT;
    dir = d;
}

// ----- lights --------------------------------------------------------------------------------

void VESSEL::AddBeacon(BEACONLIGHTSPEC* bs) const {
    SELF;
    // The vessel keeps the caller's pointer, not a copy, so the spec must stay alive while it is
    // listed. Null and a pointer already listed are ignored, which is why DelBeacon need remove
    // only one entry.
    if (bs && std::find(v->beacons.begin(), v->beacons.end(), bs) == v->beacons.end()) v->beacons.push_back(bs);
}
bool VESSEL::DelBeacon(BEACONLIGHTSPEC* bs) const {
    SELF_OR(false);
    auto it = std::find(v->beacons.begin(), v->beacons.end(), bs);
    if (it == v->beacons.end()) return false;
    // Only the pointer leaves the list; the spec itself remains the caller's.
    v->beacons.erase(it);
    return true;
}
void VESSEL::ClearBeacons() const {
    SELF;
    v->beacons.clear();
}
LightEmitter* VESSEL::AddPointLight(const VECTOR3& pos, double range, double att0, double att1, double att2,
                                    COLOUR4 diffuse, COLOUR4 specular, COLOUR4 ambient) const {
    SELF_OR(nullptr);
    // A position, range or attenuation that is not finite refuses the whole light, and the caller
    // gets null.
    if (!Finite(pos) || !Finite(range) || !Finite(att0) || !Finite(att1) || !Finite(att2)) return nullptr;
    v->lights.push_back(std::make_unique<PointLight>(pos, range, att0, att1, att2, diffuse, specular, ambient));
    // The vessel owns the emitter and the caller must not delete it. Each one is allocated on its
    // own, so the pointer stays good when more lights are added.
    return v->lights.back().get();
}
LightEmitter* VESSEL::AddSpotLight(const VECTOR3& pos, const VECTOR3& dir, double range, double att0, double att1,
                                   double att2, double umbra, double penumbra, COLOUR4 diffuse, COLOUR4 specular,
                                   COLOUR4 ambient) const {
    SELF_OR(nullptr);
    // The same check as for a point light, with the direction and the two cone angles added.
    if (!Finite(pos) || !Finite(dir) || !Finite(range) || !Finite(att0) || !Finite(att1) || !Finite(att2) ||
        !Finite(umbra) || !Finite(penumbra))
        return nullptr;
    v->lights.push_back(
        std::make_unique<SpotLight>(pos, dir, range, att0, att1, att2, umbra, penumbra, diffuse, specular, ambient));
    return v->lights.back().get();
}
DWORD VESSEL::LightEmitterCount() const {
    SELF_OR(0);
    return static_cast<DWORD>(v->lights.size());
}
// Indices follow the order in which the lights were added. DWORD is unsigned, so the upper bound
// is the only one to test.
LightEmitter* VESSEL::GetLightEmitter(DWORD i) const {
    SELF_OR(nullptr);
    return i < v->lights.size() ? v->lights[i].get() : nullptr;
}

void VESSEL::ClearLightEmitters() const {
    SELF;
    // This destroys the emitters, so pointers from AddPointLight, AddSpotLight or GetLightEmitter
    // must not be used afterwards.
    v->lights.clear();
}
