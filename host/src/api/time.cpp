// Simulation and system time, time acceleration and pause.
#include "api/self.h"

// Gives modules access to the clocks, acceleration and pause kept in the world record that the
// frame loop moves forward.
double oapiGetSimTime() { return W().simt; }
double oapiGetSimStep() { return W().simstep; }
double oapiGetSysTime() { return W().systime; }
double oapiGetSysStep() { return W().sysstep; }
double oapiGetSimMJD() { return W().mjd; }
// Extrapolates from the present date: a simt 43200 s ahead of now gives mjd + 0.5, and a
// non-finite one gives 0.
double oapiTime2MJD(double simt) { return Finite(simt) ? W().mjd + (simt - W().simt) / 86400.0 : 0; }
double oapiGetTimeAcceleration() { return W().tacc; }
void oapiSetTimeAcceleration(double warp) { SetTimeAcceleration(warp); }
bool oapiGetPause() { return W().paused; }
void oapiSetPause(bool pause) { W().paused = pause; }
