# The public interface of Orbex: the headers a program of the library
# includes.  These, and only these, are installed (under include/orbex/, as
# the sources lay them out), read by the reference (the `docs` target) and
# included by orbex.h.  Every other header is internal (the vector layer,
# the variant tables, the span, row and per-pixel routines, the units'
# *_internal.h) and is neither installed nor documented in the reference.
#
# A new public header: add it here and to orbex.h, give each of its
# declarations a /// comment, and include only headers of this list from
# it (the configure step checks both).
set(ORBEX_PUBLIC_HEADERS
  orbex.h
  machine/machine.h
  core/startup.h
  core/error.h
  memory/memory.h
  pixel/color.h
  pixel/row_converter.h
  device/image.h
  device/device.h
  device/pages.h
  device/mouse.h
  draw/fill_patterns.h
  draw/shapes.h
  transfer/transfer.h
  transfer/cross_fade_images.h
  transfer/effects.h
  text/font.h
  text/text.h
  text/clipped_lines.h
  formats/stream.h
  formats/stream_collect.h
  formats/inflate.h
  formats/png.h
  formats/deflate.h
  formats/png_writer.h
  formats/picture.h
  timing/cpu_info.h
  timing/stopwatch.h
)

# Installed headers must compile where the internal ones are not: each
# public header includes public headers only, and orbex.h includes them all.
function(orbex_check_public_headers)
  set(problems "")
  foreach(header IN LISTS ORBEX_PUBLIC_HEADERS)
    file(STRINGS ${PROJECT_SOURCE_DIR}/${header} lines REGEX "^#include \"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
      if(NOT included IN_LIST ORBEX_PUBLIC_HEADERS)
        string(APPEND problems "\n  ${header} includes ${included}, which is not public")
      endif()
      if(header STREQUAL "orbex.h")
        list(APPEND from_orbex ${included})
      endif()
    endforeach()
  endforeach()
  foreach(header IN LISTS ORBEX_PUBLIC_HEADERS)
    if(NOT header STREQUAL "orbex.h" AND NOT header IN_LIST from_orbex)
      string(APPEND problems "\n  orbex.h does not include ${header}")
    endif()
  endforeach()
  if(problems)
    message(FATAL_ERROR "The public headers (cmake/OrbexPublicHeaders.cmake):${problems}")
  endif()
endfunction()
