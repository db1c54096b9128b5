# cmake --install: the static libraries, the public headers under
# include/orbex/ (as the sources lay them out, so "orbex.h" and the
# "unit/name.h" paths it includes resolve there), a package configuration
# for find_package(Orbex) and orbex.pc for pkg-config.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ORBEX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Orbex)
set(ORBEX_LIBRARIES orbex orbex_host orbex_machine)

install(TARGETS ${ORBEX_LIBRARIES} EXPORT OrbexTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orbex)
# Headers made at build time (none yet) join the others.
install(DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/generated/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orbex OPTIONAL FILES_MATCHING PATTERN "*.h")
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/orbex)
# The fonts, for LoadFont: the package's Orbex_FONT_DIR and orbex.pc's
# fontdir name the folder.
set(ORBEX_INSTALL_FONTDIR ${CMAKE_INSTALL_DATADIR}/orbex/fonts)
install(DIRECTORY fonts/ DESTINATION ${ORBEX_INSTALL_FONTDIR} FILES_MATCHING PATTERN "*.fnt")
install(EXPORT OrbexTargets NAMESPACE Orbex:: DESTINATION ${ORBEX_INSTALL_CMAKEDIR})

# What the configuration must find again: the libraries are static, so the
# host's private dependency (SDL2 for the window) is needed at the user's
# link, and only there.  Screenshots need nothing: the library writes them.
set(ORBEX_CONFIG_WITH_PNG OFF)
set(ORBEX_CONFIG_WITH_SDL OFF)
if(SDL2_FOUND)
  set(ORBEX_CONFIG_WITH_SDL ON)
endif()
set(ORBEX_PC_PRIVATE_LIBS "")
foreach(found_as SDL2)
  if(${found_as}_FOUND)
    list(APPEND ORBEX_PC_PRIVATE_LIBS ${${found_as}_LDFLAGS})
  endif()
endforeach()
list(JOIN ORBEX_PC_PRIVATE_LIBS " " ORBEX_PC_PRIVATE_LIBS)
configure_package_config_file(cmake/OrbexConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/OrbexConfig.cmake
  INSTALL_DESTINATION ${ORBEX_INSTALL_CMAKEDIR}
  PATH_VARS ORBEX_INSTALL_FONTDIR)
# 0.x: a minor version may change the interface.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/OrbexConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/OrbexConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/OrbexConfigVersion.cmake
        DESTINATION ${ORBEX_INSTALL_CMAKEDIR})

# orbex.pc lists the libraries in link order (a static library before what
# it uses), the host whole (its displays register themselves from static
# initialisers), then the host's own libraries; its prefix is found from
# where the file lies, so the installed tree may be moved.
set(ORBEX_PC_LIBS "-lorbex -Wl,--whole-archive -lorbex_host -Wl,--no-whole-archive -lorbex_machine ${ORBEX_PC_PRIVATE_LIBS}")
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(ORBEX_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
  file(RELATIVE_PATH ORBEX_PC_UP /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" ORBEX_PC_UP "${ORBEX_PC_UP}")
  set(ORBEX_PC_PREFIX "\${pcfiledir}/${ORBEX_PC_UP}")
endif()
configure_file(cmake/orbex.pc.in ${CMAKE_CURRENT_BINARY_DIR}/orbex.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orbex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
