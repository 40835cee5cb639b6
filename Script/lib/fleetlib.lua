-- Helpers shared by the scenario library's scripts: keys pressed and held as a user would,
-- a few vector sums, EVA moves along the parent's point, and the checks a script makes at its
-- end. Load with: local L = require("fleetlib")
local M = {}

local failures, checks = 0, 0

local function where(level)
  local info = debug.getinfo(level + 1, "Sl")
  if not info then return "?" end
  return info.short_src .. ":" .. info.currentline
end

-- ----- checks ------------------------------------------------------------------------------

-- Each check is printed ("ok" or "FAIL") and recorded for the run report (fleet.check) with the
-- script line that made it (`at`: the caller of L.check, L.near or L.equal).
local function record(ok, what, line, at)
  checks = checks + 1
  if not ok then failures = failures + 1 end
  fleet.check(ok, what, line, at)
  return ok
end

function M.check(cond, what)
  local at = where(2)
  if cond then return record(true, what, "  ok    " .. what, at) end
  return record(false, what, "  FAIL  " .. what .. "  (" .. at .. ")", at)
end

function M.near(value, expected, tol, what)
  local at = where(2)
  local ok = type(value) == "number" and math.abs(value - expected) <= tol
  if ok then
    local shown = string.format("%s = %.4f", what, value)
    return record(true, shown, "  ok    " .. shown, at)
  end
  local shown = string.format("%s = %s, expected %.4f +- %g", what, tostring(value), expected, tol)
  return record(false, shown, "  FAIL  " .. shown .. "  (" .. at .. ")", at)
end

function M.equal(value, expected, what)
  local at = where(2)
  if value == expected then
    local shown = what .. " = " .. tostring(value)
    return record(true, shown, "  ok    " .. shown, at)
  end
  local shown = what .. " = " .. tostring(value) .. ", expected " .. tostring(expected)
  return record(false, shown, "  FAIL  " .. shown .. "  (" .. at .. ")", at)
end

-- Ends the script: exit code 0 when every check held, 1 otherwise.
function M.finish()
  term.out(string.format("%d checks, %d failed", checks, failures))
  oapi.exit(failures == 0 and 0 or 1)
end

-- ----- time and keys -----------------------------------------------------------------------

function M.wait(seconds) proc.wait_simdt(seconds) end

-- One key press (with modifier keys held), as the keyboard sends it: the focus vessel gets it
-- in the next frame, which is flown before this returns.
function M.press(key, ...)
  oapi.simulatebufferedkey(key, ...)
  proc.skip()
end

-- Keys held down together for a while of simulation time.
function M.hold(seconds, ...)
  fleet.hold_key(...)
  proc.wait_simdt(seconds)
  fleet.release_key(...)
end

-- Keys held down together for a number of frames.
function M.hold_frames(frames, ...)
  if frames <= 0 then return end
  fleet.hold_key(...)
  proc.wait_frames(frames)
  fleet.release_key(...)
end

function M.focus(name)
  oapi.set_focusobject(name)
end

-- ----- state -------------------------------------------------------------------------------

-- The k-th value of a vessel's own state line (k from 1), or nil.
function M.state(v, tag, k)
  local values = v:state_values(tag)
  return values and values[k]
end

-- The HUD line with this text (UTF-8) as the focus vessel draws it now, or nil.
function M.hud_line(text)
  for _, line in ipairs(fleet.hud_draw()) do
    if line.text == text then return line end
  end
  return nil
end

-- The first HUD line that begins with this text (UTF-8), for lines that carry a value, or nil.
function M.hud_line_from(prefix)
  for _, line in ipairs(fleet.hud_draw()) do
    if line.text:sub(1, #prefix) == prefix then return line end
  end
  return nil
end

function M.note(text)
  for _, n in ipairs(fleet.annotations()) do
    if n.text == text then return n end
  end
  return nil
end

-- ----- vectors -----------------------------------------------------------------------------

function M.sub(a, b) return {x = a.x - b.x, y = a.y - b.y, z = a.z - b.z} end
function M.add(a, b) return {x = a.x + b.x, y = a.y + b.y, z = a.z + b.z} end
function M.dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z end
function M.len(a) return math.sqrt(M.dot(a, a)) end
function M.dist(a, b) return M.len(M.sub(a, b)) end

-- Global position of one of a vessel's attachment points.
function M.point_pos(v, toparent, index)
  local h = v:get_attachmenthandle(toparent, index)
  local pos = v:get_attachmentparams(h)
  return v:local2global(pos)
end

-- The first attachment point whose id begins with `prefix`, and its index.
function M.point_by_id(v, toparent, prefix)
  for i = 0, v:get_attachmentcount(toparent) - 1 do
    local h = v:get_attachmenthandle(toparent, i)
    local id = v:get_attachmentid(h)
    if id and id:sub(1, #prefix) == prefix then return h, i end
  end
  return nil
end

-- The vessel attached at a point (for a point to a parent: the parent), or nil.
function M.attached(v, toparent, index)
  local h = v:get_attachmenthandle(toparent, index)
  return h and v:get_attachmentstatus(h)
end

-- ----- EVA ---------------------------------------------------------------------------------

-- EV1's keypad keys in linear mode: the axis of the astronaut's own frame each one moves along.
local MOVE_KEYS = {
  x = {plus = OAPI_KEY.NUMPAD3, minus = OAPI_KEY.NUMPAD1},
  y = {plus = OAPI_KEY.NUMPAD2, minus = OAPI_KEY.NUMPAD8},
  z = {plus = OAPI_KEY.NUMPAD6, minus = OAPI_KEY.NUMPAD9},
}

-- Moves a held EV1 (in focus, linear mode) by d, given in its own frame, one axis after the
-- other: each keypad key moves it 0.5 m per second of simulation time.
function M.move_ev(d, order)
  for axis in (order or "xyz"):gmatch(".") do
    local amount = d[axis]
    local step = 0.5 * oapi.get_simstep()
    if step <= 0 then step = 0.5 * 0.02 end
    local frames = math.floor(math.abs(amount) / step + 0.5)
    local key = amount > 0 and MOVE_KEYS[axis].plus or MOVE_KEYS[axis].minus
    M.hold_frames(frames, key)
  end
end

-- Moves EV1 so that the global point `from` (carried rigidly by EV1) lands on the global point
-- `to`.
function M.bring(ev, from, to, order)
  local d = M.sub(ev:global2local(to), ev:global2local(from))
  M.move_ev(d, order)
end

-- Global position of an astronaut's hand point.
function M.hand(ev) return M.point_pos(ev, false, 0) end

return M
