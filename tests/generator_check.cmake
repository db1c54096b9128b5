# Runs a deterministic generator into a scratch folder and checks that it
# makes exactly the files committed in one folder of the source tree.
#   cmake -DGENERATOR=... -DCOMMITTED=<folder>/<glob> -DSCRATCH=... -P generator_check.cmake
get_filename_component(tool ${GENERATOR} NAME_WE)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${GENERATOR} ${SCRATCH} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${tool} failed: ${result}")
endif()
file(GLOB committed ${COMMITTED})
list(LENGTH committed count)
if(count EQUAL 0)
  message(FATAL_ERROR "nothing committed matches ${COMMITTED}")
endif()
foreach(file IN LISTS committed)
  get_filename_component(name ${file} NAME)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${file} ${SCRATCH}/${name}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${name} differs from what ${tool} makes")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
