# Copies a text file with every line ended by CR LF, as Windows programs
# (Notepad among them) read text:
#   cmake -DINPUT=<file> -DOUTPUT=<file> -P crlf.cmake
# A line that ends in CR LF already keeps it; the last line gets a line
# end when it lacks one.
cmake_minimum_required(VERSION 3.25)
file(READ ${INPUT} text)
string(REPLACE "\r\n" "\n" text "${text}")
if(NOT text STREQUAL "" AND NOT text MATCHES "\n$")
  string(APPEND text "\n")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
