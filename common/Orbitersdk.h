// Single include for module sources, as with the simulator's own SDK.
#ifndef ORBITERSDK_H
#define ORBITERSDK_H
#include "OrbiterAPI.h"
#include "VesselAPI.h"
#endif
