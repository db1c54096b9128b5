#!/usr/bin/env bash
# Runs the bump-mapping demo as a user would: in a window where there is a
# display, headless otherwise.  A key script ends it after a few seconds, and
# the screen as last shown is kept as a PNG screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${ORBEX_BUILD_DIR:-build/default}
program=$bin/reliefview
[[ -x $program ]] || program=$bin/machinedemo

export ORBEX_SCREENSHOT=${ORBEX_SCREENSHOT:-$PWD/$bin/demo.png}
export ORBEX_KEYS=${ORBEX_KEYS:-"wait 6s; Esc"}
"$program"
echo "Screenshot: $ORBEX_SCREENSHOT"
