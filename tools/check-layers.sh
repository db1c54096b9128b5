#!/usr/bin/env bash
# Fails when a file of the library, the machine or the host includes a file
# of a layer above its own.
#
# A layer is a set of files, not always a whole folder: the start-step
# declarations and the error codes of core/ sit below memory, the font
# files of text/ below the graphics core that loads the system font, and
# the device record of device/ below the video driver that fills it in,
# while device creation, which binds the drawing and transfer slots, sits
# above both units that own those slots.  Each file takes the first entry
# below that matches it, so a folder's specific files come before its
# default entry; a new file falls under its folder's default.
#
# The host is apart: it includes the machine and itself only, and nothing
# else includes it.
#
# Every include that names a file of the tree counts, however it is
# written: "draw/spans.h", <draw/spans.h>, "spans.h" beside the including
# file, or a path with ./ and ../ in it.  Includes that name no file of the
# tree (<cstdint>, <SDL.h>) are the system's.
#
# Usage: tools/check-layers.sh [tree]   (default: the repository this script
# is in; the tree must be a git work tree)
set -euo pipefail
set -f  # the table's globs are matched, never expanded
cd "${1:-$(dirname "$0")/..}"

# rank  layer                           files (globs)
layers=(
  "0  machine                          machine/*"
  "1  error codes and start steps      core/error.h core/cpu_features.h core/cpu_features.cpp core/startup.h core/variant_table.h core/graphic_data_buffer.h"
  "2  memory and selectors             memory/*"
  "3  pixel formats                    pixel/pixel_traits.h pixel/color.h pixel/color.cpp pixel/simd.h pixel/simd_wide.h pixel/channel_ops.h"
  "4  span and row routines            draw/spans* draw/raster_routines.* draw/fill_patterns.* draw/startup.cpp"
  "5  streams and inflate              formats/stream* formats/inflate*"
  "6  font files                       text/font.h text/font.cpp"
  "7  graphics core                    core/graphics_core* core/error.cpp text/system_font*"
  "8  row converters                   pixel/*"
  "9  images and the device record     device/image* device/device.h"
  "10 drivers and library start        video/* core/library*"
  "11 per-pixel primitives and lines   draw/*"
  "12 image transfer                   transfer/*"
  "13 device creation                  device/*"
  "14 text drawing                     text/*"
  "15 PNG                              formats/*"
  "16 timing                           timing/*"
  "17 start sequence                   core/startup.cpp core/* orbex.h"
)

# The table as parallel lists: the rank, the layer name and one glob each.
ranks=() names=() globs=()
for entry in "${layers[@]}"; do
  read -r rank rest <<<"$entry"
  name=${rest%%  *}
  for glob in ${rest#"$name"}; do
    ranks+=("$rank") names+=("$name") globs+=("$glob")
  done
done

declare -A layer_of
lookup() {  # sets `found` to "rank name" of a path, or empty
  if [[ ! -v layer_of[$1] ]]; then
    layer_of[$1]=""
    local i
    for i in "${!globs[@]}"; do
      # shellcheck disable=SC2053  # the pattern is a glob
      if [[ $1 == ${globs[i]} ]]; then
        layer_of[$1]="${ranks[i]} ${names[i]}"
        break
      fi
    done
  fi
  found=${layer_of[$1]}
}

failures=0
files=$(git ls-files -co --exclude-standard -- machine host memory core pixel draw device video \
          transfer text formats timing orbex.h | grep -E '\.(h|cpp|inc)$')
# The tree's path of what `file` includes as written (`spelled`, with its
# quotes or brackets), or nothing when it names no file of the tree.
resolve() {  # file spelled -> sets `resolved`
  local file=$1 spelled=$2 name=${2:1:-1} candidates=()
  resolved=""
  # A quoted name is looked for beside the including file first.
  [[ $spelled == \"* ]] && candidates+=("$(dirname "$file")/$name")
  candidates+=("$name")
  local candidate
  for candidate in "${candidates[@]}"; do
    candidate=$(realpath -m --relative-to=. -- "$candidate")
    if [[ -f $candidate && $candidate != ../* ]]; then
      resolved=$candidate
      return
    fi
  done
}

for file in $files; do
  [[ -f $file ]] || continue
  includes=()
  while IFS= read -r spelled; do
    resolve "$file" "$spelled"
    [[ -n $resolved ]] && includes+=("$resolved")
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*(["<][^">]+[">]).*/\1/p' "$file")
  for included in "${includes[@]}"; do
    if [[ $file == host/* ]]; then
      [[ $included == machine/* || $included == host/* ]] && continue
      echo "$file (host) includes $included: the host includes the machine and itself only"
      failures=$((failures + 1))
      continue
    fi
    if [[ $included == host/* ]]; then
      echo "$file includes $included: only the host includes the host"
      failures=$((failures + 1))
      continue
    fi
    lookup "$file"
    own=$found
    lookup "$included"
    other=$found
    [[ -n $own && -n $other ]] || continue
    if ((${other%% *} > ${own%% *})); then
      echo "$file (${own#* }) includes $included (${other#* }), a layer above it"
      failures=$((failures + 1))
    fi
  done
done

if ((failures > 0)); then
  echo "$failures upward includes"
  exit 1
fi
echo "layers: no upward includes"
