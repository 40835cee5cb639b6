// Pictures and records of a run, for the runner and the tests: includes the header of each.
#ifndef FLEET_SCRIPT_PICTURES_H
#define FLEET_SCRIPT_PICTURES_H

#include "hud_picture.h"   // the HUD as an SVG of the screen, and the HUD pictures of a run
#include "run_event.h"     // what happened, as the timeline and the report show it
#include "state_lines.h"   // each vessel's saved state lines and their values
#include "svg.h"           // what the SVG pictures share
#include "timeline.h"      // the timeline of animations and statuses, and its SVG
#include "trace.h"         // the CSV trace

#endif  // FLEET_SCRIPT_PICTURES_H
