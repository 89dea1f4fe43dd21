# Checks the DLLs that a Windows program imports, as objdump lists them:
#   cmake -DOBJDUMP=<objdump> -DPROGRAM=<program.exe> -DRUNTIME=<linked|imported>
#         -DLIBGCC=<libgcc's DLL> [-DBESIDE=<folder>] -P imports.cmake
# linked:   the C++ runtime, libgcc and winpthread are linked in: the
#           program imports system DLLs only.
# imported: it imports libstdc++-6.dll and LIBGCC (libgcc_s_seh-1.dll on
#           x86-64, libgcc_s_dw2-1.dll on i686) by name, and
#           every MinGW DLL that it needs, directly or through another, lies
#           in BESIDE.
cmake_minimum_required(VERSION 3.25)
if(NOT LIBGCC)
  message(FATAL_ERROR "LIBGCC, the name of libgcc's DLL, is not given")
endif()
set(runtime_dlls libstdc++-6.dll ${LIBGCC} libwinpthread-1.dll)

# The lower-cased names of the DLLs that `file` imports.
function(imports_of file out)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${file} failed")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^DLL Name: " "" name "${line}")
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" name)
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

imports_of(${PROGRAM} imports)
message(STATUS "${PROGRAM} imports: ${imports}")
# Every Windows program imports kernel32.dll: without it, the list was not read.
if(NOT "kernel32.dll" IN_LIST imports)
  message(FATAL_ERROR "no kernel32.dll among the imports: objdump's list was not understood")
endif()

if(RUNTIME STREQUAL "linked")
  foreach(dll IN LISTS runtime_dlls)
    if(dll IN_LIST imports)
      message(FATAL_ERROR "${PROGRAM} imports ${dll}; its runtime should be linked in")
    endif()
  endforeach()
elseif(RUNTIME STREQUAL "imported")
  foreach(dll libstdc++-6.dll ${LIBGCC})
    if(NOT dll IN_LIST imports)
      message(FATAL_ERROR "${PROGRAM} does not import ${dll}")
    endif()
  endforeach()
  # Follow the MinGW DLLs (lib*.dll) through the folder beside the program.
  set(todo ${imports})
  set(seen)
  while(todo)
    list(POP_FRONT todo dll)
    if(dll IN_LIST seen OR NOT dll MATCHES "^lib.*\\.dll$")
      continue()
    endif()
    list(APPEND seen ${dll})
    if(NOT EXISTS ${BESIDE}/${dll})
      message(FATAL_ERROR "${PROGRAM} needs ${dll}, which is not in ${BESIDE}")
    endif()
    imports_of(${BESIDE}/${dll} more)
    list(APPEND todo ${more})
  endwhile()
  message(STATUS "MinGW DLLs needed, all in ${BESIDE}: ${seen}")
else()
  message(FATAL_ERROR "RUNTIME must be linked or imported")
endif()
