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

# A display number of the server's own choosing, written to a file.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$scratch/display" 2>"$scratch/xvfb.txt" &
server=$!
for _ in $(seq 100); do [[ -s $scratch/display ]] && break; sleep 0.05; done
[[ -s $scratch/display ]] || { echo "Xvfb did not start"; cat "$scratch/xvfb.txt"; exit 1; }

DISPLAY=:$(cat "$scratch/display") ORBEX_DISPLAY=window ORBEX_KEYS="wait 30s; Esc" \
  "$program" </dev/null >"$scratch/out.txt" 2>&1 &
pid=$!
# The start-up lines come after the machine has opened its display.
for _ in $(seq 400); do grep -q "Working drivers" "$scratch/out.txt" && break; sleep 0.05; done
if grep -q "no window can be opened" "$scratch/out.txt"; then
  echo "FAIL: no window on the X server"; cat "$scratch/out.txt"; kill "$pid"; exit 1
fi
kill "$server"
wait "$server" 2>/dev/null
server=
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: still running 5 s after its X server ended"; kill "$pid"; exit 1
fi
wait "$pid"
status=$?
if [[ $status -ne 1 ]] || ! grep -q "the window's display has gone away" "$scratch/out.txt"; then
  echo "FAIL: exit status $status after the X server ended (expected 1 and the reason)"
  cat "$scratch/out.txt"
  exit 1
fi
echo "the program ended with status 1 when its X server went away"
