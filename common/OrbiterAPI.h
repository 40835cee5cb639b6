// Host interface: basic types, global oapi functions and key codes.
//
// Modules compile against these declarations; the headless host (host/) implements them.
// Names, parameter order, types and default arguments follow the simulator's own interface so
// that a module source builds against either with only the include path changed.
#ifndef ORBITER_API_H
#define ORBITER_API_H

#include <cmath>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Platform glue
// ---------------------------------------------------------------------------------------------
#ifdef _WIN32
// Only the base API, and no min/max macros over std::min and std::max.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#if defined(FLEET_HOST_BUILD)
#define OAPIFUNC __declspec(dllexport)
#else
#define OAPIFUNC __declspec(dllimport)
#endif
#define DLLCLBK extern "C" __declspec(dllexport)
#else
#define OAPIFUNC __attribute__((visibility("default")))
#define DLLCLBK extern "C" __attribute__((visibility("default")))
typedef std::uint32_t DWORD;
typedef std::uint16_t WORD;
typedef unsigned int UINT;
typedef void* HINSTANCE;
typedef int BOOL;
typedef void* HDC;
#include "WinCrt.h"   // the Windows C runtime names add-ons use (_stricmp, sprintf_s, ...)
#endif

// ---------------------------------------------------------------------------------------------
// Handles
// ---------------------------------------------------------------------------------------------
typedef void* OBJHANDLE;
typedef void* ATTACHMENTHANDLE;
typedef void* PROPELLANT_HANDLE;
typedef void* THRUSTER_HANDLE;
typedef void* THGROUP_HANDLE;
typedef void* ANIMATIONCOMPONENT_HANDLE;
typedef void* DOCKHANDLE;
typedef void* NOTEHANDLE;
typedef void* SURFHANDLE;
typedef void* MESHHANDLE;
typedef void* FILEHANDLE;
typedef void* VISHANDLE;
typedef void* BEACONHANDLE;
typedef void* PANELHANDLE;
typedef void* PSTREAM_HANDLE;

// ---------------------------------------------------------------------------------------------
// Vectors and matrices
// ---------------------------------------------------------------------------------------------
typedef union {
    double data[3];
    struct {
        double x, y, z;
    };
} VECTOR3;

typedef union {
    double data[9];
    struct {
        double m11, m12, m13, m21, m22, m23, m31, m32, m33;
    };
} MATRIX3;

typedef struct {
    float r, g, b, a;
} COLOUR4;

typedef union {
    long data[2];
    struct {
        long x, y;
    };
} IVECTOR2;

inline VECTOR3 _V(double x, double y, double z) {
    VECTOR3 v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}
inline MATRIX3 _M(double m11, double m12, double m13, double m21, double m22, double m23, double m31,
                  double m32, double m33) {
    MATRIX3 m;
    m.m11 = m11; m.m12 = m12; m.m13 = m13;
    m.m21 = m21; m.m22 = m22; m.m23 = m23;
    m.m31 = m31; m.m32 = m32; m.m33 = m33;
    return m;
}
inline COLOUR4 _COLOUR4(float r, float g, float b, float a) {
    COLOUR4 c;
    c.r = r; c.g = g; c.b = b; c.a = a;
    return c;
}

inline VECTOR3 operator+(const VECTOR3& a, const VECTOR3& b) { return _V(a.x + b.x, a.y + b.y, a.z + b.z); }
inline VECTOR3 operator-(const VECTOR3& a, const VECTOR3& b) { return _V(a.x - b.x, a.y - b.y, a.z - b.z); }
inline VECTOR3 operator-(const VECTOR3& a) { return _V(-a.x, -a.y, -a.z); }
inline VECTOR3 operator*(const VECTOR3& a, double f) { return _V(a.x * f, a.y * f, a.z * f); }
inline VECTOR3 operator*(double f, const VECTOR3& a) { return _V(a.x * f, a.y * f, a.z * f); }
inline VECTOR3 operator/(const VECTOR3& a, double f) { return _V(a.x / f, a.y / f, a.z / f); }
inline VECTOR3& operator+=(VECTOR3& a, const VECTOR3& b) { a.x += b.x; a.y += b.y; a.z += b.z; return a; }
inline VECTOR3& operator-=(VECTOR3& a, const VECTOR3& b) { a.x -= b.x; a.y -= b.y; a.z -= b.z; return a; }
inline VECTOR3& operator*=(VECTOR3& a, double f) { a.x *= f; a.y *= f; a.z *= f; return a; }
inline VECTOR3& operator/=(VECTOR3& a, double f) { a.x /= f; a.y /= f; a.z /= f; return a; }

inline double dotp(const VECTOR3& a, const VECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline VECTOR3 crossp(const VECTOR3& a, const VECTOR3& b) {
    return _V(a.y * b.z - b.y * a.z, a.z * b.x - b.z * a.x, a.x * b.y - b.x * a.y);
}
inline double length(const VECTOR3& a) { return std::sqrt(dotp(a, a)); }
inline double dist(const VECTOR3& a, const VECTOR3& b) { return length(a - b); }
inline VECTOR3 unit(const VECTOR3& a) { return a / length(a); }
inline void normalise(VECTOR3& a) { a /= length(a); }

inline MATRIX3 identity() { return _M(1, 0, 0, 0, 1, 0, 0, 0, 1); }
// M·v
inline VECTOR3 mul(const MATRIX3& A, const VECTOR3& b) {
    return _V(A.m11 * b.x + A.m12 * b.y + A.m13 * b.z, A.m21 * b.x + A.m22 * b.y + A.m23 * b.z,
              A.m31 * b.x + A.m32 * b.y + A.m33 * b.z);
}
// Mᵀ·v
inline VECTOR3 tmul(const MATRIX3& A, const VECTOR3& b) {
    return _V(A.m11 * b.x + A.m21 * b.y + A.m31 * b.z, A.m12 * b.x + A.m22 * b.y + A.m32 * b.z,
              A.m13 * b.x + A.m23 * b.y + A.m33 * b.z);
}
inline MATRIX3 mul(const MATRIX3& A, const MATRIX3& B) {
    return _M(A.m11 * B.m11 + A.m12 * B.m21 + A.m13 * B.m31, A.m11 * B.m12 + A.m12 * B.m22 + A.m13 * B.m32,
              A.m11 * B.m13 + A.m12 * B.m23 + A.m13 * B.m33, A.m21 * B.m11 + A.m22 * B.m21 + A.m23 * B.m31,
              A.m21 * B.m12 + A.m22 * B.m22 + A.m23 * B.m32, A.m21 * B.m13 + A.m22 * B.m23 + A.m23 * B.m33,
              A.m31 * B.m11 + A.m32 * B.m21 + A.m33 * B.m31, A.m31 * B.m12 + A.m32 * B.m22 + A.m33 * B.m32,
              A.m31 * B.m13 + A.m32 * B.m23 + A.m33 * B.m33);
}

#ifndef PI
#define PI 3.14159265358979323846
#endif
#define PI05 1.57079632679489661923
#define PI2 6.28318530717958647693
#define RAD (PI / 180.0)
#define DEG (180.0 / PI)

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------
typedef struct {
    VECTOR3 rpos;      // position relative to rbody
    VECTOR3 rvel;      // velocity relative to rbody
    VECTOR3 vrot;      // angular velocity
    VECTOR3 arot;      // Euler angles
    double fuel;       // fuel level of the default tank
    double eng_main;   // main/retro level
    double eng_hovr;   // hover level
    OBJHANDLE rbody;   // reference body
    OBJHANDLE base;    // landing base
    int port;          // landing pad
    int status;        // 0 free, 1 landed
    VECTOR3 vdata[10];
    double fdata[10];
    DWORD flag[10];
} VESSELSTATUS;

typedef struct {
    DWORD version;   // must be 2
    DWORD flag;
    OBJHANDLE rbody;
    OBJHANDLE base;
    int port;
    int status;
    VECTOR3 rpos;
    VECTOR3 rvel;
    VECTOR3 vrot;
    VECTOR3 arot;
    double surf_lng, surf_lat, surf_hdg;
    // The lists (each read and written with its VS_ flag below): GetStatusEx makes a list when
    // its pointer is null, which the caller frees with delete[]; given a list, it fills it up to
    // its count and sets the count to the entries written.
    DWORD nfuel;
    struct FUELSPEC {
        DWORD idx;
        double level;
    } * fuel;
    DWORD nthruster;
    struct THRUSTSPEC {
        DWORD idx;
        double level;
    } * thruster;
    DWORD ndockinfo;
    struct DOCKINFOSPEC {
        DWORD idx;           // the vessel's docking port
        DWORD ridx;          // the port of the vessel docked there
        OBJHANDLE rvessel;   // the vessel docked there
    } * dockinfo;
    DWORD xpdr;
} VESSELSTATUS2;

#define VS_FUELRESET 0x00000001
#define VS_FUELLIST 0x00000002
#define VS_THRUSTRESET 0x00000004
#define VS_THRUSTLIST 0x00000008
#define VS_DOCKINFOLIST 0x00000010

typedef struct {
    int W, H;        // HUD width and height, pixels
    int CX, CY;      // HUD centre
    double Scale;    // pixels per degree
    int Markersize;
} HUDPAINTSPEC;

#define BEACONSHAPE_COMPACT 0
#define BEACONSHAPE_DIFFUSE 1
#define BEACONSHAPE_STAR 2

typedef struct {
    DWORD shape;
    VECTOR3* pos;
    VECTOR3* col;
    double size;
    double falloff;
    double period;
    double duration;
    double tofs;
    bool active;
} BEACONLIGHTSPEC;

typedef struct {
    THRUSTER_HANDLE th;
    double* level;
    VECTOR3* lpos;
    VECTOR3* ldir;
    double lsize, wsize, lofs;
    double modulate;
    SURFHANDLE tex;
    DWORD flags;
    UINT id;
} EXHAUSTSPEC;

// A particle stream's look: the simulator draws it; the headless host records it.
typedef struct {
    DWORD flags;
    double srcsize;      // particle size at creation, m
    double srcrate;      // particles per second
    double v0;           // emission speed, m/s
    double srcspread;    // emission velocity spread
    double lifetime;     // s
    double growthrate;   // m/s
    double atmslowdown;  // 1/s
    enum LTYPE { EMISSIVE, DIFFUSE } ltype;
    enum LEVELMAP { LVL_FLAT, LVL_LIN, LVL_SQRT, LVL_PLIN, LVL_PSQRT } levelmap;
    double lmin, lmax;
    enum ATMSMAP { ATM_FLAT, ATM_PLIN, ATM_PLOG } atmsmap;
    double amin, amax;
    SURFHANDLE tex;
} PARTICLESTREAMSPEC;

enum THGROUP_TYPE {
    THGROUP_MAIN,
    THGROUP_RETRO,
    THGROUP_HOVER,
    THGROUP_ATT_PITCHUP,
    THGROUP_ATT_PITCHDOWN,
    THGROUP_ATT_YAWLEFT,
    THGROUP_ATT_YAWRIGHT,
    THGROUP_ATT_BANKLEFT,
    THGROUP_ATT_BANKRIGHT,
    THGROUP_ATT_RIGHT,
    THGROUP_ATT_LEFT,
    THGROUP_ATT_UP,
    THGROUP_ATT_DOWN,
    THGROUP_ATT_FORWARD,
    THGROUP_ATT_BACK,
    THGROUP_USER = 0x40
};

// Docking: every port of a vessel at once (Undock)
#define ALLDOCKS ((UINT)-1)

// Navigation modes (ActivateNavmode ...) and their bits (VESSEL4::clbkNavProcess)
#define NAVMODE_KILLROT 1
#define NAVMODE_HLEVEL 2
#define NAVMODE_PROGRADE 3
#define NAVMODE_RETROGRADE 4
#define NAVMODE_NORMAL 5
#define NAVMODE_ANTINORMAL 6
#define NAVMODE_HOLDALT 7
#define NAVBIT_KILLROT 0x01
#define NAVBIT_HLEVEL 0x02
#define NAVBIT_PROGRADE 0x04
#define NAVBIT_RETROGRADE 0x08
#define NAVBIT_NORMAL 0x10
#define NAVBIT_ANTINORMAL 0x20
#define NAVBIT_HOLDALT 0x40

// RCS (attitude thruster) modes
#define RCS_NONE 0
#define RCS_ROT 1
#define RCS_LIN 2

// ---------------------------------------------------------------------------------------------
// Ground, engines and orbits: records and values
// ---------------------------------------------------------------------------------------------
// A touchdown point: where the vessel meets the ground, in its own frame, with the ground's
// spring and damping and the friction across (mu) and along (mu_lng) the vessel's axis.
typedef struct {
    VECTOR3 pos;
    double stiffness;
    double damping;
    double mu;
    double mu_lng;
} TOUCHDOWNVTX;

typedef enum { ENGINE_MAIN, ENGINE_RETRO, ENGINE_HOVER, ENGINE_ATTITUDE } ENGINETYPE;

enum AltitudeMode { ALTMODE_MEANRAD, ALTMODE_GROUND };

// Osculating elements: semi-major axis (m, negative for a hyperbola), eccentricity,
// inclination, longitude of the ascending node, longitude of periapsis, mean longitude at the
// reference date (angles in radians).
typedef struct {
    double a, e, i, theta, omegab, L;
} ELEMENTS;

// Secondary orbit values: semi-minor axis, periapsis and apoapsis distance, mean, true and
// eccentric anomaly, mean and true longitude, linear eccentricity, period, and the times to the
// next periapsis and apoapsis passage.
typedef struct {
    double SMi, PeD, ApD, MnA, TrA, MnL, TrL, EcA, Lec, T, PeT, ApT;
} ORBITPARAM;

#define FRAME_ECL 0
#define FRAME_EQU 1

#define OBJTP_INVALID 0
#define OBJTP_GENERIC 1
#define OBJTP_CBODY 2
#define OBJTP_STAR 3
#define OBJTP_PLANET 4
#define OBJTP_VESSEL 10
#define OBJTP_SURFBASE 20

// Mesh visibility modes
#define MESHVIS_NEVER 0x00
#define MESHVIS_EXTERNAL 0x01
#define MESHVIS_COCKPIT 0x02
#define MESHVIS_ALWAYS (MESHVIS_EXTERNAL | MESHVIS_COCKPIT)
#define MESHVIS_VC 0x04
#define MESHVIS_EXTPASS 0x10

// Messages of VESSEL3::clbkGeneric: the simulator's own, and the first one free for modules.
#define VMSG_LUAINTERPRETER 0x0001
#define VMSG_LUAINSTANCE 0x0002
#define VMSG_USER 0x1000

// Camera modes
#define CAM_COCKPIT 0
#define CAM_TARGETRELATIVE 1

// Key state helpers
#define KEYDOWN(buf, key) (((buf)[key] & 0x80) != 0)
#define RESETKEY(buf, key) ((buf)[key] = 0)
#define KEYMOD_LSHIFT(buf) (KEYDOWN(buf, OAPI_KEY_LSHIFT))
#define KEYMOD_RSHIFT(buf) (KEYDOWN(buf, OAPI_KEY_RSHIFT))
#define KEYMOD_SHIFT(buf) (KEYMOD_LSHIFT(buf) || KEYMOD_RSHIFT(buf))
#define KEYMOD_LCONTROL(buf) (KEYDOWN(buf, OAPI_KEY_LCONTROL))
#define KEYMOD_RCONTROL(buf) (KEYDOWN(buf, OAPI_KEY_RCONTROL))
#define KEYMOD_CONTROL(buf) (KEYMOD_LCONTROL(buf) || KEYMOD_RCONTROL(buf))
#define KEYMOD_LALT(buf) (KEYDOWN(buf, OAPI_KEY_LALT))
#define KEYMOD_RALT(buf) (KEYDOWN(buf, OAPI_KEY_RALT))
#define KEYMOD_ALT(buf) (KEYMOD_LALT(buf) || KEYMOD_RALT(buf))

// Keyboard scan codes (DirectInput)
#define OAPI_KEY_ESCAPE 0x01
#define OAPI_KEY_1 0x02
#define OAPI_KEY_2 0x03
#define OAPI_KEY_3 0x04
#define OAPI_KEY_4 0x05
#define OAPI_KEY_5 0x06
#define OAPI_KEY_6 0x07
#define OAPI_KEY_7 0x08
#define OAPI_KEY_8 0x09
#define OAPI_KEY_9 0x0A
#define OAPI_KEY_0 0x0B
#define OAPI_KEY_MINUS 0x0C
#define OAPI_KEY_EQUALS 0x0D
#define OAPI_KEY_BACK 0x0E
#define OAPI_KEY_TAB 0x0F
#define OAPI_KEY_Q 0x10
#define OAPI_KEY_W 0x11
#define OAPI_KEY_E 0x12
#define OAPI_KEY_R 0x13
#define OAPI_KEY_T 0x14
#define OAPI_KEY_Y 0x15
#define OAPI_KEY_U 0x16
#define OAPI_KEY_I 0x17
#define OAPI_KEY_O 0x18
#define OAPI_KEY_P 0x19
#define OAPI_KEY_LBRACKET 0x1A
#define OAPI_KEY_RBRACKET 0x1B
#define OAPI_KEY_RETURN 0x1C
#define OAPI_KEY_LCONTROL 0x1D
#define OAPI_KEY_A 0x1E
#define OAPI_KEY_S 0x1F
#define OAPI_KEY_D 0x20
#define OAPI_KEY_F 0x21
#define OAPI_KEY_G 0x22
#define OAPI_KEY_H 0x23
#define OAPI_KEY_J 0x24
#define OAPI_KEY_K 0x25
#define OAPI_KEY_L 0x26
#define OAPI_KEY_SEMICOLON 0x27
#define OAPI_KEY_APOSTROPHE 0x28
#define OAPI_KEY_GRAVE 0x29
#define OAPI_KEY_LSHIFT 0x2A
#define OAPI_KEY_BACKSLASH 0x2B
#define OAPI_KEY_Z 0x2C
#define OAPI_KEY_X 0x2D
#define OAPI_KEY_C 0x2E
#define OAPI_KEY_V 0x2F
#define OAPI_KEY_B 0x30
#define OAPI_KEY_N 0x31
#define OAPI_KEY_M 0x32
#define OAPI_KEY_COMMA 0x33
#define OAPI_KEY_PERIOD 0x34
#define OAPI_KEY_SLASH 0x35
#define OAPI_KEY_RSHIFT 0x36
#define OAPI_KEY_MULTIPLY 0x37
#define OAPI_KEY_LALT 0x38
#define OAPI_KEY_SPACE 0x39
#define OAPI_KEY_CAPITAL 0x3A
#define OAPI_KEY_F1 0x3B
#define OAPI_KEY_F2 0x3C
#define OAPI_KEY_F3 0x3D
#define OAPI_KEY_F4 0x3E
#define OAPI_KEY_F5 0x3F
#define OAPI_KEY_F6 0x40
#define OAPI_KEY_F7 0x41
#define OAPI_KEY_F8 0x42
#define OAPI_KEY_F9 0x43
#define OAPI_KEY_F10 0x44
#define OAPI_KEY_NUMLOCK 0x45
#define OAPI_KEY_SCROLL 0x46
#define OAPI_KEY_NUMPAD7 0x47
#define OAPI_KEY_NUMPAD8 0x48
#define OAPI_KEY_NUMPAD9 0x49
#define OAPI_KEY_SUBTRACT 0x4A
#define OAPI_KEY_NUMPAD4 0x4B
#define OAPI_KEY_NUMPAD5 0x4C
#define OAPI_KEY_NUMPAD6 0x4D
#define OAPI_KEY_ADD 0x4E
#define OAPI_KEY_NUMPAD1 0x4F
#define OAPI_KEY_NUMPAD2 0x50
#define OAPI_KEY_NUMPAD3 0x51
#define OAPI_KEY_NUMPAD0 0x52
#define OAPI_KEY_DECIMAL 0x53
#define OAPI_KEY_OEM_102 0x56
#define OAPI_KEY_F11 0x57
#define OAPI_KEY_F12 0x58
#define OAPI_KEY_NUMPADENTER 0x9C
#define OAPI_KEY_RCONTROL 0x9D
#define OAPI_KEY_DIVIDE 0xB5
#define OAPI_KEY_SYSRQ 0xB7
#define OAPI_KEY_RALT 0xB8
#define OAPI_KEY_PAUSE 0xC5
#define OAPI_KEY_HOME 0xC7
#define OAPI_KEY_UP 0xC8
#define OAPI_KEY_PRIOR 0xC9
#define OAPI_KEY_LEFT 0xCB
#define OAPI_KEY_RIGHT 0xCD
#define OAPI_KEY_END 0xCF
#define OAPI_KEY_DOWN 0xD0
#define OAPI_KEY_NEXT 0xD1
#define OAPI_KEY_INSERT 0xD2
#define OAPI_KEY_DELETE 0xD3

class VESSEL;
namespace oapi {
class Font;
class Pen;
class Brush;
class Sketchpad;
}  // namespace oapi

// ---------------------------------------------------------------------------------------------
// Global host functions
// ---------------------------------------------------------------------------------------------
// Date of the interface version modules are built against: a module's GetModuleVersion
// reports Date2Int of it.
#define ORBITER_INTERFACE_DATE "Aug 30 2010"

OAPIFUNC void InitLib(HINSTANCE hModule);
OAPIFUNC int Date2Int(const char* date);

// Objects and vessels
OAPIFUNC OBJHANDLE oapiGetObjectByName(const char* name);
OAPIFUNC OBJHANDLE oapiGetVesselByName(const char* name);
OAPIFUNC OBJHANDLE oapiGetVesselByIndex(int index);
OAPIFUNC DWORD oapiGetVesselCount();
OAPIFUNC bool oapiIsVessel(OBJHANDLE hVessel);
OAPIFUNC VESSEL* oapiGetVesselInterface(OBJHANDLE hVessel);
OAPIFUNC OBJHANDLE oapiGetFocusObject();
OAPIFUNC VESSEL* oapiGetFocusInterface();
OAPIFUNC OBJHANDLE oapiSetFocusObject(OBJHANDLE hVessel);
OAPIFUNC OBJHANDLE oapiCreateVessel(const char* name, const char* classname, const VESSELSTATUS& status);
OAPIFUNC OBJHANDLE oapiCreateVesselEx(const char* name, const char* classname, const void* status);
OAPIFUNC bool oapiDeleteVessel(OBJHANDLE hVessel, OBJHANDLE hAlternativeCameraTarget = 0);
OAPIFUNC void oapiGetObjectName(OBJHANDLE hObj, char* name, int n);
OAPIFUNC double oapiGetSize(OBJHANDLE hObj);
OAPIFUNC double oapiGetMass(OBJHANDLE hObj);
OAPIFUNC void oapiGetGlobalPos(OBJHANDLE hObj, VECTOR3* pos);
OAPIFUNC void oapiGetGlobalVel(OBJHANDLE hObj, VECTOR3* vel);
OAPIFUNC void oapiGetRelativePos(OBJHANDLE hObj, OBJHANDLE hRef, VECTOR3* pos);

// Ground, engines and orbits: objects, frames and the surface
OAPIFUNC void oapiGetRelativeVel(OBJHANDLE hObj, OBJHANDLE hRef, VECTOR3* vel);
OAPIFUNC void oapiGetRotationMatrix(OBJHANDLE hObj, MATRIX3* mat);
OAPIFUNC int oapiGetObjectType(OBJHANDLE hObj);
OAPIFUNC OBJHANDLE oapiGetGbodyByName(const char* name);
OAPIFUNC OBJHANDLE oapiGetGbodyByIndex(int index);
OAPIFUNC DWORD oapiGetGbodyCount();
OAPIFUNC double oapiGetPlanetPeriod(OBJHANDLE hPlanet);
OAPIFUNC double oapiGetPlanetObliquity(OBJHANDLE hPlanet);
OAPIFUNC BOOL oapiGetAltitude(OBJHANDLE hVessel, double* alt);
OAPIFUNC BOOL oapiGetPitch(OBJHANDLE hVessel, double* pitch);
OAPIFUNC BOOL oapiGetBank(OBJHANDLE hVessel, double* bank);
OAPIFUNC BOOL oapiGetHeading(OBJHANDLE hVessel, double* heading);
OAPIFUNC BOOL oapiGetGroundspeed(OBJHANDLE hVessel, double* groundspeed);
OAPIFUNC BOOL oapiGetAirspeed(OBJHANDLE hVessel, double* airspeed);
OAPIFUNC BOOL oapiGetAirspeedVector(OBJHANDLE hVessel, VECTOR3* speedvec);
OAPIFUNC BOOL oapiGetShipAirspeedVector(OBJHANDLE hVessel, VECTOR3* speedvec);
OAPIFUNC BOOL oapiGetEquPos(OBJHANDLE hVessel, double* longitude, double* latitude, double* radius);
OAPIFUNC BOOL oapiGetFocusAltitude(double* alt);
OAPIFUNC BOOL oapiGetFocusPitch(double* pitch);
OAPIFUNC BOOL oapiGetFocusBank(double* bank);
OAPIFUNC BOOL oapiGetFocusHeading(double* heading);
OAPIFUNC BOOL oapiGetFocusGroundspeed(double* groundspeed);
OAPIFUNC BOOL oapiGetFocusAirspeed(double* airspeed);
OAPIFUNC BOOL oapiGetFocusAirspeedVector(VECTOR3* speedvec);
OAPIFUNC BOOL oapiGetFocusShipAirspeedVector(VECTOR3* speedvec);
OAPIFUNC BOOL oapiGetFocusEquPos(double* longitude, double* latitude, double* radius);
OAPIFUNC void oapiGetFocusGlobalPos(VECTOR3* pos);
OAPIFUNC void oapiGetFocusGlobalVel(VECTOR3* vel);
OAPIFUNC void oapiGetFocusRelativePos(OBJHANDLE hRef, VECTOR3* pos);
OAPIFUNC void oapiGetFocusRelativeVel(OBJHANDLE hRef, VECTOR3* vel);

// Time
OAPIFUNC double oapiGetSimTime();
OAPIFUNC double oapiGetSimStep();
OAPIFUNC double oapiGetSysTime();
OAPIFUNC double oapiGetSysStep();
OAPIFUNC double oapiGetSimMJD();
OAPIFUNC double oapiGetTimeAcceleration();
OAPIFUNC void oapiSetTimeAcceleration(double warp);
OAPIFUNC bool oapiGetPause();
OAPIFUNC void oapiSetPause(bool pause);

// Meshes and textures
OAPIFUNC MESHHANDLE oapiLoadMesh(const char* fname);
OAPIFUNC MESHHANDLE oapiLoadMeshGlobal(const char* fname);
OAPIFUNC void oapiDeleteMesh(MESHHANDLE hMesh);
OAPIFUNC SURFHANDLE oapiRegisterExhaustTexture(const char* name);

// Scenario files
OAPIFUNC bool oapiReadScenario_nextline(FILEHANDLE scn, char*& line);
OAPIFUNC void oapiWriteScenario_string(FILEHANDLE scn, const char* item, const char* string);
OAPIFUNC void oapiWriteScenario_int(FILEHANDLE scn, const char* item, int i);
OAPIFUNC void oapiWriteScenario_float(FILEHANDLE scn, const char* item, double d);
OAPIFUNC void oapiWriteScenario_vec(FILEHANDLE scn, const char* item, const VECTOR3& vec);
OAPIFUNC void oapiWriteLine(FILEHANDLE file, const char* line);

// ----- A module's own files: opened under the host root, read and written item by item ------
typedef enum { FILE_IN, FILE_OUT, FILE_APP, FILE_IN_ZEROONFAIL } FileAccessMode;
typedef enum { ROOT, CONFIG, SCENARIOS, TEXTURES, TEXTURES2, MESHES, MODULES } PathRoot;

OAPIFUNC FILEHANDLE oapiOpenFile(const char* fname, FileAccessMode mode, PathRoot root = ROOT);
OAPIFUNC void oapiCloseFile(FILEHANDLE f, FileAccessMode mode);
OAPIFUNC void oapiWriteItem_string(FILEHANDLE f, const char* item, const char* string);
OAPIFUNC void oapiWriteItem_float(FILEHANDLE f, const char* item, double d);
OAPIFUNC void oapiWriteItem_int(FILEHANDLE f, const char* item, int i);
OAPIFUNC void oapiWriteItem_bool(FILEHANDLE f, const char* item, bool b);
OAPIFUNC void oapiWriteItem_vec(FILEHANDLE f, const char* item, const VECTOR3& vec);

// Configuration files
OAPIFUNC bool oapiReadItem_string(FILEHANDLE f, const char* item, char* string);
OAPIFUNC bool oapiReadItem_float(FILEHANDLE f, const char* item, double& val);
OAPIFUNC bool oapiReadItem_int(FILEHANDLE f, const char* item, int& val);
OAPIFUNC bool oapiReadItem_bool(FILEHANDLE f, const char* item, bool& val);
OAPIFUNC bool oapiReadItem_vec(FILEHANDLE f, const char* item, VECTOR3& val);

// HUD
OAPIFUNC void oapiSetDefNavDisplay(int mode);
OAPIFUNC void oapiSetDefRCSDisplay(int mode);

// ----- HUD modes, fonts, pens and brushes ---------------------------------------------------
#define HUD_NONE 0
#define HUD_ORBIT 1
#define HUD_SURFACE 2
#define HUD_DOCKING 3

typedef enum { FONT_NORMAL = 0, FONT_BOLD = 1, FONT_ITALIC = 2, FONT_UNDERLINE = 4 } FontStyle;

// A colour as the sketchpad takes it: 0x00BBGGRR.
inline DWORD _RGB(int r, int g, int b) {
    return static_cast<DWORD>(r & 0xFF) | (static_cast<DWORD>(g & 0xFF) << 8) | (static_cast<DWORD>(b & 0xFF) << 16);
}

OAPIFUNC int oapiGetHUDMode();
OAPIFUNC bool oapiSetHUDMode(int mode);   // true when the mode changed
OAPIFUNC oapi::Font* oapiCreateFont(int height, bool prop, const char* face, FontStyle style = FONT_NORMAL);
OAPIFUNC oapi::Font* oapiCreateFont(int height, bool prop, const char* face, FontStyle style, int orientation);
OAPIFUNC void oapiReleaseFont(oapi::Font* font);
OAPIFUNC oapi::Pen* oapiCreatePen(int style, int width, DWORD col);
OAPIFUNC void oapiReleasePen(oapi::Pen* pen);
OAPIFUNC oapi::Brush* oapiCreateBrush(DWORD col);
OAPIFUNC void oapiReleaseBrush(oapi::Brush* brush);

// Annotations
OAPIFUNC NOTEHANDLE oapiCreateAnnotation(bool exclusive, double size, const VECTOR3& col);
OAPIFUNC bool oapiDelAnnotation(NOTEHANDLE hNote);
OAPIFUNC void oapiAnnotationSetPos(NOTEHANDLE hNote, double x1, double y1, double x2, double y2);
OAPIFUNC void oapiAnnotationSetSize(NOTEHANDLE hNote, double size);
OAPIFUNC void oapiAnnotationSetColour(NOTEHANDLE hNote, const VECTOR3& col);
OAPIFUNC void oapiAnnotationSetText(NOTEHANDLE hNote, const char* note);

// Input boxes
OAPIFUNC void oapiOpenInputBox(const char* title, bool (*Clbk)(void*, char*, void*), const char* buf = 0,
                               int vislen = 20, void* usrdata = 0);

// Camera
OAPIFUNC int oapiCameraMode();
OAPIFUNC void oapiCameraSetCockpitDir(double polar, double azimuth, bool transition = false);
OAPIFUNC OBJHANDLE oapiCameraTarget();

// Grapple point display
OAPIFUNC bool oapiGetShowGrapplePoints();
OAPIFUNC void oapiSetShowGrapplePoints(bool show);

// Log
OAPIFUNC void oapiWriteLog(const char* line);

// ----- Module services: randomness, the debug line, time and mass queries, the cockpit -------
#define COCKPIT_GENERIC 1
#define COCKPIT_PANELS 2
#define COCKPIT_VIRTUAL 3

OAPIFUNC double oapiRand();           // in [0, 1), from the run's seeded generator
OAPIFUNC char* oapiDebugString();     // a line of text shown while it is not empty (256 bytes)
OAPIFUNC double oapiTime2MJD(double simt);
OAPIFUNC double oapiGetEmptyMass(OBJHANDLE hVessel);
OAPIFUNC double oapiGetFuelMass(OBJHANDLE hVessel);
OAPIFUNC double oapiGetMaxFuelMass(OBJHANDLE hVessel);
OAPIFUNC double oapiGetPropellantMass(PROPELLANT_HANDLE ph);
OAPIFUNC double oapiGetPropellantMaxMass(PROPELLANT_HANDLE ph);
OAPIFUNC bool oapiCameraInternal();
OAPIFUNC int oapiCockpitMode();

#endif  // ORBITER_API_H
