# Removes what `cmake --install` puts under DESTDIR and the prefix, components
# of the link included (only as long as it is still the link to quenlar).
#
#   DESTDIR=<dir> cmake -DBUILD_DIR=<build tree> -DPREFIX=<prefix> -P cmake/uninstall.cmake
#
# The list of files comes from installing the same build into a scratch
# folder, so it is exactly what the install rules put there, whichever
# install ran before. With a DESTDIR, folders left empty are removed up to it;
# without one, no folder is removed: the prefix's bin/ and share/ are shared
# with every other program.

if(NOT BUILD_DIR OR NOT DEFINED PREFIX)
  message(FATAL_ERROR "usage: DESTDIR=<dir> cmake -DBUILD_DIR=<tree> -DPREFIX=<prefix> -P uninstall.cmake")
endif()
set(destdir "$ENV{DESTDIR}")
if(destdir STREQUAL "/")
  set(destdir "")
endif()

# A scratch folder of its own, so uninstalls that run side by side (the
# tests do) never share one.
execute_process(COMMAND mktemp -d -t quenlar-uninstall.XXXXXX OUTPUT_VARIABLE scratch
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot make a scratch folder")
endif()
foreach(component_option "" "--component;vivo-server-link")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${scratch}"
                          "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                          ${component_option}
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE_RECURSE "${scratch}")
    message(FATAL_ERROR "cannot list the installed files of ${BUILD_DIR}")
  endif()
endforeach()
file(GLOB_RECURSE listed LIST_DIRECTORIES false RELATIVE "${scratch}" "${scratch}/*")
file(REMOVE_RECURSE "${scratch}")

set(folders "")
foreach(path IN LISTS listed)
  set(installed "${destdir}/${path}")
  if(path MATCHES "/vivo-server$")
    if(NOT IS_SYMLINK "${installed}")
      continue()
    endif()
    file(READ_SYMLINK "${installed}" target)
    if(NOT target STREQUAL "quenlar")
      continue()
    endif()
  elseif(NOT EXISTS "${installed}" AND NOT IS_SYMLINK "${installed}")
    continue()
  endif()
  message(STATUS "Removing: ${installed}")
  file(REMOVE "${installed}")
  get_filename_component(folder "${installed}" DIRECTORY)
  list(APPEND folders "${folder}")
endforeach()

if(destdir)
  get_filename_component(top "${destdir}" ABSOLUTE)
  foreach(folder IN LISTS folders)
    get_filename_component(folder "${folder}" ABSOLUTE)
    # Up from the file's folder while it is below DESTDIR and empty.
    while(IS_DIRECTORY "${folder}")
      string(FIND "${folder}" "${top}/" at)
      file(GLOB entries "${folder}/*")
      if(NOT at EQUAL 0 OR entries)
        break()
      endif()
      message(STATUS "Removing: ${folder}/")
      file(REMOVE_RECURSE "${folder}")
      get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
  endforeach()
endif()
