# Manual page, install rules and the Debian package (cpack -G DEB in the build directory).
include(GNUInstallDirs)

# The page is plain roff; configuring it stamps the version and date and fills in the table of
# error addresses, so no extra tool is needed. SOURCE_DATE_EPOCH, when set, makes the date
# reproducible.
string(TIMESTAMP LINEVET_MAN_DATE "%Y-%m-%d" UTC)

# The table of error addresses as the program numbers its blocks, "0101  src/common/text.cc" a
# row, then the block of any file not listed. tests/docs/address_table_test.sh checks the page.
function(linevet_address_table call_sites out)
  set(row_form "^ *{\"(src/[^\"]+)\", 0x([0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f])},?$")
  file(STRINGS ${call_sites} rows REGEX "${row_form}")
  file(STRINGS ${call_sites} unlisted REGEX "kUnlistedBlock = 0x[0-9A-Fa-f]+;")
  if(NOT rows OR NOT unlisted)
    message(FATAL_ERROR "${call_sites}: no table of blocks found for the manual page")
  endif()
  set(table "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "${row_form}" "\\2" number "${row}")
    string(REGEX REPLACE "${row_form}" "\\1" path "${row}")
    string(TOUPPER "${number}" number)
    string(APPEND table "${number}  ${path}\n")
  endforeach()
  string(REGEX MATCH "0x([0-9A-Fa-f]+)" number "${unlisted}")
  string(TOUPPER "${CMAKE_MATCH_1}" number)
  set(${out} "${table}${number}  any other file" PARENT_SCOPE)
endfunction()
set(LINEVET_CALL_SITES ${PROJECT_SOURCE_DIR}/src/common/call_site.cc)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LINEVET_CALL_SITES})
linevet_address_table(${LINEVET_CALL_SITES} LINEVET_ADDRESS_TABLE)
configure_file(${PROJECT_SOURCE_DIR}/man/linevet.1.in ${CMAKE_BINARY_DIR}/linevet.1 @ONLY)

# Installed pages and changelogs are gzipped (-n: no name or time stamp, so the bytes depend only
# on the text). The uncompressed page stays in the build directory for `man ./linevet.1`.
find_program(LINEVET_GZIP gzip REQUIRED)
function(linevet_gzip source target)
  add_custom_command(OUTPUT ${target} COMMAND ${LINEVET_GZIP} -9 -n -c ${source} > ${target}
                     DEPENDS ${source} VERBATIM)
endfunction()

linevet_gzip(${CMAKE_BINARY_DIR}/linevet.1 ${CMAKE_BINARY_DIR}/linevet.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/linevet.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Completion of the options, where bash-completion looks for it.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/linevet.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME linevet)

# The package is built from this project's own sources, so it is a native package and its
# changelog is changelog.gz; its newest entry must name the version being built.
set(LINEVET_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${LINEVET_CHANGELOG})
file(STRINGS ${LINEVET_CHANGELOG} LINEVET_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT LINEVET_CHANGELOG_TOP MATCHES "^linevet \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not version ${PROJECT_VERSION}")
endif()
linevet_gzip(${LINEVET_CHANGELOG} ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Built with the program, so that a build of the program alone (./start.sh) can be installed.
add_custom_target(linevet_compressed_docs DEPENDS ${CMAKE_BINARY_DIR}/linevet.1.gz
                                                  ${CMAKE_BINARY_DIR}/changelog.gz)
add_dependencies(linevet linevet_compressed_docs)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "linevet")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "LINEVET developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "compares the procedures of a multiple procedure file with their program files")
# CPack puts the summary in front of this as the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A text-mode tool that asks five questions, then compares every procedure of a\n\
multiple procedure file line by line with its stand-alone NAME.PRG file and\n\
writes a comparison list to the screen, the printer or LINEVET.LST.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "LINEVET developers")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")

# The program opens the print spooler's client library only when it prints, and runs without it
# otherwise: a recommendation, not a dependency. Where dpkg-shlibdeps is missing, the libraries it
# would find are named by hand.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcups2")
find_program(LINEVET_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(LINEVET_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  if(LINEVET_STATIC_RUNTIME)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  endif()
endif()

include(CPack)
