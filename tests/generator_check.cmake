# Runs a deterministic generator into a scratch folder and checks that it
# makes exactly the files committed in one folder of the source tree, and
# that a run which cannot write them whole changes none of them.
#   cmake -DGENERATOR=... -DCOMMITTED=<folder>/<glob> -DSCRATCH=... -P generator_check.cmake
get_filename_component(tool ${GENERATOR} NAME_WE)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(GLOB committed ${COMMITTED})
list(LENGTH committed count)
if(count EQUAL 0)
  message(FATAL_ERROR "nothing committed matches ${COMMITTED}")
endif()

# Fails unless the scratch folder holds the committed files, and nothing else
# that a writer leaves behind (a hidden temporary file).
function(expect_committed run)
  foreach(file IN LISTS committed)
    get_filename_component(name ${file} NAME)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${file} ${SCRATCH}/${name}
                    RESULT_VARIABLE differs)
    if(differs)
      message(FATAL_ERROR "${name} differs from what ${tool} makes (${run})")
    endif()
  endforeach()
  file(GLOB leftovers ${SCRATCH}/.*)
  if(leftovers)
    message(FATAL_ERROR "${tool} left ${leftovers} (${run})")
  endif()
endfunction()

execute_process(COMMAND ${GENERATOR} ${SCRATCH} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${tool} failed: ${result}")
endif()
expect_committed("a plain run")

# Past a file-size limit of 1 KiB, as on a full disk: the run fails and says
# why, and the files from before stay as they were.
execute_process(COMMAND sh -c "ulimit -f 1 && exec \"$0\" \"$1\"" ${GENERATOR} ${SCRATCH}
                RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 1 OR NOT errors MATCHES "File too large")
  message(FATAL_ERROR "${tool} under ulimit -f 1: exit ${result}: ${errors}")
endif()
expect_committed("under ulimit -f 1")
file(REMOVE_RECURSE ${SCRATCH})
