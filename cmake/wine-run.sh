#!/bin/sh
# Runs a Windows program of the cross build under wine:  wine-run.sh PREFIX [PROGRAM [ARGS...]]
# PREFIX is the build's own wine prefix; the first run creates it (`wineboot -i`, once, even when
# tests start in parallel); without a PROGRAM that is all it does. The program's output and exit
# code are passed on.
set -e
prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No Mono or Gecko: console programs need neither, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/.fleet-ready" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -f "$prefix/.fleet-ready" ]; then
            wineboot -i >/dev/null 2>&1
            wineserver -w
            touch "$prefix/.fleet-ready"
        fi
    ) 9>"$prefix.lock"
fi
[ $# -gt 0 ] || exit 0
# Wine's server and services start with the first program of a session and stay a few seconds
# after the last one ends, holding on to that program's standard error: CTest, reading it, would
# wait for them. So the program's standard error goes through a file of its own.
err=$(mktemp)
trap 'rm -f "$err"' EXIT
rc=0
wine "$@" 2>"$err" || rc=$?
cat "$err" >&2
exit $rc
