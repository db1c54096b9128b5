#!/usr/bin/env bash
# Programs that draw on a 640 x 480 screen of 16 bits take 15 where the
# card has no 5:6:5 mode: each runs headless on every card with a screen
# (vbe15 among them) to its end, exit status 0, and leaves its screenshot.
#   programs_on_cards_check.sh SOURCE_DIR PROGRAM...
set -uo pipefail
cd "$1"
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
for program in "$@"; do
  for card in vbe2 vbe12 split vbe15; do
    shot=$scratch/$(basename "$program")-$card.png
    ORBEX_DISPLAY=headless ORBEX_CLOCK=virtual ORBEX_CARD=$card ORBEX_KEYS="wait 1s; Esc" \
      ORBEX_SCREENSHOT="$shot" "$program" </dev/null >"$scratch/out.txt" 2>&1
    status=$?
    if [[ $status -ne 0 ]]; then
      echo "FAIL: $program on $card: exit status $status"; cat "$scratch/out.txt"; failures=$((failures + 1))
    elif [[ ! -s $shot ]]; then
      echo "FAIL: $program on $card: no screenshot"; failures=$((failures + 1))
    fi
  done
done
exit $((failures > 0))
