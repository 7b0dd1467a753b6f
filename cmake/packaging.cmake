# Install rules and packages. A native Linux build installs the two programs,
# their manual pages, the read-me and the example firmware, and packs them as a
# Debian package; a Windows cross build packs its program, WINIO.dll and a
# short read-me as a zip. Installing needs only what the programs' build made.
include(GNUInstallDirs)

set(PINSMITH_PACKAGE_CONTACT "PINSMITH developers <pinsmith@example.org>"
    CACHE STRING "Maintainer named in the packages")

# The Windows read-me is written in every build (it is cheap, and the tests
# check it everywhere), with the line ends a Windows editor expects.
set(PINSMITH_WIN32_README ${PROJECT_BINARY_DIR}/README.txt)
configure_file(${PROJECT_SOURCE_DIR}/doc/win32/README.txt.in ${PINSMITH_WIN32_README} @ONLY
               NEWLINE_STYLE CRLF)

set(CPACK_PACKAGE_NAME pinsmith)
set(CPACK_PACKAGE_VENDOR "PINSMITH developers")
set(CPACK_PACKAGE_CONTACT "${PINSMITH_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "in-system programmer for AVR chips on a parallel-port ISP cable")
set(CPACK_STRIP_FILES ON)
# A source package (make package_source) holds the sources, not the build
# trees or the repository.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build[^/]*/" "\\\\.swp$" "/flash\\\\.bin$"
                              "/eeprom\\\\.bin$" "/chip\\\\.bin$")

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # The zip: the program, the DLL it loads and the read-me, in one folder that
  # runs as it is unpacked.
  if(TARGET pinsmith-win32 AND TARGET WINIO)
    install(PROGRAMS $<TARGET_FILE:pinsmith-win32> $<TARGET_FILE:WINIO> DESTINATION .)
    install(FILES ${PINSMITH_WIN32_README} DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME pinsmith-${PROJECT_VERSION}-win32)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    include(CPack)
  else()
    message(STATUS "pinsmith-win32 or WINIO is not built here: no zip")
  endif()
  return()
endif()

install(TARGETS pinsmith pinsmith-dos RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/pinsmith.1 ${PROJECT_SOURCE_DIR}/doc/pinsmith-dos.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/blink/blink.hex
              ${PROJECT_SOURCE_DIR}/examples/blink/blink.eep.hex
              ${PROJECT_SOURCE_DIR}/examples/blink/blink2313.hex
              ${PROJECT_SOURCE_DIR}/examples/blink/blink2313.eep.hex
              ${PROJECT_SOURCE_DIR}/examples/blink/blink.c
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The long description; the summary above is its first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "PINSMITH writes and verifies the flash and EEPROM of ten Atmel AVR chips
(AT90S1200 to ATmega32) from Intel HEX files, through a simple ISP cable on a
PC parallel port, and tests the cable. It includes a simulated cable and chip
(the bench) for trying it out without hardware.")
# Everything lives under /usr, as a Debian package's files must: CPack's
# packaging prefix for DEB, whatever CMAKE_INSTALL_PREFIX says.
include(CPack)
