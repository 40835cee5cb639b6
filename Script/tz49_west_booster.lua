-- West booster: throttled to half thrust, then thrown off with J before it is spent.
local L = require("fleetlib")
local tz = vessel.get_interface("AmberKite")
L.focus("AmberKite")
L.near(tz:get_mass(), 2040, 1e-6, "launch mass (kg)")
L.check(L.hud_line("[J] = Jettison Booster") ~= nil, "HUD offers J")
local booster_tank = 2
local full = tz:get_propellantmass(booster_tank)

tz:set_thrustergrouplevel(THGROUP.MAIN, 0.5)
L.wait(10)
L.equal(L.state(tz, "SOST", 2), 1, "booster lit")
-- 1000 N at Isp 2500 m/s burns 0.4 kg/s at full thrust, 0.2 at half.
L.near(full - tz:get_propellantmass(booster_tank), 2, 0.01, "propellant burnt in 10 s at half thrust (kg)")
tz:set_thrustergrouplevel(THGROUP.MAIN, 0)
L.wait(1)
L.equal(L.state(tz, "SOST", 2), 1, "a throttled-back booster stays on")
fleet.hud_picture("tz49_booster_on")

L.press(OAPI_KEY.J)
L.check(vessel.get_interface("TZ49-Booster") ~= nil, "J: the booster left as TZ49-Booster")
L.equal(L.state(tz, "SOST", 2), 2, "booster gone")
L.equal(tz:get_propellantcount(), 2, "the booster's tank went with it")
L.near(tz:get_mass(), 1790, 1e-6, "mass now (kg)")
L.check(L.hud_line("[J] = Jettison Booster") == nil, "the J line is gone")
local count = #fleet.vessels()
L.press(OAPI_KEY.J)
L.equal(#fleet.vessels(), count, "a second J throws off nothing")
L.finish()
