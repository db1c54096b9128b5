#!/usr/bin/env bash
# Runs a demo as a user would: in a window where there is a display,
# headless otherwise.  A key script ends it after a few seconds, and the
# screen as last shown is kept as a PNG screenshot named after the program
# (build/default/tubeview.png and so on).  Exits 1 when the program fails or
# leaves no screenshot.
#
#   tools/run-demo.sh [tubeview | reliefview | frondview | scrollview | paintview]     (tubeview by default)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${ORBEX_BUILD_DIR:-build/default}
demo=${1:-tubeview}
case $demo in
  reliefview | frondview | tubeview | scrollview | paintview) ;;
  *) echo "usage: tools/run-demo.sh [tubeview | reliefview | frondview | scrollview | paintview]" >&2; exit 2 ;;
esac
program=$bin/$demo
if [[ ! -x $program ]]; then
  # Without the default demo built, the machine on its own still shows a picture.
  [[ $# -eq 0 ]] || { echo "run-demo.sh: $program is not built" >&2; exit 1; }
  program=$bin/machinedemo
fi

export ORBEX_SCREENSHOT=${ORBEX_SCREENSHOT:-$(cd "$bin" && pwd)/$(basename "$program").png}
export ORBEX_KEYS=${ORBEX_KEYS:-"wait 6s; Esc"}
# The picture must be this run's: an older file of that name proves nothing.
# A screenshot replaces the file by a rename, so a new one has a new inode.
identity() { stat -c '%i %y' -- "$ORBEX_SCREENSHOT" 2>/dev/null || true; }
before=$(identity)
"$program"
after=$(identity)
if [[ -z $after || $after == "$before" ]]; then
  echo "run-demo.sh: $program left no screenshot $ORBEX_SCREENSHOT" >&2
  exit 1
fi
echo "Screenshot: $ORBEX_SCREENSHOT"
