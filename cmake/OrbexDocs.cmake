# The `docs` target: the HTML reference of the public headers, by Doxygen,
# in docs/html of the build folder.  A public declaration without a ///
# comment fails it.  Without Doxygen there is no such target.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND OR NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()
set(ORBEX_DOCS_OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/docs)
set(ORBEX_DOCS_INPUT "")
set(ORBEX_DOCS_DEPENDS "")
foreach(header IN LISTS ORBEX_PUBLIC_HEADERS)
  string(APPEND ORBEX_DOCS_INPUT " \\\n  ${PROJECT_SOURCE_DIR}/${header}")
  list(APPEND ORBEX_DOCS_DEPENDS ${PROJECT_SOURCE_DIR}/${header})
endforeach()
string(APPEND ORBEX_DOCS_INPUT " \\\n  ${PROJECT_SOURCE_DIR}/docs/reference/mainpage.md")
configure_file(docs/reference/Doxyfile.in ${ORBEX_DOCS_OUTPUT}/Doxyfile @ONLY)
add_custom_command(OUTPUT ${ORBEX_DOCS_OUTPUT}/html/index.html
  COMMAND ${DOXYGEN_EXECUTABLE} ${ORBEX_DOCS_OUTPUT}/Doxyfile
  DEPENDS ${ORBEX_DOCS_OUTPUT}/Doxyfile ${ORBEX_DOCS_DEPENDS}
    ${PROJECT_SOURCE_DIR}/docs/reference/mainpage.md
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "The reference of the public headers (Doxygen)"
  VERBATIM)
add_custom_target(docs DEPENDS ${ORBEX_DOCS_OUTPUT}/html/index.html)
# The same check among the tests, so that a public name without its comment
# fails the test run before it lands.
if(ORBEX_BUILD_TESTS)
  add_test(NAME Docs.EveryPublicDeclarationHasItsComment
    COMMAND ${DOXYGEN_EXECUTABLE} ${ORBEX_DOCS_OUTPUT}/Doxyfile
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endif()
