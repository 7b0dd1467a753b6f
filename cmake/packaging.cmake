# Install rules and packages. A native Linux build installs the two programs,
# their manual pages, the read-me, the copyright and the example firmware, and
# packs them as a Debian package; a Windows cross build packs its program,
# WINIO.dll, the example HEX files, the licence and a short read-me as a zip.
# Installing needs only what the programs' build made, and tools every Debian
# system has (gzip).
include(GNUInstallDirs)

set(PINSMITH_PACKAGE_CONTACT "PINSMITH developers <maintainers@pinsmith.org>"
    CACHE STRING "Maintainer named in the packages and their changelog")

# Texts that carry the version of project() (or the maintainer) are filled in
# here, so that each lives once.
set(PINSMITH_DOC_DIR ${PROJECT_BINARY_DIR}/doc)
set(PINSMITH_MAN_PAGES "")
foreach(page pinsmith pinsmith-dos)
  configure_file(${PROJECT_SOURCE_DIR}/doc/${page}.1 ${PINSMITH_DOC_DIR}/${page}.1 @ONLY)
  list(APPEND PINSMITH_MAN_PAGES ${PINSMITH_DOC_DIR}/${page}.1)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/doc/debian/copyright.in ${PINSMITH_DOC_DIR}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/doc/debian/changelog.in ${PINSMITH_DOC_DIR}/changelog @ONLY)

# Compressed as Debian wants them: the most, and without a time stamp, so that
# the same sources give the same package. Redone whenever the texts are.
function(pinsmith_gzip file)
  find_program(PINSMITH_GZIP gzip)
  if(NOT PINSMITH_GZIP)
    message(FATAL_ERROR "gzip is needed to compress ${file}")
  endif()
  execute_process(COMMAND ${PINSMITH_GZIP} -9 -n -c INPUT_FILE ${file} OUTPUT_FILE ${file}.gz
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endfunction()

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
  # The zip: the program, the DLL it loads, the example firmware, the licence
  # and the read-me, in one folder whose read-me commands run as it is unpacked.
  if(TARGET pinsmith-win32 AND TARGET WINIO)
    # The licence with Windows line ends, beside the program.
    configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt @ONLY
                   NEWLINE_STYLE CRLF)
    install(PROGRAMS $<TARGET_FILE:pinsmith-win32> $<TARGET_FILE:WINIO> DESTINATION .)
    # The example HEX files the read-me's commands use, so they run as unpacked.
    install(FILES ${PINSMITH_WIN32_README} ${PROJECT_BINARY_DIR}/LICENSE.txt
                  ${PROJECT_SOURCE_DIR}/examples/blink/blink.hex
                  ${PROJECT_SOURCE_DIR}/examples/blink/blink.eep.hex
            DESTINATION .)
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
foreach(file ${PINSMITH_MAN_PAGES} ${PINSMITH_DOC_DIR}/changelog)
  pinsmith_gzip(${file})
endforeach()
install(FILES ${PINSMITH_DOC_DIR}/pinsmith.1.gz ${PINSMITH_DOC_DIR}/pinsmith-dos.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The copyright (the licence, in Debian's machine-readable format) and the
# changelog where Debian's tools look for them.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PINSMITH_DOC_DIR}/copyright
              ${PINSMITH_DOC_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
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
