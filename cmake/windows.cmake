# What a Windows build needs besides the sources (see cmake/mingw-w64.cmake):
# the runtime DLLs that tvk-dll.exe and tvk-dos.exe import, beside the
# programs in the build directory so that they run from there, and a
# package that holds everything in one folder.

# A zip is unpacked into one folder: the programs at its top, their DLLs
# beside them, where Windows looks first.
set(CMAKE_INSTALL_BINDIR . CACHE PATH "Programs and their DLLs, in the package's folder")

# libstdc++ and libgcc_s, and winpthread, which both of them import. The
# copies lose their debugging sections (libstdc++ alone carries 20 MB).
# libgcc's DLL is named by the toolchain file: libgcc_s_seh-1.dll for
# x86-64, libgcc_s_dw2-1.dll for i686.
if(NOT TVK_MINGW_LIBGCC_DLL)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(TVK_MINGW_LIBGCC_DLL libgcc_s_dw2-1.dll)
  else()
    set(TVK_MINGW_LIBGCC_DLL libgcc_s_seh-1.dll)
  endif()
endif()
set(TVK_RUNTIME_DLL_COPIES)
foreach(dll libstdc++-6.dll ${TVK_MINGW_LIBGCC_DLL} libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
  endif()
  get_filename_component(path "${path}" REALPATH)
  set(copy ${PROJECT_BINARY_DIR}/${dll})
  add_custom_command(OUTPUT ${copy}
    COMMAND ${CMAKE_STRIP} --strip-debug -o ${copy} ${path}
    DEPENDS ${path}
    COMMENT "Copying ${dll} beside the programs"
    VERBATIM)
  list(APPEND TVK_RUNTIME_DLL_COPIES ${copy})
endforeach()
add_custom_target(tvk_runtime_dlls ALL DEPENDS ${TVK_RUNTIME_DLL_COPIES})
install(FILES ${TVK_RUNTIME_DLL_COPIES} DESTINATION ${CMAKE_INSTALL_BINDIR})

# A version resource in each program: product name, version and a
# description, which Windows shows in the program's properties.
enable_language(RC)
function(tvk_version_resource target description)
  set(TVK_RC_NAME ${target})
  set(TVK_RC_DESCRIPTION "${description}")
  set(rc ${PROJECT_BINARY_DIR}/${target}-version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
