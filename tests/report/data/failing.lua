-- A run whose checks fail, for the report's browser test: one check holds, two do not, at
-- different times, with a key pressed between them.
local L = require("fleetlib")
term.out("one check that holds, then two that do not")
L.check(true, "the satellite is there")
L.wait(2)
L.check(false, "a check made to fail")
L.press(OAPI_KEY.K)
L.wait(3)
L.equal(1, 2, "a value made to differ")
L.wait(1)
L.finish()
