#!/usr/bin/env bash
# tools/run-demo.sh as the quick start uses it: each run leaves the
# screenshot it names, from any build folder, also when it falls back to
# machinedemo (which never starts the library), and fails when none was
# written.
#   run_demo_check.sh SCRIPT BUILD_DIR
set -uo pipefail
script=$1 build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ORBEX_DISPLAY=headless ORBEX_CLOCK=virtual ORBEX_KEYS="wait 1s; Esc"
failures=0
expect() {  # expect STATUS PICTURE DESCRIPTION -- COMMAND...
  local want=$1 picture=$2 what=$3
  shift 4
  "$@" >"$scratch/out.txt" 2>&1
  local got=$?
  if [[ $got -ne $want ]]; then
    echo "FAIL: $what: exit status $got, expected $want"; cat "$scratch/out.txt"; failures=$((failures + 1))
  elif [[ $want -eq 0 && ! -s $picture ]]; then
    echo "FAIL: $what: no picture $picture"; cat "$scratch/out.txt"; failures=$((failures + 1))
  fi
}

# A build folder of its own, absolute (the screenshot's default name is
# made from it), with frondview and machinedemo but no tubeview.
mkdir "$scratch/bin"
ln -s "$build/frondview" "$build/machinedemo" "$scratch/bin/"
expect 0 "$scratch/bin/frondview.png" "frondview, absolute build folder" -- \
  env ORBEX_BUILD_DIR="$scratch/bin" "$script" frondview
# Without tubeview, the machine on its own.
expect 0 "$scratch/bin/machinedemo.png" "machinedemo in place of tubeview" -- \
  env ORBEX_BUILD_DIR="$scratch/bin" "$script"

# A screenshot that cannot be written is a failure, not "Screenshot: ...".
expect 1 "" "screenshot in a missing folder" -- \
  env ORBEX_BUILD_DIR="$scratch/bin" ORBEX_SCREENSHOT="$scratch/missing/shot.png" "$script" frondview
grep -q "left no screenshot" "$scratch/out.txt" || { echo "FAIL: no message for the missing screenshot"; failures=$((failures + 1)); }

[[ $failures -eq 0 ]] && echo "run-demo.sh: all cases pass"
exit $((failures > 0))
