# The Windows package that `cpack -G ZIP` builds in a cross build:
# tvk-<version>-win64.zip (tvk-<version>-win32.zip from a 32-bit build),
# one folder with the three programs, the DLLs that tvk-dll.exe and
# tvk-dos.exe need beside them (cmake/windows.cmake), README.txt,
# LICENSE.txt, an example list in examples\, and the manual page as HTML.
# The text files have CR LF line ends, as Notepad and the programs read
# text on Windows.

# Each text file, copied with CR LF line ends into the build directory
# and installed from there under its name in the package.
set(TVK_PACKAGE_TEXTS)
function(tvk_package_text source destination name)
  set(copy ${PROJECT_BINARY_DIR}/package/${destination}/${name})
  add_custom_command(OUTPUT ${copy}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${source} -DOUTPUT=${copy}
            -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    COMMENT "Writing ${name} with CR LF line ends"
    VERBATIM)
  install(FILES ${copy} DESTINATION ${destination})
  set(TVK_PACKAGE_TEXTS ${TVK_PACKAGE_TEXTS} ${copy} PARENT_SCOPE)
endfunction()
tvk_package_text(${PROJECT_SOURCE_DIR}/docs/README-windows.txt . README.txt)
tvk_package_text(${PROJECT_SOURCE_DIR}/examples/filedirg.000 examples filedirg.000)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  tvk_package_text(${PROJECT_SOURCE_DIR}/LICENSE . LICENSE.txt)
endif()
add_custom_target(tvk_package_texts ALL DEPENDS ${TVK_PACKAGE_TEXTS})

find_program(TVK_MANDOC mandoc)
if(TVK_MANDOC)
  set(TVK_MAN_HTML ${PROJECT_BINARY_DIR}/tvk.html)
  add_custom_command(OUTPUT ${TVK_MAN_HTML}
    COMMAND ${TVK_MANDOC} -Thtml ${PROJECT_SOURCE_DIR}/docs/tvk.1 > ${TVK_MAN_HTML}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/tvk.1
    COMMENT "Writing the manual page as HTML"
    VERBATIM)
  add_custom_target(tvk_man_html ALL DEPENDS ${TVK_MAN_HTML})
  install(FILES ${TVK_MAN_HTML} DESTINATION .)
else()
  message(WARNING "mandoc not found: the package will lack the manual page")
endif()

set(CPACK_PACKAGE_NAME tvk)
set(CPACK_PACKAGE_VENDOR "tvk developers")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CPACK_PACKAGE_FILE_NAME tvk-${PROJECT_VERSION}-win32)
else()
  set(CPACK_PACKAGE_FILE_NAME tvk-${PROJECT_VERSION}-win64)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
include(CPack)
