# The training step of the profile-guided build (cmake/pgo.cmake), run on
# every build: brings the counting build in TREE up to date, and when its
# tvk changed, runs it on lists of every shape and on the example list, with
# the options a board uses, puts the counts beside the objects of the
# optimized build (PROFILE), under the names that build looks for, and
# touches STAMP, on which those objects depend.
#
#   cmake -DSOURCE=DIR -DTREE=DIR -DGENERATOR=... -DCOMPILER=... -DBUILD_TYPE=...
#         -DFLAGS=... -DTYPE_FLAGS=... -DWERROR=ON|OFF -DPROFILE=DIR -DPROFILED=FILES -DSTAMP=FILE
#         -P pgo-train.cmake
#
# PROFILED lists the sources compiled from the counts, relative to SOURCE.

function(run)
  execute_process(COMMAND ${ARGV} WORKING_DIRECTORY "${work}" RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "profile-guided build: failed (${rc}): ${ARGV}\n${out}")
  endif()
endfunction()

set(work "${TREE}")
# Configured again whenever the optimized build's compiler, type or flags
# change: counts fit only objects compiled the same way.
string(TOUPPER "${BUILD_TYPE}" type)
set(settings -G "${GENERATOR}" "-DCMAKE_CXX_COMPILER=${COMPILER}"
    "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
    "-DCMAKE_CXX_FLAGS=${FLAGS} -fprofile-generate -fprofile-update=single"
    "-DCMAKE_CXX_FLAGS_${type}=${TYPE_FLAGS}"
    -DTVK_PGO=OFF -DTVK_PGO_TRAINING=ON -DTVK_TESTS=OFF -DTVK_BENCH=OFF
    "-DTVK_WERROR=${WERROR}")
set(configured "")
if(EXISTS "${TREE}/settings")
  file(READ "${TREE}/settings" configured)
endif()
if(NOT EXISTS "${TREE}/CMakeCache.txt" OR NOT configured STREQUAL "${settings}")
  file(REMOVE_RECURSE "${TREE}")
  file(MAKE_DIRECTORY "${TREE}")
  run("${CMAKE_COMMAND}" -S "${SOURCE}" -B "${TREE}" ${settings})
  file(WRITE "${TREE}/settings" "${settings}")
endif()
run("${CMAKE_COMMAND}" --build "${TREE}" --target tvk tvk-genlist)

set(tvk "${TREE}/tvk")
if(EXISTS "${STAMP}" AND NOT "${tvk}" IS_NEWER_THAN "${STAMP}")
  return()  # the counts are those of this tvk
endif()

# Counts left by an earlier training, of other sources perhaps, would add
# up with the new ones.
set(counts_dir "${TREE}/CMakeFiles/tvk_core.dir")
file(GLOB_RECURSE old LIST_DIRECTORIES false "${counts_dir}/*.gcda")
if(old)
  file(REMOVE ${old})
endif()
set(work "${TREE}/work")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/disk")

# Lists of the benchmarks' shapes, smaller and from other seeds.
set(genlist "${TREE}/tvk-genlist")
run("${genlist}" board 60000 board.lst --seed 1)
run("${genlist}" scattered 400000 scattered.lst --seed 2)
run("${genlist}" flat 20000 flat.lst --seed 3)
run("${genlist}" board 3000 disk.lst --seed 4 --disk-root "${work}/disk")
foreach(list board.lst scattered.lst)
  run("${tvk}" -d -rmap ${list})
  run("${tvk}" -d -A -aJOHN -rmap ${list})
endforeach()
run("${tvk}" -rmap flat.lst)
run("${tvk}" -d -A -f/ARCH0 -rmap board.lst)
run("${tvk}" -d -A -rmap "${SOURCE}/examples/filedirg.000")
# The check creates the disk directories on the first run, and finds them
# all on the second.
run("${tvk}" -cy disk.lst)
run("${tvk}" -cy disk.lst)

# Every file compiled from the counts must have them: the optimized build
# takes a missing one in silence, as a file the training did not reach.
foreach(source IN LISTS PROFILED)
  set(count "${source}.gcda")
  if(NOT EXISTS "${counts_dir}/${count}")
    message(FATAL_ERROR "profile-guided build: the training left no counts for ${source}")
  endif()
  get_filename_component(dir "${PROFILE}/${count}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${counts_dir}/${count}" "${PROFILE}/${count}")
endforeach()
file(REMOVE_RECURSE "${work}")
file(TOUCH "${STAMP}")
