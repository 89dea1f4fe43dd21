# The Windows package that `cpack -G ZIP` builds in a cross build:
# tvk-<version>-win64.zip (tvk-<version>-win32.zip from a 32-bit build), one folder with the three programs, the DLLs
# that tvk-dll.exe and tvk-dos.exe need beside them (cmake/windows.cmake),
# the manual page as HTML and the README.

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
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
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
