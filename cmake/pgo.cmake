# Profile-guided optimization (TVK_PGO). tvk spends its time in a few loops
# that every list line goes through (the filter, the insertion, the
# writer). From counts of real runs the compiler lays out their branches
# and chooses what to inline better than from its own guesses. So each
# build first makes a counting build of its own sources (in pgo-train/),
# runs it on generated lists of every shape and on the example list, and
# builds tvk_core from the counts. Functions that the training never ran
# are built as they would be without a profile.
#
# The counting build is a build tree of its own, configured like this one,
# because GCC tells a file's local functions apart in the counts by the
# object's path: the two trees give each object the same relative path,
# CMakeFiles/tvk_core.dir/src/..., so the counts fit.

# The files compiled from the counts. The path hash is left as it is: its
# loops are written so that their ends depend on the path alone, and the
# loops that the counts make of them cost a list in no order a few percent.
set(profiled ${TVK_SOURCES})
list(REMOVE_ITEM profiled src/roadmap/path_hash.cpp)

# The counting build compiles with this build's flags, those of its build
# type included: counts fit only objects compiled the same way.
string(TOUPPER "${CMAKE_BUILD_TYPE}" tvk_pgo_type)

set(TVK_PGO_TREE ${PROJECT_BINARY_DIR}/pgo-train)
set(TVK_PGO_STAMP ${TVK_PGO_TREE}/trained)
add_custom_target(tvk_profile
  COMMAND ${CMAKE_COMMAND}
          -DSOURCE=${PROJECT_SOURCE_DIR}
          -DTREE=${TVK_PGO_TREE}
          -DGENERATOR=${CMAKE_GENERATOR}
          -DCOMPILER=${CMAKE_CXX_COMPILER}
          -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
          "-DFLAGS=${CMAKE_CXX_FLAGS}"
          "-DTYPE_FLAGS=${CMAKE_CXX_FLAGS_${tvk_pgo_type}}"
          -DWERROR=${TVK_WERROR}
          -DPROFILE=${PROJECT_BINARY_DIR}/CMakeFiles/tvk_core.dir
          "-DPROFILED=${profiled}"
          -DSTAMP=${TVK_PGO_STAMP}
          -P ${PROJECT_SOURCE_DIR}/cmake/pgo-train.cmake
  BYPRODUCTS ${TVK_PGO_STAMP}
  COMMENT "Counting runs for the profile-guided build"
  VERBATIM)
add_dependencies(tvk_core tvk_profile)
# The counts name no function that the training did not reach, nor any file
# that only the tests use.
set_source_files_properties(${profiled} PROPERTIES
  COMPILE_OPTIONS "-fprofile-use;-fprofile-partial-training;-Wno-missing-profile")
# New counts build tvk_core again.
set_source_files_properties(${TVK_SOURCES} PROPERTIES OBJECT_DEPENDS ${TVK_PGO_STAMP})
