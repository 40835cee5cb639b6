-- Beside its scenario (Script raise): raises the signal mast with K, checks its animations, its
-- HUD line, its state line and the crate riding on its tip, then lowers it again.
local L = require("fleetlib")
local mast = vessel.get_interface("Mast")
local crate = vessel.get_interface("Crate")

-- The crate's height above the mast's centre, along the mast (the mast keeps its attitude).
local function crate_height() return L.sub(crate:get_globalpos(), mast:get_globalpos()).y end

L.equal(L.state(mast, "MAST", 1), 0, "the mast starts down")
L.near(crate_height(), 1.25, 1e-6, "crate on the lowered tip")
L.check(L.hud_line("Mast: DOWN 0%  [K]") ~= nil, "HUD shows the mast down")

L.press(OAPI_KEY.K)
L.equal(L.state(mast, "MAST", 1), 1, "K raises the mast")
L.wait(2)
L.near(mast:get_animation(0), 0.5, 0.02, "halfway up after 2 s")
L.check(L.hud_line_from("Mast: RAISING") ~= nil, "HUD shows it raising")
L.wait(2.5)
L.equal(L.state(mast, "MAST", 1), 2, "up after 4 s")
L.near(mast:get_animation(0), 1, 1e-9, "mast animation at its end")
L.near(crate_height(), 5.25, 1e-6, "crate rides on the raised tip")
local head = mast:get_animation(1)
L.wait(2)
L.near(mast:get_animation(1) - head, 0.25, 0.01, "the head turns a quarter in 2 s")

L.press(OAPI_KEY.K)
L.wait(4.5)
L.equal(L.state(mast, "MAST", 1), 0, "K lowers it again")
L.near(crate_height(), 1.25, 1e-6, "crate back on the lowered tip")
L.finish()
