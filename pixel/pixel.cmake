# The span, row and conversion loops are where drawing time goes; they are
# written for the optimiser's loop vectoriser and unroller, which only run
# in full at -O3, so those sources get -O3 in every optimised build.
set_source_files_properties(
  ${CMAKE_CURRENT_SOURCE_DIR}/pixel/color.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pixel/row_converter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pixel/narrow_vector.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/pixel/narrow_vector_wide.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/draw/spans.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/draw/spans_mmx.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/draw/spans_wide.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")
