function(orbex_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# The "MMX" forms of the inner loops are written with SSE2 intrinsics or
# vector extensions; x86-64 always has SSE2, so no per-file flags are needed
# there.  Other hosts build the portable fallbacks.
function(orbex_simd_flags target)
endfunction()
