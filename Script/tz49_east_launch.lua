-- East launch: SRB1 burns and leaves, then SRB2. The headless host has no throttle keys, so
-- the main-engine command a user gives with the throttle is set as the main group's level.
local L = require("fleetlib")
local tz = vessel.get_interface("AmberKite")
L.focus("AmberKite")
L.near(tz:get_mass(), 4020, 1e-6, "launch mass (kg)")
local v0 = tz:get_globalvel()

L.check(L.hud_line_from("SRB1 dV = ") ~= nil, "HUD shows SRB1's dV before it is lit")
L.check(L.hud_line_from("SRB2 dV = ") == nil, "no SRB2 line yet")

tz:set_thrustergrouplevel(THGROUP.MAIN, 1)
proc.skip()
L.equal(L.state(tz, "SOST", 2), 1, "main-engine command: SRB1 burning")
L.check(L.hud_line_from("SRB1 dV = ") == nil, "no stage line while SRB1 burns")

-- 1015 kg at 46234 N and 2867 m/s last about 63 s.
L.wait(65)
local srb1 = vessel.get_interface("TZ49-SRB1")
L.check(srb1 ~= nil, "SRB1 left as TZ49-SRB1")
L.equal(L.state(tz, "SOST", 2), 2, "SRB2 waits unlit")
L.near(tz:get_thrustergrouplevel(THGROUP.MAIN), 0, 1e-12, "main level back at 0")
L.near(tz:get_emptymass(), 1835, 1e-9, "empty mass without SRB1")
L.check(L.hud_line_from("SRB2 dV = ") ~= nil, "HUD shows SRB2's dV while it waits")
fleet.hud_picture("tz49_srb2_waiting")

tz:set_thrustergrouplevel(THGROUP.MAIN, 1)
L.wait(65)
local srb2 = vessel.get_interface("TZ49-SRB2")
L.check(srb2 ~= nil, "SRB2 left as TZ49-SRB2")
L.equal(L.state(tz, "SOST", 2), 4, "both stages gone")
L.near(tz:get_mass(), 1790, 1e-6, "mass now: satellite and its two small tanks (kg)")
L.check(L.hud_line_from("SRB2 dV = ") == nil, "no stage line once both are gone")

-- Each stage adds 2867 ln(m0/m1): 4020 -> 3005 and 2890 -> 1875 kg.
local dv = 2867 * (math.log(4020 / 3005) + math.log(2890 / 1875))
local v1 = tz:get_globalvel()
local gained = L.dot(L.sub(v1, v0), {x = 0, y = 0, z = 1})
L.check(gained > 0.8 * dv, string.format("speed gained along +Z: %.0f m/s of %.0f", gained, dv))
local d1 = L.dist(srb1:get_globalpos(), tz:get_globalpos())
local d2 = L.dist(srb2:get_globalpos(), tz:get_globalpos())
L.wait(1)
L.check(L.dist(srb1:get_globalpos(), tz:get_globalpos()) > d1, "SRB1 falls behind")
L.check(L.dist(srb2:get_globalpos(), tz:get_globalpos()) > d2, "SRB2 falls behind")
L.finish()
