# Runs pngencode on PAM files that picdecode writes, on pictures, and on bad
# command lines and files: what it writes must decode to the same PAM, and
# a failure must leave no output file.
#   cmake -DPNGENCODE=... -DPICDECODE=... -DSOURCE=... -DSCRATCH=... -P pngencode_check.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
set(failures "")

function(run status text)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET TIMEOUT 60)
  if(NOT result STREQUAL "${status}")
    set(failures "${failures}\n  ${ARGN}: exit ${result}, expected ${status}: ${errors}" PARENT_SCOPE)
  elseif(NOT text STREQUAL "-" AND NOT errors MATCHES "${text}")
    set(failures "${failures}\n  ${ARGN}: no \"${text}\" in: ${errors}" PARENT_SCOPE)
  endif()
endfunction()

# A picture through PAM and back, at two levels and interlaced, and as a
# picture re-encoded directly: every decode the same.
foreach(name basn6a08 basn3p08)
  set(picture ${SOURCE}/tests/data/pngsuite/${name}.png)
  run(0 - ${PICDECODE} ${picture} 32 ${SCRATCH}/${name}.pam 2)
  file(READ ${SCRATCH}/${name}.pam want HEX)
  foreach(options "--level;0;--filter;paeth" "--level;9;--interlace;--comment;a test")
    run(0 - ${PNGENCODE} ${options} ${SCRATCH}/${name}.pam ${SCRATCH}/${name}.png)
    run(0 - ${PICDECODE} ${SCRATCH}/${name}.png 32 ${SCRATCH}/again.pam 2)
    file(READ ${SCRATCH}/again.pam got HEX)
    if(NOT got STREQUAL want)
      set(failures "${failures}\n  ${name} with ${options}: decodes differently after pngencode")
    endif()
  endforeach()
  run(0 - ${PNGENCODE} ${picture} ${SCRATCH}/direct.png)
  run(0 - ${PICDECODE} ${SCRATCH}/direct.png 32 ${SCRATCH}/again.pam 2)
  file(READ ${SCRATCH}/again.pam got HEX)
  if(NOT got STREQUAL want)
    set(failures "${failures}\n  ${name}: decodes differently when re-encoded as a picture")
  endif()
endforeach()

# A PPM of two pixels.
string(ASCII 255 ff)
file(WRITE ${SCRATCH}/two.ppm "P6\n# a comment\n2 1\n255\n${ff}AB${ff}${ff}${ff}")
run(0 - ${PNGENCODE} ${SCRATCH}/two.ppm ${SCRATCH}/two.png)
run(0 - ${PICDECODE} ${SCRATCH}/two.png 24 ${SCRATCH}/two.pam)
file(READ ${SCRATCH}/two.pam got HEX)
if(NOT got MATCHES "ff4142ffffff$")
  set(failures "${failures}\n  two.ppm: decodes to ${got}")
endif()

# Bad command lines, files and headers; none leaves an output file.
file(WRITE ${SCRATCH}/short.ppm "P6\n4 4\n255\nabc")
file(WRITE ${SCRATCH}/deep.ppm "P6\n1 1\n65535\nabcdef")
foreach(args "--level;10;a;b" "--filter;best;a;b" "--bogus;a;b" "only-one" "a;b;c")
  run(2 usage ${PNGENCODE} ${args})
endforeach()
run(1 "cannot read" ${PNGENCODE} ${SCRATCH}/missing.pam ${SCRATCH}/none.png)
run(1 "end early" ${PNGENCODE} ${SCRATCH}/short.ppm ${SCRATCH}/none.png)
run(1 "MAXVAL 255" ${PNGENCODE} ${SCRATCH}/deep.ppm ${SCRATCH}/none.png)
run(1 "Format not supported" ${PNGENCODE} ${SOURCE}/README.md ${SCRATCH}/none.png)
if(EXISTS ${SCRATCH}/none.png)
  set(failures "${failures}\n  a failed encode left none.png")
endif()

if(failures)
  message(FATAL_ERROR "pngencode:${failures}")
endif()
