# Shared build settings and the helpers every folder uses.
#
# Each subsystem folder is one static library whose sources are every .cpp under
# its src/ (globbed, so adding a file needs no CMake edit) and whose tests are
# every .cpp under its tests/, linked into one GoogleTest binary. A file whose
# name starts with posix_ builds everywhere but on Windows, one whose name
# starts with windows_ only on Windows: the platform's half of an interface.

set(QUENLAR_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion)

function(quenlar_apply_options target)
  target_compile_options(${target} PRIVATE ${QUENLAR_WARNINGS})
  if(QUENLAR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(QUENLAR_FUZZ)
  # Every library carries libFuzzer's coverage and the sanitizers, and a failed
  # internal check aborts (base/src/check.cpp) so the fuzzer keeps the input.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(QUENLAR_FUZZING)
elseif(QUENLAR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Drops from the list in <sources_var> the files of the other platform.
function(quenlar_platform_sources sources_var)
  if(WIN32)
    list(FILTER ${sources_var} EXCLUDE REGEX "/posix_[^/]*$")
  else()
    list(FILTER ${sources_var} EXCLUDE REGEX "/windows_[^/]*$")
  endif()
  set(${sources_var} "${${sources_var}}" PARENT_SCOPE)
endfunction()

# quenlar_library(<target> SOURCES_DIR <dir> [EXCLUDE <regex>] DEPS <libs...>)
function(quenlar_library target)
  cmake_parse_arguments(ARG "" "SOURCES_DIR;EXCLUDE" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_SOURCES_DIR}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/tests/")
  quenlar_platform_sources(sources)
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT sources)
    # A folder whose code has not been written yet still yields a library.
    set(placeholder "${CMAKE_CURRENT_BINARY_DIR}/${target}_placeholder.cpp")
    file(WRITE "${placeholder}" "// no sources yet\n")
    set(sources "${placeholder}")
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  quenlar_apply_options(${target})
endfunction()

# quenlar_tests(<target> TESTS_DIR <dir> [EXCLUDE <regex>] DEPS <libs...>)
function(quenlar_tests target)
  if(NOT QUENLAR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TESTS_DIR;EXCLUDE" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_TESTS_DIR}/*.cpp")
  quenlar_platform_sources(sources)
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  quenlar_apply_options(${target})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
                       WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endfunction()
