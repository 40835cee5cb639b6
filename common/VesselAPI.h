// Host interface: the vessel classes, animation transforms, light emitters and the sketchpad.
#ifndef VESSEL_API_H
#define VESSEL_API_H

#include "OrbiterAPI.h"

// ---------------------------------------------------------------------------------------------
// Animation transforms. The host keeps a pointer to each transform it is given and never writes
// into it, so a module may share one static transform among all its vessels.
// ---------------------------------------------------------------------------------------------
#define LOCALVERTEXLIST ((UINT)(-1))
#define MAKEGROUPARRAY(x) ((UINT*)(x))

class OAPIFUNC MGROUP_TRANSFORM {
public:
    enum TYPE { NULLTRANSFORM, ROTATE, TRANSLATE, SCALE };
    MGROUP_TRANSFORM() : mesh(0), grp(0), ngrp(0) {}
    MGROUP_TRANSFORM(UINT _mesh, UINT* _grp, UINT _ngrp) : mesh(_mesh), grp(_grp), ngrp(_ngrp) {}
    virtual ~MGROUP_TRANSFORM();
    virtual TYPE Type() const { return NULLTRANSFORM; }

    UINT mesh;   // mesh index, or LOCALVERTEXLIST when grp points at VECTOR3s
    UINT* grp;   // group indices (or the vertex list); null means the whole mesh
    UINT ngrp;   // number of groups (or vectors); 0 with a list moves no group of its own
};

class OAPIFUNC MGROUP_ROTATE : public MGROUP_TRANSFORM {
public:
    MGROUP_ROTATE(UINT _mesh, UINT* _grp, UINT _ngrp, const VECTOR3& _ref, const VECTOR3& _axis, float _angle)
        : MGROUP_TRANSFORM(_mesh, _grp, _ngrp), ref(_ref), axis(_axis), angle(_angle) {}
    TYPE Type() const override { return ROTATE; }
    VECTOR3 ref;
    VECTOR3 axis;
    float angle;   // radians
};

class OAPIFUNC MGROUP_TRANSLATE : public MGROUP_TRANSFORM {
public:
    MGROUP_TRANSLATE(UINT _mesh, UINT* _grp, UINT _ngrp, const VECTOR3& _shift)
        : MGROUP_TRANSFORM(_mesh, _grp, _ngrp), shift(_shift) {}
    TYPE Type() const override { return TRANSLATE; }
    VECTOR3 shift;
};

class OAPIFUNC MGROUP_SCALE : public MGROUP_TRANSFORM {
public:
    MGROUP_SCALE(UINT _mesh, UINT* _grp, UINT _ngrp, const VECTOR3& _ref, const VECTOR3& _scale)
        : MGROUP_TRANSFORM(_mesh, _grp, _ngrp), ref(_ref), scale(_scale) {}
    TYPE Type() const override { return SCALE; }
    VECTOR3 ref;
    VECTOR3 scale;
};

// ---------------------------------------------------------------------------------------------
// Light emitters. The host owns every emitter it hands out.
// ---------------------------------------------------------------------------------------------
class OAPIFUNC LightEmitter {
public:
    enum TYPE { LT_NONE, LT_POINT, LT_SPOT };
    enum VISIBILITY { VIS_EXTERNAL = 1, VIS_COCKPIT = 2, VIS_ALWAYS = 3 };

    LightEmitter();
    virtual ~LightEmitter();
    TYPE GetType() const { return ltype; }
    void Activate(bool act) { active = act; }
    bool IsActive() const { return active; }
    void SetPosition(const VECTOR3& p) { pos = p; }
    VECTOR3 GetPosition() const { return pos; }
    void SetDirection(const VECTOR3& d) { dir = d; }
    VECTOR3 GetDirection() const { return dir; }
    void SetIntensity(double in) { intensity = in; }
    double GetIntensity() const { return intensity; }
    void SetVisibility(VISIBILITY vis) { visibility = vis; }
    VISIBILITY GetVisibility() const { return visibility; }
    const COLOUR4& GetDiffuseColour() const { return col_diff; }
    const COLOUR4& GetSpecularColour() const { return col_spec; }
    const COLOUR4& GetAmbientColour() const { return col_amb; }

protected:
    TYPE ltype;
    VISIBILITY visibility;
    COLOUR4 col_diff, col_spec, col_amb;
    VECTOR3 pos, dir;
    double intensity;
    bool active;
};

class OAPIFUNC PointLight : public LightEmitter {
public:
    PointLight(const VECTOR3& p, double range, double att0, double att1, double att2, COLOUR4 diffuse,
               COLOUR4 specular, COLOUR4 ambient);
    void SetRange(double r) { range = r; }
    double GetRange() const { return range; }
    void SetAttenuation(double att0, double att1, double att2) {
        att[0] = att0;
        att[1] = att1;
        att[2] = att2;
    }
    const double* GetAttenuation() const { return att; }

protected:
    double range;
    double att[3];
};

class OAPIFUNC SpotLight : public PointLight {
public:
    SpotLight(const VECTOR3& p, const VECTOR3& d, double range, double att0, double att1, double att2,
              double umbra, double penumbra, COLOUR4 diffuse, COLOUR4 specular, COLOUR4 ambient);
    void SetAperture(double u, double p) {
        umbra = u;
        penumbra = p;
    }
    double GetUmbra() const { return umbra; }
    double GetPenumbra() const { return penumbra; }

protected:
    double umbra, penumbra;
};

// ---------------------------------------------------------------------------------------------
// Drawing surface for the HUD, with its fonts, pens and brushes (made by oapiCreateFont,
// oapiCreatePen and oapiCreateBrush). The headless host records everything drawn on the HUD
// (fleet::last_hud_items) and draws it in its HUD pictures; the base class's own members draw
// nothing.
// ---------------------------------------------------------------------------------------------
namespace oapi {

class OAPIFUNC Font {
public:
    enum Style { NORMAL = 0, BOLD = 1, ITALIC = 2, UNDERLINE = 4 };

protected:
    Font(int, bool, const char*, Style = NORMAL, int = 0) {}
    virtual ~Font() {}
};

class OAPIFUNC Pen {
protected:
    Pen(int, int, DWORD) {}   // style 0 invisible, 1 solid, 2 dashed; width; colour
    virtual ~Pen() {}
};

class OAPIFUNC Brush {
protected:
    explicit Brush(DWORD) {}
    virtual ~Brush() {}
};

class OAPIFUNC Sketchpad {
public:
    enum TAlign_horizontal { LEFT, CENTER, RIGHT };
    enum TAlign_vertical { TOP, BASELINE, BOTTOM };
    enum BkgMode { BK_TRANSPARENT, BK_OPAQUE };

    explicit Sketchpad(SURFHANDLE s);
    virtual ~Sketchpad();
    virtual Font* SetFont(Font* font) const;
    virtual Pen* SetPen(Pen* pen) const;
    virtual Brush* SetBrush(Brush* brush) const;
    virtual void SetTextAlign(TAlign_horizontal tah = LEFT, TAlign_vertical tav = TOP);
    virtual DWORD SetTextColor(DWORD col);
    virtual DWORD SetBackgroundColor(DWORD col);
    virtual void SetBackgroundMode(BkgMode mode);
    virtual DWORD GetCharSize();   // height in the low word, mean character width in the high word
    virtual DWORD GetTextWidth(const char* str, int len = 0);
    virtual void SetOrigin(int x, int y);
    virtual void GetOrigin(int* x, int* y) const;
    virtual bool Text(int x, int y, const char* str, int len);
    virtual bool TextBox(int x1, int y1, int x2, int y2, const char* str, int len);
    virtual void Pixel(int x, int y, DWORD col);
    virtual void MoveTo(int x, int y);
    virtual void LineTo(int x, int y);
    virtual void Line(int x0, int y0, int x1, int y1);
    virtual void Rectangle(int x0, int y0, int x1, int y1);
    virtual void Ellipse(int x0, int y0, int x1, int y1);
    virtual void Polygon(const IVECTOR2* pt, int npt);
    virtual void Polyline(const IVECTOR2* pt, int npt);
    virtual void PolyPolygon(const IVECTOR2* pt, const int* npt, const int nline);
    virtual void PolyPolyline(const IVECTOR2* pt, const int* npt, const int nline);
    virtual HDC GetDC();
    SURFHANDLE GetSurface() const { return surf; }

protected:
    SURFHANDLE surf;
};
}  // namespace oapi

// ---------------------------------------------------------------------------------------------
// Vessel classes
// ---------------------------------------------------------------------------------------------
class OAPIFUNC VESSEL {
public:
    VESSEL(OBJHANDLE hVessel, int fmodel = 1);
    virtual ~VESSEL();

    OBJHANDLE GetHandle() const;
    const char* GetName() const;
    const char* GetClassName() const;
    int GetFlightModel() const { return flightmodel; }
    int Version() const { return version; }

    // Shape and physical parameters
    void SetSize(double size) const;
    double GetSize() const;
    void SetEmptyMass(double emass) const;
    double GetEmptyMass() const;
    double GetMass() const;
    void SetPMI(const VECTOR3& pmi) const;
    void GetPMI(VECTOR3& pmi) const;
    void SetCrossSections(const VECTOR3& cs) const;
    void GetCrossSections(VECTOR3& cs) const;
    void SetCW(double cw_z_pos, double cw_z_neg, double cw_x, double cw_y) const;
    void SetRotDrag(const VECTOR3& rd) const;
    void SetTouchdownPoints(const VECTOR3& pt1, const VECTOR3& pt2, const VECTOR3& pt3) const;
    void SetCameraOffset(const VECTOR3& co) const;
    void GetCameraOffset(VECTOR3& co) const;
    void SetCameraDefaultDirection(const VECTOR3& cd) const;
    void SetCameraDefaultDirection(const VECTOR3& cd, double tilt) const;
    void SetVisibilityLimit(double vislimit, double spotlimit = -1) const;
    void SetEnableFocus(bool enable) const;
    bool GetEnableFocus() const;

    // Meshes
    UINT AddMesh(const char* meshname, const VECTOR3* ofs = 0) const;
    UINT AddMesh(MESHHANDLE hMesh, const VECTOR3* ofs = 0) const;
    bool DelMesh(UINT idx, bool retain_anim = false) const;
    void SetMeshVisibilityMode(UINT meshidx, WORD mode) const;
    UINT GetMeshCount() const;

    // Animations
    UINT CreateAnimation(double initial_state) const;
    bool DelAnimation(UINT anim) const;
    ANIMATIONCOMPONENT_HANDLE AddAnimationComponent(UINT anim, double state0, double state1,
                                                    MGROUP_TRANSFORM* trans,
                                                    ANIMATIONCOMPONENT_HANDLE parent = 0) const;
    bool DelAnimationComponent(UINT anim, ANIMATIONCOMPONENT_HANDLE hAC) const;
    bool SetAnimation(UINT anim, double state) const;
    double GetAnimation(UINT anim) const;

    // Propellant
    PROPELLANT_HANDLE CreatePropellantResource(double maxmass, double mass = -1.0, double efficiency = 1.0) const;
    void DelPropellantResource(PROPELLANT_HANDLE& ph) const;
    void ClearPropellantResources() const;
    PROPELLANT_HANDLE GetPropellantHandleByIndex(DWORD idx) const;
    DWORD GetPropellantCount() const;
    double GetPropellantMass(PROPELLANT_HANDLE ph) const;
    void SetPropellantMass(PROPELLANT_HANDLE ph, double mass) const;
    double GetPropellantMaxMass(PROPELLANT_HANDLE ph) const;
    void SetPropellantMaxMass(PROPELLANT_HANDLE ph, double maxmass) const;
    double GetTotalPropellantMass() const;

    // Thrusters
    THRUSTER_HANDLE CreateThruster(const VECTOR3& pos, const VECTOR3& dir, double maxth0,
                                   PROPELLANT_HANDLE hp = 0, double isp0 = 0.0, double isp_ref = 0.0,
                                   double p_ref = 101.4e3) const;
    bool DelThruster(THRUSTER_HANDLE& th) const;
    DWORD GetThrusterCount() const;
    THRUSTER_HANDLE GetThrusterHandleByIndex(DWORD idx) const;
    PROPELLANT_HANDLE GetThrusterResource(THRUSTER_HANDLE th) const;
    void SetThrusterResource(THRUSTER_HANDLE th, PROPELLANT_HANDLE ph) const;
    double GetThrusterMax0(THRUSTER_HANDLE th) const;
    void SetThrusterLevel(THRUSTER_HANDLE th, double level) const;
    double GetThrusterLevel(THRUSTER_HANDLE th) const;
    void IncThrusterLevel(THRUSTER_HANDLE th, double dlevel) const;
    THGROUP_HANDLE CreateThrusterGroup(THRUSTER_HANDLE* th, int nthruster, THGROUP_TYPE thgt) const;
    bool DelThrusterGroup(THGROUP_TYPE thgt, bool delth = false) const;
    THGROUP_HANDLE GetThrusterGroupHandle(THGROUP_TYPE thgt) const;
    DWORD GetGroupThrusterCount(THGROUP_TYPE thgt) const;
    void SetThrusterGroupLevel(THGROUP_TYPE thgt, double level) const;
    double GetThrusterGroupLevel(THGROUP_TYPE thgt) const;
    UINT AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, SURFHANDLE tex = 0) const;
    UINT AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, double lofs, SURFHANDLE tex = 0) const;
    UINT AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, const VECTOR3& pos, const VECTOR3& dir,
                    SURFHANDLE tex = 0) const;
    UINT AddExhaust(EXHAUSTSPEC* es) const;

    // Attachments
    ATTACHMENTHANDLE CreateAttachment(bool toparent, const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot,
                                      const char* id, bool loose = false) const;
    bool DelAttachment(ATTACHMENTHANDLE attachment) const;
    void SetAttachmentParams(ATTACHMENTHANDLE attachment, const VECTOR3& pos, const VECTOR3& dir,
                             const VECTOR3& rot) const;
    void GetAttachmentParams(ATTACHMENTHANDLE attachment, VECTOR3& pos, VECTOR3& dir, VECTOR3& rot) const;
    const char* GetAttachmentId(ATTACHMENTHANDLE attachment) const;
    OBJHANDLE GetAttachmentStatus(ATTACHMENTHANDLE attachment) const;
    DWORD AttachmentCount(bool toparent) const;
    DWORD GetAttachmentIndex(ATTACHMENTHANDLE attachment) const;
    ATTACHMENTHANDLE GetAttachmentHandle(bool toparent, DWORD i) const;
    bool AttachChild(OBJHANDLE child, ATTACHMENTHANDLE attachment, ATTACHMENTHANDLE child_attachment) const;
    bool DetachChild(ATTACHMENTHANDLE attachment, double vel = 0.0) const;

    // Docking ports
    DOCKHANDLE CreateDock(const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot) const;
    UINT DockCount() const;
    DOCKHANDLE GetDockHandle(UINT n) const;
    void GetDockParams(DOCKHANDLE dock, VECTOR3& pos, VECTOR3& dir, VECTOR3& rot) const;
    OBJHANDLE GetDockStatus(DOCKHANDLE dock) const;
    void SetDockParams(const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot) const;
    void SetDockParams(DOCKHANDLE dock, const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot) const;
    bool DelDock(DOCKHANDLE hDock) const;
    void ClearDockDefinitions() const;
    UINT DockingStatus(UINT port) const;
    int Dock(OBJHANDLE target, UINT n, UINT port, UINT mode) const;
    bool Undock(UINT n, const OBJHANDLE exclude = 0) const;

    // Navigation modes, RCS mode, aerodynamic control mode
    bool ActivateNavmode(int mode);
    bool DeactivateNavmode(int mode);
    bool ToggleNavmode(int mode);
    bool GetNavmodeState(int mode);
    bool SetAttitudeMode(int mode) const;
    int GetAttitudeMode() const;
    int ToggleAttitudeMode() const;
    void SetADCtrlMode(DWORD mode) const;
    DWORD GetADCtrlMode() const;

    // Lights
    void AddBeacon(BEACONLIGHTSPEC* bs) const;
    bool DelBeacon(BEACONLIGHTSPEC* bs) const;
    void ClearBeacons() const;
    LightEmitter* AddPointLight(const VECTOR3& pos, double range, double att0, double att1, double att2,
                                COLOUR4 diffuse, COLOUR4 specular, COLOUR4 ambient) const;
    LightEmitter* AddSpotLight(const VECTOR3& pos, const VECTOR3& dir, double range, double att0, double att1,
                               double att2, double umbra, double penumbra, COLOUR4 diffuse, COLOUR4 specular,
                               COLOUR4 ambient) const;
    DWORD LightEmitterCount() const;
    LightEmitter* GetLightEmitter(DWORD i) const;

    // State and frames
    void GetGlobalPos(VECTOR3& pos) const;
    void GetGlobalVel(VECTOR3& vel) const;
    void GetRelativePos(OBJHANDLE hRef, VECTOR3& pos) const;
    void GetRelativeVel(OBJHANDLE hRef, VECTOR3& vel) const;
    void GetRotationMatrix(MATRIX3& R) const;
    void SetRotationMatrix(const MATRIX3& R) const;
    void GetAngularVel(VECTOR3& avel) const;
    void SetAngularVel(const VECTOR3& avel) const;
    void Global2Local(const VECTOR3& glob, VECTOR3& loc) const;
    void Local2Global(const VECTOR3& loc, VECTOR3& glob) const;
    void GlobalRot(const VECTOR3& rloc, VECTOR3& rglob) const;
    void Local2Rel(const VECTOR3& loc, VECTOR3& rel) const;
    OBJHANDLE GetSurfaceRef() const;
    OBJHANDLE GetGravityRef() const;
    void GetStatus(VESSELSTATUS& status) const;
    void GetStatusEx(void* status) const;
    void DefSetState(const VESSELSTATUS* status) const;
    void DefSetStateEx(const void* status) const;

    // Scenario
    void ParseScenarioLine(char* line, VESSELSTATUS* status) const;
    void ParseScenarioLineEx(char* line, void* status) const;

    // ----- Meshes, definitions, particle streams, animation and keys of ordinary add-ons -----
    MESHHANDLE GetMeshTemplate(UINT idx) const;
    UINT InsertMesh(const char* meshname, UINT idx, const VECTOR3* ofs = 0) const;
    UINT InsertMesh(MESHHANDLE hMesh, UINT idx, const VECTOR3* ofs = 0) const;
    bool ShiftMesh(UINT idx, const VECTOR3& ofs) const;
    void ShiftMeshes(const VECTOR3& ofs) const;
    void SetMeshVisibleInternal(UINT idx, bool visible) const;
    void ClearMeshes(bool retain_anim = false) const;
    void ClearThrusterDefinitions() const;
    void ClearAttachments() const;
    void ClearLightEmitters() const;
    void ClearExhaustRefs() const;
    PSTREAM_HANDLE AddExhaustStream(THRUSTER_HANDLE th, PARTICLESTREAMSPEC* pss = 0) const;
    PSTREAM_HANDLE AddExhaustStream(THRUSTER_HANDLE th, const VECTOR3& pos, PARTICLESTREAMSPEC* pss = 0) const;
    PSTREAM_HANDLE AddParticleStream(PARTICLESTREAMSPEC* pss, const VECTOR3& pos, const VECTOR3& dir,
                                     double* lvl) const;
    bool DelExhaustStream(PSTREAM_HANDLE ch) const;
    void RegisterAnimation() const;
    void UnregisterAnimation() const;
    int SendBufferedKey(DWORD key, bool down = true, char* kstate = 0);

    // Ground: altitude, surface place and speed, attitude against the horizon, touchdown points
    double GetAltitude(AltitudeMode mode = ALTMODE_MEANRAD, int* reslvl = 0) const;
    OBJHANDLE GetEquPos(double& longitude, double& latitude, double& radius) const;
    double GetGroundspeed() const;
    double GetAirspeed() const;
    bool GetHorizonAirspeedVector(VECTOR3& v) const;
    bool GetShipAirspeedVector(VECTOR3& v) const;
    double GetPitch() const;
    double GetBank() const;
    double GetYaw() const;
    DWORD GetFlightStatus() const;
    bool GroundContact() const;
    void SetTouchdownPoints(const TOUCHDOWNVTX* tdvtx, DWORD ntdvtx) const;
    DWORD GetTouchdownPointCount() const;
    bool GetTouchdownPoint(TOUCHDOWNVTX& tdvtx, DWORD idx) const;
    void GetTouchdownPoints(VECTOR3& pt1, VECTOR3& pt2, VECTOR3& pt3) const;
    void SetSurfaceFrictionCoeff(double mu_lng, double mu_lat) const;
    void SetCOG_elev(double h) const;
    double GetCOG_elev() const;

    // Forces and engines
    void AddForce(const VECTOR3& F, const VECTOR3& r) const;
    bool GetThrustVector(VECTOR3& T) const;
    bool GetWeightVector(VECTOR3& G) const;
    bool GetForceVector(VECTOR3& F) const;
    void GetTorqueVector(VECTOR3& M) const;
    void ShiftCG(const VECTOR3& shift);
    void SetEngineLevel(ENGINETYPE eng, double level) const;
    double GetEngineLevel(ENGINETYPE eng) const;
    void IncEngineLevel(ENGINETYPE eng, double dlevel) const;
    void SetMaxThrust(ENGINETYPE eng, double th) const;
    double GetMaxThrust(ENGINETYPE eng) const;
    void SetISP(double isp) const;
    double GetISP() const;
    void SetDefaultPropellantResource(PROPELLANT_HANDLE ph) const;
    double GetFuelMass() const;
    void SetFuelMass(double m) const;
    double GetMaxFuelMass() const;
    void SetMaxFuelMass(double m) const;
    double GetFuelRate() const;
    double GetPropellantFlowrate(PROPELLANT_HANDLE ph) const;
    double GetPropellantEfficiency(PROPELLANT_HANDLE ph) const;
    void SetPropellantEfficiency(PROPELLANT_HANDLE ph, double efficiency) const;
    void SetThrusterMax0(THRUSTER_HANDLE th, double maxth0) const;
    double GetThrusterMax(THRUSTER_HANDLE th) const;
    void SetThrusterIsp(THRUSTER_HANDLE th, double isp) const;
    void SetThrusterIsp(THRUSTER_HANDLE th, double isp0, double isp_ref, double p_ref = 101.4e3) const;
    double GetThrusterIsp(THRUSTER_HANDLE th) const;
    double GetThrusterIsp0(THRUSTER_HANDLE th) const;
    void SetThrusterDir(THRUSTER_HANDLE th, const VECTOR3& dir) const;
    void GetThrusterDir(THRUSTER_HANDLE th, VECTOR3& dir) const;
    void SetThrusterRef(THRUSTER_HANDLE th, const VECTOR3& pos) const;
    void GetThrusterRef(THRUSTER_HANDLE th, VECTOR3& pos) const;
    void GetThrusterMoment(THRUSTER_HANDLE th, VECTOR3& F, VECTOR3& T) const;
    void SetThrusterLevel_SingleStep(THRUSTER_HANDLE th, double level) const;
    void IncThrusterLevel_SingleStep(THRUSTER_HANDLE th, double dlevel) const;
    bool DelThrusterGroup(THGROUP_HANDLE thg, bool delth = false) const;
    THGROUP_HANDLE GetUserThrusterGroupHandleByIndex(DWORD idx) const;
    DWORD GetUserThrusterGroupCount() const;
    THRUSTER_HANDLE GetGroupThruster(THGROUP_TYPE thgt, DWORD idx) const;
    THRUSTER_HANDLE GetGroupThruster(THGROUP_HANDLE thg, DWORD idx) const;
    DWORD GetGroupThrusterCount(THGROUP_HANDLE thg) const;
    void SetThrusterGroupLevel(THGROUP_HANDLE thg, double level) const;
    double GetThrusterGroupLevel(THGROUP_HANDLE thg) const;
    void IncThrusterGroupLevel(THGROUP_TYPE thgt, double dlevel) const;
    void IncThrusterGroupLevel(THGROUP_HANDLE thg, double dlevel) const;
    void IncThrusterGroupLevel_SingleStep(THGROUP_TYPE thgt, double dlevel) const;
    void IncThrusterGroupLevel_SingleStep(THGROUP_HANDLE thg, double dlevel) const;

    // Orbits
    OBJHANDLE GetElements(ELEMENTS& el, double& mjd_ref) const;
    bool GetElements(OBJHANDLE hRef, ELEMENTS& el, ORBITPARAM* prm = 0, double mjd_ref = 0,
                     int frame = FRAME_ECL) const;
    OBJHANDLE GetPeDist(double& pedist) const;
    OBJHANDLE GetApDist(double& apdist) const;

protected:
    OBJHANDLE vessel_;
    short flightmodel;
    short version;
};

class OAPIFUNC VESSEL2 : public VESSEL {
public:
    VESSEL2(OBJHANDLE hVessel, int fmodel = 1);
    ~VESSEL2() override;

    virtual void clbkSetClassCaps(FILEHANDLE cfg);
    virtual void clbkSaveState(FILEHANDLE scn);
    virtual void clbkLoadStateEx(FILEHANDLE scn, void* status);
    virtual void clbkSetStateEx(const void* status);
    virtual void clbkPostCreation();
    virtual void clbkFocusChanged(bool getfocus, OBJHANDLE hNewVessel, OBJHANDLE hOldVessel);
    virtual void clbkPreStep(double simt, double simdt, double mjd);
    virtual void clbkPostStep(double simt, double simdt, double mjd);
    virtual void clbkVisualCreated(VISHANDLE vis, int refcount);
    virtual void clbkVisualDestroyed(VISHANDLE vis, int refcount);
    virtual int clbkConsumeDirectKey(char* kstate);
    virtual int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate);

    // ----- The simulator's other callbacks (docs/addon.md says which the host calls) -----
    // Called here: the old clbkLoadState (through the default clbkLoadStateEx), clbkAnimate
    // (every frame after the post-step), clbkHUDMode (when the HUD mode changes), clbkRCSMode,
    // clbkADCtrlMode and clbkNavMode (when those modes change), clbkDockEvent (at docking and
    // parting).
    virtual void clbkLoadState(FILEHANDLE scn, VESSELSTATUS* vs);
    virtual void clbkAnimate(double simt);
    virtual void clbkHUDMode(int mode);
    virtual void clbkRCSMode(int mode);
    virtual void clbkADCtrlMode(DWORD mode);
    virtual void clbkNavMode(int mode, bool active);
    virtual void clbkDockEvent(int dock, OBJHANDLE mate);
    // Declared so that a module compiles, never called here: there is no cockpit, panel, MFD,
    // virtual cockpit or playback in a headless host.
    virtual bool clbkPlaybackEvent(double simt, double event_t, const char* event_type, const char* event);
    virtual void clbkMFDMode(int mfd, int mode);
    virtual bool clbkLoadGenericCockpit();
    virtual bool clbkLoadPanel(int id);
    virtual bool clbkPanelMouseEvent(int id, int event, int mx, int my);
    virtual bool clbkPanelRedrawEvent(int id, int event, SURFHANDLE surf);
    virtual bool clbkLoadVC(int id);
    virtual bool clbkVCMouseEvent(int id, int event, VECTOR3& p);
    virtual bool clbkVCRedrawEvent(int id, int event, SURFHANDLE surf);
};

class OAPIFUNC VESSEL3 : public VESSEL2 {
public:
    VESSEL3(OBJHANDLE hVessel, int fmodel = 1);
    ~VESSEL3() override;

    virtual bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp);

    // ----- The simulator's other callbacks (docs/addon.md says which the host calls) -----
    // Called here: clbkGeneric, with the messages the driver sends (fleet::send_generic).
    virtual int clbkGeneric(int msgid = 0, int prm = 0, void* context = NULL);
    // Declared so that a module compiles, never called here.
    using VESSEL2::clbkPanelMouseEvent;
    using VESSEL2::clbkPanelRedrawEvent;
    virtual bool clbkPanelMouseEvent(int id, int event, int mx, int my, void* context);
    virtual bool clbkPanelRedrawEvent(int id, int event, SURFHANDLE surf, void* context);
    virtual bool clbkLoadPanel2D(int id, PANELHANDLE hPanel, DWORD viewW, DWORD viewH);
    virtual void clbkRenderHUD(int mode, const HUDPAINTSPEC* hps, SURFHANDLE hDefaultTex);
    // The force of the Sun's light: mflux is its momentum flux at the vessel (N/m^2, vessel
    // frame); the module returns the force F and the point pos it acts at (vessel frame).
    virtual void clbkGetRadiationForce(const VECTOR3& mflux, VECTOR3& F, VECTOR3& pos);
};

class OAPIFUNC VESSEL4 : public VESSEL3 {
public:
    VESSEL4(OBJHANDLE hVessel, int fmodel = 1);
    ~VESSEL4() override;

    // The navigation modes active (NAVBIT_ bits); returns the bits the host is still to fly.
    virtual int clbkNavProcess(int mode);
};

#endif  // VESSEL_API_H
