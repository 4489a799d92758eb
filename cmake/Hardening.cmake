# Debian's hardening set for the optimised builds, the one the package ships:
# fortified functions, the stack protector, stack-clash and control-flow
# protection, format checks, full RELRO with immediate binding, and PIE.
#
# The flags come from dpkg-buildflags (with every hardening feature on) where
# it is installed; any flag of the list it does not give (older dpkg leaves out
# stack-clash and control-flow protection) is added here when the compiler
# takes it. They go in front of CMAKE_<LANG>_FLAGS and the linker flags, so a
# user's own CFLAGS, CXXFLAGS and LDFLAGS come later on the command line and
# still win. The sanitizer and fuzzing builds keep their own flags, and an
# unoptimised build gets none: fortification needs the optimiser.

option(QUENLAR_HARDENING "Build optimised builds with Debian's hardening flags" ON)

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
include(CheckPIESupported)

set(QUENLAR_HARDENED_BUILD OFF)
if(NOT QUENLAR_HARDENING OR QUENLAR_SANITIZE OR QUENLAR_FUZZ
   OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  return()
endif()
set(QUENLAR_HARDENED_BUILD ON)

# The hardening words of one dpkg-buildflags variable; the optimisation,
# debug and path-mapping words it also gives are the build's own business.
function(quenlar_dpkg_hardening_words variable out)
  set(words "")
  if(DPKG_BUILDFLAGS)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            "${DPKG_BUILDFLAGS}" --get ${variable}
                    OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status
                    ERROR_QUIET)
    if(status EQUAL 0)
      separate_arguments(all UNIX_COMMAND "${text}")
      foreach(word IN LISTS all)
        if(word MATCHES "^(-D_FORTIFY_SOURCE=|-fstack-protector|-fstack-clash-protection|-fcf-protection|-Wformat|-Werror=format-security|-Wl,-z,)")
          list(APPEND words "${word}")
        endif()
      endforeach()
    endif()
  endif()
  set(${out} "${words}" PARENT_SCOPE)
endfunction()

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
quenlar_dpkg_hardening_words(CPPFLAGS dpkg_cppflags)
quenlar_dpkg_hardening_words(CXXFLAGS dpkg_cxxflags)
quenlar_dpkg_hardening_words(LDFLAGS dpkg_ldflags)

set(compile_words ${dpkg_cppflags} ${dpkg_cxxflags})
set(link_words ${dpkg_ldflags})

# The fallback list: each entry is "<prefix that dpkg's word would start
# with>|<flag>", added when no word of that prefix came from dpkg.
set(compile_fallback
    "-D_FORTIFY_SOURCE=|-D_FORTIFY_SOURCE=2"
    "-fstack-protector|-fstack-protector-strong"
    "-fstack-clash-protection|-fstack-clash-protection"
    "-fcf-protection|-fcf-protection"
    "-Wformat|-Wformat"
    "-Werror=format-security|-Werror=format-security")
foreach(entry IN LISTS compile_fallback)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 prefix)
  list(GET parts 1 flag)
  set(given OFF)
  foreach(word IN LISTS compile_words)
    string(FIND "${word}" "${prefix}" at)
    if(at EQUAL 0)
      set(given ON)
    endif()
  endforeach()
  if(given)
    continue()
  endif()
  string(MAKE_C_IDENTIFIER "QUENLAR_CXX_TAKES${flag}" check)
  if(flag MATCHES "^-D")
    list(APPEND compile_words "${flag}")
  else()
    check_cxx_compiler_flag("${flag}" ${check})
    if(${check})
      list(APPEND compile_words "${flag}")
    endif()
  endif()
endforeach()

foreach(flag -Wl,-z,relro -Wl,-z,now)
  if(NOT flag IN_LIST link_words)
    string(MAKE_C_IDENTIFIER "QUENLAR_LINKER_TAKES${flag}" check)
    check_linker_flag(CXX "${flag}" ${check})
    if(${check})
      list(APPEND link_words "${flag}")
    endif()
  endif()
endforeach()

# PIE as -fPIE and -pie, not as CMake's position-independent code: that
# compiles the static libraries with -fPIC, whose calls between global
# functions must allow for interposition, and costs the printing path a tenth
# of its speed.
check_pie_supported(OUTPUT_VARIABLE pie_problem LANGUAGES CXX)
if(CMAKE_CXX_LINK_PIE_SUPPORTED)
  list(APPEND compile_words -fPIE)
  list(APPEND link_words -pie)
else()
  message(WARNING "Hardening: the linker makes no PIE: ${pie_problem}")
endif()

list(REMOVE_DUPLICATES compile_words)
list(REMOVE_DUPLICATES link_words)
list(JOIN compile_words " " compile_text)
list(JOIN link_words " " link_text)
message(STATUS "Hardening: ${compile_text} ${link_text}")

set(CMAKE_C_FLAGS "${compile_text} ${CMAKE_C_FLAGS}")
set(CMAKE_CXX_FLAGS "${compile_text} ${CMAKE_CXX_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS "${link_text} ${CMAKE_EXE_LINKER_FLAGS}")
