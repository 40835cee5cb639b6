#!/usr/bin/env python3
"""Checks which way calls go between the host library's files, from its object files' symbols.

The host's rooms are layered: src/world is the world itself; src/api (the simulator's API) and
src/driver (the driver API) are built over it. A file may call into its own room and the rooms
below it; the world never calls up into api/ or driver/, and api/ and driver/ never call each
other. Within the library no two files call each other in a circle. The only references across
those lines are to the interface classes themselves: the world makes the plain vessel's
interface, deletes interfaces and calls module callbacks through them (the constructors and
destructors of VESSEL, VESSEL2 and VESSEL3), and the driver draws the HUD on a sketchpad of its
own (derived from oapi::Sketchpad). Type information and virtual tables are not calls.

usage: check_host_layers.py [--nm NM] OBJECT...   (exit 1 and a list of the faults when a rule is broken)
"""
import os
import re
import subprocess
import sys

ROOMS = ("world", "api", "driver")
ALLOWED_UP = re.compile(r"^(VESSEL[23]?|oapi::Sketchpad)::~?(VESSEL[23]?|Sketchpad)\(")
# Type information and virtual tables are data that a cast or a sanitiser's check reads, not calls.
NOT_A_CALL = re.compile(r"^(typeinfo|typeinfo name|vtable|VTT|construction vtable) for ")


def room_and_name(obj):
    parts = obj.replace("\\", "/").split("/")
    for i in range(len(parts) - 1, -1, -1):
        if parts[i] in ROOMS:
            name = "/".join(parts[i:])
            return parts[i], re.sub(r"\.(cpp\.)?o(bj)?$", "", name)
    sys.exit(f"check_host_layers: {obj} is in none of the rooms {ROOMS}")


NM = "nm"


def symbols(obj):
    out = subprocess.run([NM, "-C", obj], capture_output=True, text=True, check=True).stdout
    defined, used = set(), set()
    for line in out.splitlines():
        m = re.match(r"^(?:[0-9a-fA-F]+)?\s+([A-Za-z])\s+(.*)$", line)
        if not m:
            continue
        kind, sym = m.groups()
        if kind == "U":
            used.add(sym)
        elif kind in "TtWwDdBbRrVv" and kind.isupper() or kind in "Ww":
            defined.add(sym)
    return defined, used


def main(objs):
    files = {}
    for obj in objs:
        room, name = room_and_name(obj)
        defined, used = symbols(obj)
        files[name] = (room, defined, used)
    owner = {}
    for name, (_, defined, _) in files.items():
        for s in defined:
            owner.setdefault(s, name)
    faults = []
    calls = {name: set() for name in files}
    for name, (room, _, used) in files.items():
        for s in sorted(used):
            to = owner.get(s)
            if not to or to == name or NOT_A_CALL.match(s):
                continue
            to_room = files[to][0]
            calls[name].add(to)
            upward = room == "world" and to_room != "world"
            sideways = {room, to_room} == {"api", "driver"}
            if (upward or sideways) and not ALLOWED_UP.match(s):
                faults.append(f"{name} calls {to}: {s}")
    # Circles between files: a depth-first search over the call graph. The world's use of the
    # vessel classes is not a call into api/ (see above), so those edges are left out.
    graph = {n: {t for t in calls[n] if not (files[n][0] == "world" and files[t][0] != "world")} for n in calls}
    state, stack = {}, []

    def visit(n):
        state[n] = 1
        stack.append(n)
        for t in sorted(graph[n]):
            if state.get(t) == 1:
                faults.append("circle: " + " -> ".join(stack[stack.index(t):] + [t]))
            elif t not in state:
                visit(t)
        stack.pop()
        state[n] = 2

    for n in sorted(graph):
        if n not in state:
            visit(n)
    for f in faults:
        print(f)
    if faults:
        return 1
    print(f"check_host_layers: {len(files)} files, calls go down only, no circles")
    return 0


if __name__ == "__main__":
    args = sys.argv[1:]
    if args[:1] == ["--nm"] and len(args) >= 2:
        NM, args = args[1], args[2:]
    if not args:
        sys.exit(__doc__)
    sys.exit(main(args))
