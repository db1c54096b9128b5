#!/usr/bin/env bash
# The window display on a real X server (Xvfb): a program shows its screen
# in a window, and when the server goes away under it (a lost connection,
# as an X server that ends or a dropped forwarded display) the program ends
# with status 1 and says why, rather than aborting in its exit.
#   window_check.sh PROGRAM SOURCE_DIR     (status 77: no Xvfb here)
set -uo pipefail
program=$1
cd "$2"
command -v Xvfb >/dev/null || { echo "no Xvfb"; exit 77; }
scratch=$(mktemp -d)
server=
cleanup() { [[ -n $server ]] && kill "$server" 2>/dev/null; rm -rf "$scratch"; }
trap cleanup EXIT

# Until the command succeeds; false after a minute, a bound against a hang
# only (a loaded machine may take its time).
wait_until() {
  local end=$((SECONDS + 60))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.05
  done
}

# A display number of the server's own choosing, written to a file.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$scratch/display" 2>"$scratch/xvfb.txt" &
server=$!
wait_until test -s "$scratch/display" || { echo "Xvfb did not start"; cat "$scratch/xvfb.txt"; exit 1; }

# Esc, two minutes in, ends it should nothing else.
DISPLAY=:$(cat "$scratch/display") ORBEX_DISPLAY=window ORBEX_KEYS="wait 120s; Esc" \
  "$program" </dev/null >"$scratch/out.txt" 2>&1 &
pid=$!
# The start-up lines come after the machine has opened its display.
started() { grep -qs "Working drivers" "$scratch/out.txt" || ! kill -0 "$pid" 2>/dev/null; }
wait_until started
if grep -q "no window can be opened" "$scratch/out.txt" || ! grep -q "Working drivers" "$scratch/out.txt"; then
  echo "FAIL: no window on the X server"; cat "$scratch/out.txt"; kill "$pid" 2>/dev/null; exit 1
fi
kill "$server"
wait "$server" 2>/dev/null
server=
ended() { ! kill -0 "$pid" 2>/dev/null; }
if ! wait_until ended; then
  echo "FAIL: still running a minute after its X server ended"; kill "$pid"; exit 1
fi
wait "$pid"
status=$?
if [[ $status -ne 1 ]] || ! grep -q "the window's display has gone away" "$scratch/out.txt"; then
  echo "FAIL: exit status $status after the X server ended (expected 1 and the reason)"
  cat "$scratch/out.txt"
  exit 1
fi
echo "the program ended with status 1 when its X server went away"
