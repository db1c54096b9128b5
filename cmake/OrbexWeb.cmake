# The web build (Emscripten): each demo as a module of its own (NAME.js,
# NAME.wasm and its files packed into NAME.data) beside the page
# web/index.html, all in the build's site/ folder, which any plain static
# server serves.
set(ORBEX_SITE_DIR ${CMAKE_BINARY_DIR}/site)

# The packaged Emscripten's JavaScript optimiser finds its parser (Debian's
# node-acorn) only through NODE_PATH.
if(EXISTS /usr/share/nodejs)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()

# The programs' loops block; they yield to the browser only in the machine's
# refresh wait, and only the functions on the direct calls that lead there
# are built to unwind (indirect calls are taken not to), so the frame code
# runs as it is.
set(ORBEX_WEB_LINK_OPTIONS
  -sASYNCIFY
  -sASYNCIFY_IGNORE_INDIRECT=1
  -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1
  -sMODULARIZE=1
  -sEXIT_RUNTIME=1
  -sENVIRONMENT=web
  "-sEXPORTED_RUNTIME_METHODS=['ENV']")

# orbex_web_program(NAME SOURCE_OR_LIBRARY FILE...): FILEs (relative to the
# source tree) are packed at the same DOS path on the program's drive.
function(orbex_web_program name what)
  if(TARGET ${what})
    add_executable(${name} demos/${name}/main.cpp)
  else()
    add_executable(${name} ${what})
    set(what orbex)
  endif()
  target_link_libraries(${name} PRIVATE ${what})
  orbex_warnings(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORBEX_SITE_DIR})
  target_link_options(${name} PRIVATE ${ORBEX_WEB_LINK_OPTIONS} -sEXPORT_NAME=orbex_${name})
  foreach(file IN LISTS ARGN)
    target_link_options(${name} PRIVATE "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/${file}@/${file}")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/${file})
  endforeach()
endfunction()

set(ORBEX_WEB_TUBE_FILES images/map08.png images/map05.png images/map02.png images/map01.png
  images/orbexsm2.png)
foreach(demo tubeview reliefview frondview scrollview paintview)
  if(TARGET ${demo}_program AND EXISTS ${CMAKE_SOURCE_DIR}/demos/${demo}/main.cpp)
    set(files ${ORBEX_WEB_TUBE_FILES})
    if(demo STREQUAL "reliefview")
      set(files images/bumpchn.png images/bumpimg.png)
    elseif(demo STREQUAL "frondview")
      set(files images/orbexsm2.png)
    elseif(demo STREQUAL "scrollview")
      set(files images/islands.png images/orbexsm2.png)
    elseif(demo STREQUAL "paintview")
      set(files fonts/bold.fnt fonts/smooth.fnt fonts/stroke.fnt)
    endif()
    orbex_web_program(${demo} ${demo}_program ${files})
  endif()
endforeach()
orbex_web_program(drawdemo tools/drawdemo.cpp)
orbex_web_program(textdemo tools/textdemo.cpp fonts/stroke.fnt fonts/smooth.fnt fonts/bold.fnt)

configure_file(web/index.html ${ORBEX_SITE_DIR}/index.html COPYONLY)
