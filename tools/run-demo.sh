#!/usr/bin/env bash
# Runs a demo as a user would: in a window where there is a display,
# headless otherwise.  A key script ends it after a few seconds, and the
# screen as last shown is kept as a PNG screenshot named after the program
# (build/default/tubeview.png and so on).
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

export ORBEX_SCREENSHOT=${ORBEX_SCREENSHOT:-$PWD/$bin/$(basename "$program").png}
export ORBEX_KEYS=${ORBEX_KEYS:-"wait 6s; Esc"}
"$program"
echo "Screenshot: $ORBEX_SCREENSHOT"
