# Runs picdecode (or pngdecode, its other name) on good and bad command
# lines and checks each exit status and, where it matters, what it says on
# standard error, which starts with the name it was run by.
#   cmake -DPICDECODE=... -DSOURCE=... -DSCRATCH=... -P picdecode_check.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
set(png ${SOURCE}/tests/data/pngsuite/basn0g08.png)
set(out ${SCRATCH}/out.pam)
set(failures "")
get_filename_component(tool ${PICDECODE} NAME_WE)

# expect(STATUS TEXT args...): exit status STATUS and TEXT in standard error
# (TEXT "-" checks nothing).  The machine is small so that /dev/zero ends soon.
function(expect status text)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ORBEX_MEMORY=1M ${PICDECODE} ${ARGN}
                  RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET TIMEOUT 60)
  if(NOT result STREQUAL "${status}")
    set(failures "${failures}\n  ${tool} ${ARGN}: exit ${result}, expected ${status}: ${errors}" PARENT_SCOPE)
  elseif(NOT text STREQUAL "-" AND NOT errors MATCHES "${text}")
    set(failures "${failures}\n  ${tool} ${ARGN}: no \"${text}\" in: ${errors}" PARENT_SCOPE)
  endif()
endfunction()

expect(0 - ${png} 8 ${out})
expect(0 - ${png} 32 ${out} 0x400)
expect(0 - ${png} 24 ${out} 2)
# Numbers are whole numbers or nothing.
foreach(depth 8abc 24.9 4294967304 4294967320 -8 +8 " 8" 0x8 12)
  expect(2 usage ${png} "${depth}" ${out})
endforeach()
foreach(flags junk 1x 0x 0x1g 4294967296 -1 1.0)
  expect(2 usage ${png} 8 ${out} "${flags}")
endforeach()
expect(2 "usage: ${tool} FILE" ${png} 8)
# Every sample picture, and a file of none of the formats.
file(GLOB pictures ${SOURCE}/tests/data/pictures/*)
foreach(picture IN LISTS pictures)
  expect(0 - ${picture} 16 ${out} 2)
endforeach()
expect(1 "^${tool}: error 0x1002: Format not supported" ${SOURCE}/README.md 24 ${out})
# Files that are no PNG file to read.
expect(1 "cannot read .*Is a directory" ${SOURCE}/tests/data 8 ${out})
expect(1 "cannot read .*No such file" ${SCRATCH}/missing.png 8 ${out})
expect(1 "error 0x2005: Out of memory" /dev/zero 8 ${out})
expect(1 "error 0x1003: File error" ${SOURCE}/tests/data/table13-incomplete-code.png 8 ${out})

# Under a file-size limit of 1 KiB the machine's memory cannot be made: the
# run says why and fails with a status, and the old output stays.
file(WRITE ${out} "the old output")
execute_process(COMMAND sh -c "ulimit -f 1 && exec \"$0\" \"$@\"" ${PICDECODE} ${png} 8 ${out}
                RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET TIMEOUT 60)
file(READ ${out} kept)
if(NOT result EQUAL 1 OR NOT errors MATCHES "File too large.*ulimit -f" OR NOT kept STREQUAL "the old output")
  set(failures "${failures}\n  ${tool} under ulimit -f 1: exit ${result}, output \"${kept}\": ${errors}")
endif()

file(REMOVE_RECURSE ${SCRATCH})
if(failures)
  message(FATAL_ERROR "${tool}:${failures}")
endif()
