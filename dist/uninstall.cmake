# SPDX-License-Identifier: GPL-3.0-or-later
# Removes what `cmake --install` puts under the tree's prefix (and DESTDIR, if
# set). The list of files comes from installing into a stage of its own now,
# not from install_manifest.txt, which any later install (the tests' own
# among them) overwrites:
#   cmake --build BUILD --target uninstall
#   cmake -DBUILD=BUILD -DPREFIX=/other/prefix -P dist/uninstall.cmake
if(NOT PREFIX)
  message(FATAL_ERROR "uninstall: no PREFIX given")
endif()
set(stage "${BUILD}/uninstall-stage")
file(REMOVE_RECURSE "${stage}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${stage} ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "uninstall: the list of installed files could not be made (build the tree first):\n${log}")
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES false RELATIVE "${stage}" "${stage}/*")
file(REMOVE_RECURSE "${stage}")
set(removed 0)
foreach(path IN LISTS staged)
  set(target "$ENV{DESTDIR}/${path}")
  if(EXISTS "${target}" OR IS_SYMLINK "${target}")
    message(STATUS "Removing ${target}")
    file(REMOVE "${target}")
    math(EXPR removed "${removed} + 1")
  endif()
endforeach()
message(STATUS "Removed ${removed} files")
