// The probe: a vessel module for host tests. It writes what the host does to it into a
// ProbeLink that the test owns. The test hands the probe the link's address through an
// environment variable, so a probe finds it however often the module is loaded again, and its
// exit hooks can still report after the module has been unloaded.
#ifndef HOSTTEST_PROBE_H
#define HOSTTEST_PROBE_H

#include <cstdio>
#include <cstdlib>

#include "Orbitersdk.h"

#define HOSTTEST_PROBE_LINK_ENV "HOSTTEST_PROBE_LINK"

enum ProbeCallKind {
    kProbeSetClassCaps = 1,
    kProbeLoadState,
    kProbePostCreation,
    kProbePreStep,
    kProbePostStep,
    kProbeDirectKey,
    kProbeBufferedKey,
    kProbeDrawHud,
    kProbeSaveState,
    kProbeDockEvent,   // flags: the port; other: the mate (null at parting)
    kProbeNavMode,     // flags: mode * 2 + active
    kProbeRCSMode,     // flags: the mode
};

// Bits of ProbeCall::flags in a post-creation call.
constexpr int kProbeAttached = 1;   // one of its attachment points is in use
constexpr int kProbeListed = 2;     // the host already answers its handle with this object

struct ProbeCall {
    int kind;
    OBJHANDLE vessel;
    double simt, simdt;       // pre/post-step arguments
    double simstep, sysstep;  // oapiGetSimStep and oapiGetSysStep during the call
    int flags;                // post-creation: kProbe* bits; key callbacks: 1 when K is held
    OBJHANDLE other;          // dock events: the mate
};

constexpr int kProbeMaxCalls = 128;

// What the probe's clbkSetClassCaps read from its class cfg (the readers' answers, and what
// they left in outputs that were filled with 9s first).
struct ProbeCfgReads {
    int done;
    bool vec_ok, short_ok, absent_vec_ok, float_ok, absent_float_ok, int_ok, bool_ok;
    VECTOR3 vec, short_vec, absent_vec;
    double fval, absent_fval;
    int ival;
    bool bval;
};

constexpr int kProbeMaxOrder = 32;

struct ProbeLink {
    // Start and end hooks (InitModule or opcDLLInit, ExitModule or opcDLLExit) and the instance
    // handle they got.
    int init_module_calls;
    int dll_init_calls;
    HINSTANCE init_instance;
    int exit_module_calls;
    int dll_exit_calls;
    HINSTANCE exit_instance;
    // The order of the module's entries: 'I' a start hook, 'C' a vessel constructed (in ovcInit),
    // 'D' a vessel destroyed (in ovcExit), 'X' an end hook.
    char order[kProbeMaxOrder + 1];
    int norder;

    int ncalls;
    ProbeCall calls[kProbeMaxCalls];

    // In its next pre-step the probe vessel `deleter` deletes `target` (and clears `target`),
    // then reports what it saw right after the call and in its post-step of the same frame.
    OBJHANDLE deleter;
    OBJHANDLE target;
    OBJHANDLE watched;
    int delete_result;
    int alive_after_delete;
    int alive_in_poststep;
    DWORD count_in_poststep;

    // Passed by the deleter to oapiDeleteVessel: the vessel to take the focus if the target has it.
    OBJHANDLE delete_focus_to;
    // What each probe saw in its destructor (the last to go writes last): its name, whether
    // GetHandle gave its own handle, the vessel count, and how many listed handles were dead.
    int exits;
    char exit_name[32];
    int exit_handle_ok;
    DWORD exit_count;
    int exit_dead_listed;

    // In its next pre-step the probe vessel `creator` makes a vessel named create_name of class
    // create_class at its own position plus create_offset, moving at create_vel (and clears
    // `creator`), docked to it when create_docked is set; the handle goes into `created`.
    OBJHANDLE creator;
    char create_name[32];
    char create_class[64];
    VECTOR3 create_offset, create_vel;
    // When set, the status it is made from lists its port 0 docked to the creator's port 0.
    int create_docked;
    OBJHANDLE created;

    // In its next pre-step the probe vessel `pauser` pauses the simulation (and clears `pauser`).
    OBJHANDLE pauser;

    // At its next dock event the probe vessel `port_deleter` deletes the port the event is about
    // and every port of the mate (and clears `port_deleter`).
    OBJHANDLE port_deleter;

    // Key bindings: K counts, B and L are bound and change nothing, D deletes the vessel
    // (reporting into delete_result and alive_after_delete), C makes the creator's vessel (below)
    // and gives it the focus. Its direct-key callback resets J and keypad 4.
    int key_k_actions;

    ProbeCfgReads cfg;

    // The file handles the last callbacks were given (kept to try them once they are dead).
    FILEHANDLE cfg_file, scn_in, scn_out;
};

// Test side: publish the link (null withdraws it).
inline void ProbeLinkSet(ProbeLink* link) {
    if (!link) {
#ifdef _WIN32
        _putenv_s(HOSTTEST_PROBE_LINK_ENV, "");   // an empty value removes it
#else
        unsetenv(HOSTTEST_PROBE_LINK_ENV);
#endif
        return;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", static_cast<void*>(link));
#ifdef _WIN32
    _putenv_s(HOSTTEST_PROBE_LINK_ENV, buf);
#else
    setenv(HOSTTEST_PROBE_LINK_ENV, buf, 1);
#endif
}

// Module side: the link, or null when no test published one.
inline ProbeLink* ProbeLinkGet() {
    const char* s = std::getenv(HOSTTEST_PROBE_LINK_ENV);
    if (!s || !*s) return nullptr;
    return reinterpret_cast<ProbeLink*>(static_cast<std::uintptr_t>(std::strtoull(s, nullptr, 16)));
}

// Module side: notes one entry ('I', 'C', 'D', 'X') in the link's order.
inline void ProbeOrder(char entry) {
    ProbeLink* link = ProbeLinkGet();
    if (!link || link->norder >= kProbeMaxOrder) return;
    link->order[link->norder++] = entry;
    link->order[link->norder] = '\0';
}

#endif  // HOSTTEST_PROBE_H
