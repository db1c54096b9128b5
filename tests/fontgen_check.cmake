# Runs fontgen into a scratch folder and checks that it makes exactly the
# fonts committed in fonts/ (the generator is deterministic).
#   cmake -DFONTGEN=... -DSOURCE=... -DSCRATCH=... -P fontgen_check.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${FONTGEN} ${SCRATCH} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "fontgen failed: ${result}")
endif()
file(GLOB committed ${SOURCE}/fonts/*.fnt)
list(LENGTH committed count)
if(count EQUAL 0)
  message(FATAL_ERROR "no fonts in ${SOURCE}/fonts")
endif()
foreach(font IN LISTS committed)
  get_filename_component(name ${font} NAME)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${font} ${SCRATCH}/${name}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${name} differs from what fontgen makes")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
