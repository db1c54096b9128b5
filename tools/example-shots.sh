#!/usr/bin/env bash
# Remakes the examples' pictures in the README (docs/examples/NAME.png):
# each example run headless under the virtual clock, from the repository's
# root, with the key script of its picture.
#
#   tools/example-shots.sh        (after cmake --build --preset programs)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${ORBEX_BUILD_DIR:-build/default}
out=docs/examples
mkdir -p "$out"
declare -A keys=(
  [hello]="wait 1s; Esc"
  [frame_loop]="wait 1s; Right; wait 1s; Esc"
  [pictures]="wait 1.5s; Esc"
  [text]="wait 1s; Esc"
)
for name in hello frame_loop pictures text; do
  ORBEX_DISPLAY=headless ORBEX_CLOCK=virtual ORBEX_KEYS="${keys[$name]}" \
    ORBEX_SCREENSHOT="$out/$name.png" "$bin/$name" >/dev/null </dev/null
  echo "$out/$name.png"
done
# offscreen sets its own display and names its screenshot itself.
ORBEX_CLOCK=virtual "$bin/offscreen" "$out/offscreen.png" >/dev/null </dev/null
echo "$out/offscreen.png"
