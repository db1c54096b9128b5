#!/usr/bin/env bash
# Remakes docs/paintview.png: paintview run headless under the virtual clock
# from the repository's root (for its fonts), painted by a mouse script of
# clicks and drags on its tools and colours, with some text typed by a key
# script; the screenshot is taken as it ends.
#
#   tools/paintview-picture.sh    (after cmake --build --preset default)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${ORBEX_BUILD_DIR:-build/default}
out=${1:-docs/paintview.png}

# The layout of demos/paintview/program.h: tools 58 pixels wide along the
# top, colours 40 wide along the bottom.
tool() { case $1 in pen) n=0;; line) n=1;; rect) n=2;; box) n=3;; oval) n=4;; disc) n=5;;
  poly) n=6;; polyf) n=7;; fill) n=8;; text) n=9;; erase) n=10;; esac; click $((n * 58 + 29)) 12; }
colour() { click $(($1 * 40 + 20)) 468; }
script="" seconds=0
event() { script+="$1; wait 60ms; "; seconds=$((seconds + 60)); }
move() { event "move $1 $2"; }
click() { move "$1" "$2"; event "press left"; event "release left"; }
# drag X1 Y1 X2 Y2 ...: pressed at the first point, let go at the last.
drag() { move "$1" "$2"; event "press left"; shift 2
  while [ $# -gt 0 ]; do move "$1" "$2"; shift 2; done; event "release left"; }

colour 13; tool box; drag 0 300 639 455                  # the sea
colour 9; tool box; drag 0 24 639 300                    # the sky
colour 7; tool disc; drag 540 90 580 130                 # the sun
colour 10; tool oval; drag 540 90 590 140
colour 11; tool polyf; for p in "60 300" "200 140" "330 300"; do click $p; done
event "press right"; event "release right"               # a hill
colour 5; tool polyf; for p in "260 300" "420 180" "560 300"; do click $p; done
event "press right"; event "release right"
colour 1; tool rect; drag 120 330 240 420                # a boat's sail, outlined
colour 3; tool fill; click 180 380
colour 15; tool box; drag 100 420 270 440
colour 4; tool pen; drag 300 360 320 350 340 370 360 350 380 370 400 350 420 370
colour 0; tool line; drag 430 60 470 80; drag 470 80 500 60
colour 12; tool disc; drag 600 400 620 420
# The caption: F chooses the bold font while the strokes go on, then the
# letters are typed where the text tool was clicked.
fontAt=$seconds
colour 0; tool text; click 20 36
keys="wait ${fontAt}ms; f; wait $((seconds - fontAt + 500))ms"
for key in P a i n t e d Space w i t h Space O r b e x; do keys+="; wait 50ms; $key"; done
ORBEX_DISPLAY=headless ORBEX_CLOCK=virtual ORBEX_MOUSE="$script" ORBEX_KEYS="$keys; wait 500ms; Esc" \
  ORBEX_SCREENSHOT="$out" "$bin/paintview" >/dev/null </dev/null
echo "$out"
