# Read by cpack in a cross build (CPACK_PROJECT_CONFIG_FILE): the Debian
# package's dependencies, computed for the target's architecture.
#
# dpkg-shlibdeps reads the programs' needs from their ELF headers and finds
# the target's libraries under /usr/<triplet>/lib (-l). The version rules
# come from the dpkg records of Debian's cross library packages, which name
# the target's own packages ("libc6:arm64") or themselves
# ("libgcc-s1-arm64-cross"); the package is for that architecture already,
# so both forms become the target's plain package names ("libc6").
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR NOT CPACK_TVK_SHLIBDEPS_PROGRAMS)
  return()
endif()
find_program(TVK_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT TVK_DPKG_SHLIBDEPS)
  message(FATAL_ERROR "dpkg-shlibdeps (dpkg-dev) is needed for the package's dependencies")
endif()
set(arch ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
# dpkg-shlibdeps wants to run beside a debian/control file.
set(work ${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/shlibdeps-${arch})
file(MAKE_DIRECTORY ${work}/debian)
file(TOUCH ${work}/debian/control)
execute_process(
  COMMAND ${TVK_DPKG_SHLIBDEPS} -O -l${CPACK_TVK_TARGET_LIBDIR} ${CPACK_TVK_SHLIBDEPS_PROGRAMS}
  WORKING_DIRECTORY ${work}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^shlibs:Depends=(.+)$")
  message(FATAL_ERROR "dpkg-shlibdeps failed (${rc}): ${err}")
endif()
set(depends "${CMAKE_MATCH_1}")
string(REPLACE ":${arch}" "" depends "${depends}")
string(REPLACE "-${arch}-cross" "" depends "${depends}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
message(STATUS "Depends (${arch}): ${depends}")
