# The manual page, and the Debian package that `cpack -G DEB` builds in a
# build directory: the three programs, the manual page and the example
# list under /usr.
# A Windows build makes a zip instead.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/packaging_win32.cmake)
  return()
endif()

# Debian keeps manual pages gzip-compressed (-n: no name or time stamp in
# the header, so that the same page gives the same bytes). Where gzip is
# missing, the page is installed as it is; man reads either.
set(TVK_MAN_SOURCE ${PROJECT_SOURCE_DIR}/docs/tvk.1)
set(TVK_MAN_DIR ${CMAKE_INSTALL_MANDIR}/man1)
find_program(TVK_GZIP gzip)
if(TVK_GZIP)
  set(TVK_MAN_SUFFIX .1.gz)
  set(TVK_MAN_PAGE ${PROJECT_BINARY_DIR}/man/tvk${TVK_MAN_SUFFIX})
  add_custom_command(OUTPUT ${TVK_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${TVK_GZIP} -9 -n -c ${TVK_MAN_SOURCE} > ${TVK_MAN_PAGE}
    DEPENDS ${TVK_MAN_SOURCE}
    COMMENT "Compressing the manual page"
    VERBATIM)
else()
  set(TVK_MAN_SUFFIX .1)
  set(TVK_MAN_PAGE ${PROJECT_BINARY_DIR}/man/tvk${TVK_MAN_SUFFIX})
  add_custom_command(OUTPUT ${TVK_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E copy ${TVK_MAN_SOURCE} ${TVK_MAN_PAGE}
    DEPENDS ${TVK_MAN_SOURCE}
    VERBATIM)
endif()
add_custom_target(tvk_man_page ALL DEPENDS ${TVK_MAN_PAGE})
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
install(FILES ${TVK_MAN_PAGE} DESTINATION ${TVK_MAN_DIR})

# One page describes all three programs: "man tvk-dll" and "man tvk-dos"
# find it through relative links beside it.
foreach(program tvk-dll tvk-dos)
  file(CREATE_LINK tvk${TVK_MAN_SUFFIX} ${PROJECT_BINARY_DIR}/man/${program}${TVK_MAN_SUFFIX}
       SYMBOLIC)
  install(FILES ${PROJECT_BINARY_DIR}/man/${program}${TVK_MAN_SUFFIX} DESTINATION ${TVK_MAN_DIR})
endforeach()

# The licence, as Debian's machine-readable copyright file: the copyright
# line of LICENSE goes to the Copyright field, and the licence text below it
# becomes the Expat licence's paragraph, every line indented by one blank and
# an empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE TVK_LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" TVK_COPYRIGHT_LINE "${TVK_LICENSE}")
set(TVK_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${TVK_LICENSE}" "Permission is hereby granted" TVK_LICENSE_START)
if(NOT TVK_COPYRIGHT OR TVK_LICENSE_START LESS 0)
  message(FATAL_ERROR "LICENSE: no copyright line or no MIT licence text")
endif()
string(SUBSTRING "${TVK_LICENSE}" ${TVK_LICENSE_START} -1 TVK_LICENSE_TEXT)
string(STRIP "${TVK_LICENSE_TEXT}" TVK_LICENSE_TEXT)
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" TVK_LICENSE_TEXT "${TVK_LICENSE_TEXT}")
string(REPLACE "\n" "\n " TVK_LICENSE_TEXT " ${TVK_LICENSE_TEXT}")
set(TVK_DOC_DIR ${PROJECT_BINARY_DIR}/doc)
file(WRITE ${TVK_DOC_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tvk

Files: *
Copyright: ${TVK_COPYRIGHT}
License: Expat

License: Expat
${TVK_LICENSE_TEXT}
")
install(FILES ${TVK_DOC_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package's changelog, in Debian's format; compressed as the manual page
# is, and under the name Debian gives the changelog of a native package.
set(TVK_CHANGELOG_SOURCE ${PROJECT_SOURCE_DIR}/packaging/changelog)
if(TVK_GZIP)
  set(TVK_CHANGELOG ${TVK_DOC_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${TVK_CHANGELOG}
    COMMAND ${TVK_GZIP} -9 -n -c ${TVK_CHANGELOG_SOURCE} > ${TVK_CHANGELOG}
    DEPENDS ${TVK_CHANGELOG_SOURCE}
    COMMENT "Compressing the changelog"
    VERBATIM)
else()
  set(TVK_CHANGELOG ${TVK_DOC_DIR}/changelog)
  add_custom_command(OUTPUT ${TVK_CHANGELOG}
    COMMAND ${CMAKE_COMMAND} -E copy ${TVK_CHANGELOG_SOURCE} ${TVK_CHANGELOG}
    DEPENDS ${TVK_CHANGELOG_SOURCE}
    VERBATIM)
endif()
add_custom_target(tvk_changelog ALL DEPENDS ${TVK_CHANGELOG})
install(FILES ${TVK_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The example list that the manual's examples use, where Debian keeps a
# package's examples.
install(FILES ${PROJECT_SOURCE_DIR}/examples/filedirg.000 DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# lintian's notes on the package, with the reason for each.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME tvk)

set(CPACK_PACKAGE_NAME tvk)
set(CPACK_PACKAGE_VENDOR "The tvk authors")
# A role, not a person, at a domain reserved for examples: the package has
# no mailing address of its own yet.
set(CPACK_PACKAGE_CONTACT "tvk maintainers <tvk@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bulletin board file area checker and roadmap writer")
# The long description, wrapped as Debian wants it; CPack puts the summary
# in front.
set(CPACK_PACKAGE_DESCRIPTION
"tvk reads the directory list of a bulletin-board system (filedirg.000),
which gives each file area's place in the board's virtual directory tree,
its directory on disk and a description. It checks that every listed disk
directory exists and offers to create the missing ones, and it draws the
virtual directory tree as a roadmap: an indented text tree, with optional
descriptions, ANSI colours, a start directory, and a view for one user
that follows the list's access codes.

The package holds three builds of the same program: tvk, linked
statically; tvk-dll, linked against the shared C and C++ libraries; and
tvk-dos, the DOS flavour.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (from dpkg-dev) finds the libraries that tvk-dll and tvk-dos
# need; the static tvk needs none.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build packages for the target: its toolchain file sets
# CPACK_DEBIAN_PACKAGE_ARCHITECTURE, and the dependencies are computed
# against the target's libraries (cmake/deb-cross-depends.cmake).
if(CMAKE_CROSSCOMPILING AND TVK_TARGET_TRIPLET)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_TVK_TARGET_LIBDIR /usr/${TVK_TARGET_TRIPLET}/lib)
  # Where the build puts the dynamically linked programs (no output
  # directory is set for them).
  set(CPACK_TVK_SHLIBDEPS_PROGRAMS ${PROJECT_BINARY_DIR}/tvk-dll ${PROJECT_BINARY_DIR}/tvk-dos)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/deb-cross-depends.cmake)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

include(CPack)
