#!/usr/bin/env bash
# tools/check-layers.sh on small trees: each spelling of an upward include
# is found, and includes of system headers or of files below are not.
set -euo pipefail
checker=$(realpath "$1")
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cd "$tree"
git init -q .
mkdir -p memory draw host machine
echo '#pragma once' > draw/primitives.h
echo '#pragma once' > host/render.h
echo '#pragma once' > machine/machine.h

failures=0
expect() {  # expect pass|fail file line
  local want=$1 file=$2 line=$3
  printf '#include <cstdint>\n%s\n' "$line" > "$file"
  git add -A
  if "$checker" "$tree" > out.txt 2>&1; then got=pass; else got=fail; fi
  rm -f "$file"
  git add -A
  if [[ $got != "$want" ]]; then
    echo "$file with '$line': expected $want, got $got"
    cat out.txt
    failures=$((failures + 1))
  fi
}

expect fail memory/block.cpp '#include "draw/primitives.h"'
expect fail memory/block.cpp '#include <draw/primitives.h>'
expect fail memory/block.cpp '#include "../draw/primitives.h"'
expect fail draw/x.cpp '#include "../host/render.h"'
expect fail host/x.cpp '#include <draw/primitives.h>'
# The spans sit below the primitives in the same folder.
expect fail draw/spans_x.cpp '#  include  "primitives.h"'
expect pass draw/x.cpp '#include "primitives.h"'
expect pass memory/block.cpp '#include "machine/machine.h"'
expect pass memory/block.cpp '#include <vector>'
expect pass host/x.cpp '#include "render.h"'
exit $((failures > 0))
