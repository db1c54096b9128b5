# Runs imagegen into a scratch folder and checks that it makes exactly the
# pictures committed in images/ (the generator is deterministic).
#   cmake -DIMAGEGEN=... -DSOURCE=... -DSCRATCH=... -P imagegen_check.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${IMAGEGEN} ${SCRATCH} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "imagegen failed: ${result}")
endif()
file(GLOB committed ${SOURCE}/images/*.png)
foreach(picture IN LISTS committed)
  get_filename_component(name ${picture} NAME)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${picture} ${SCRATCH}/${name}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${name} differs from what imagegen makes")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
