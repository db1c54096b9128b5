# A single-configuration build with no type chosen compiles at -O0, ten to
# thirty times slower than optimised.  At the top level the type becomes
# RelWithDebInfo; as a subproject the user's empty type stays as it is and
# the Orbex targets alone get -O2.  A type the user chose is never changed.
get_property(ORBEX_MULTI_CONFIG GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
set(ORBEX_DEFAULT_OPTIMISE OFF)
if(NOT ORBEX_MULTI_CONFIG AND NOT CMAKE_BUILD_TYPE)
  if(PROJECT_IS_TOP_LEVEL)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING
      "Build type (RelWithDebInfo when none is given)" FORCE)
    message(STATUS "Orbex: no build type chosen; building RelWithDebInfo")
  else()
    set(ORBEX_DEFAULT_OPTIMISE ON)
    message(STATUS "Orbex: no build type chosen; the Orbex targets are built with -O2")
  endif()
endif()

function(orbex_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(ORBEX_DEFAULT_OPTIMISE)
    target_compile_options(${target} PRIVATE -O2)
  endif()
endfunction()

# The "MMX" forms of the inner loops are written with SSE2 intrinsics or
# vector extensions; x86-64 always has SSE2, so no per-file flags are needed
# there.  Other hosts build the portable fallbacks.
function(orbex_simd_flags target)
endfunction()
