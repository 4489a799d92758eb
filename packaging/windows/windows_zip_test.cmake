# The Windows download as a user gets it: the zip holds quenlar.exe, LICENSE
# and README-windows.txt at its top level and nothing else, the README has
# CRLF line ends, and the quenlar.exe unpacked from it, alone in a fresh
# folder, runs under wine and prints the build's version.
#
#   cmake -DZIP=... -DVERSION_LINE="quenlar X.Y.Z" -DPROGRAM=<built quenlar.exe>
#         -DWINE_RUN=scripts/wine-run -DWINE_PREFIX=... -DWORK_DIR=<scratch folder>
#         -P windows_zip_test.cmake

foreach(name ZIP VERSION_LINE PROGRAM WINE_RUN WINE_PREFIX WORK_DIR)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "windows_zip_test.cmake needs -D${name}=...")
  endif()
endforeach()

if(NOT EXISTS "${ZIP}")
  message(FATAL_ERROR "${ZIP} is missing: build it with `make windows-zip` "
                      "(cmake --build --preset windows --target windows-zip)")
endif()
if("${PROGRAM}" IS_NEWER_THAN "${ZIP}")
  message(FATAL_ERROR "${ZIP} is older than ${PROGRAM}: build it again with `make windows-zip`")
endif()

function(run_checked)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
                  WORKING_DIRECTORY "${WORK_DIR}" TIMEOUT 60)
  if(NOT status EQUAL 0)
    string(JOIN " " command ${ARGN})
    message(FATAL_ERROR "`${command}` failed (${status}):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Exactly these entries, flat: no folder, no other file.
run_checked("${CMAKE_COMMAND}" -E tar tf "${ZIP}")
string(REGEX REPLACE "\n$" "" entries "${out}")
string(REPLACE "\n" ";" entries "${entries}")
list(SORT entries)
set(expected LICENSE README-windows.txt quenlar.exe)
if(NOT entries STREQUAL expected)
  message(FATAL_ERROR "${ZIP} holds [${entries}], not [${expected}]")
endif()

run_checked("${CMAKE_COMMAND}" -E tar xf "${ZIP}")
file(GLOB unpacked LIST_DIRECTORIES true RELATIVE "${WORK_DIR}" "${WORK_DIR}/*")
list(SORT unpacked)
if(NOT unpacked STREQUAL expected)
  message(FATAL_ERROR "unpacking ${ZIP} gave [${unpacked}], not [${expected}]")
endif()

# Read as bytes, "0d 0a ..." (file(READ) as text drops every CR).
file(READ "${WORK_DIR}/README-windows.txt" readme HEX)
string(REGEX REPLACE "(..)" "\\1 " readme "${readme}")
string(REPLACE "0d 0a " "" without_crlf "${readme}")
if(without_crlf STREQUAL readme OR " ${without_crlf}" MATCHES " 0[ad] ")
  message(FATAL_ERROR "README-windows.txt in ${ZIP} does not end every line with CRLF")
endif()

# No DLL lies beside it here: a program that needed one would not start.
run_checked("${WINE_RUN}" "${WINE_PREFIX}" "${WORK_DIR}/quenlar.exe" --version)
string(STRIP "${out}" version)
if(NOT version STREQUAL VERSION_LINE)
  message(FATAL_ERROR "the zip's quenlar.exe --version printed \"${version}\", not \"${VERSION_LINE}\"")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
