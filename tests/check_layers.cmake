cmake_minimum_required(VERSION 3.16)

# The device library, the virtual amplifier and the command-line tool must build without a window
# system: no file of theirs may include a Qt Gui or Widgets header, nor a header of the console's user
# interface. Run as a test:
#   cmake -DSOURCE_DIR=<repo> -DGUI_DIRS=<QtGui include dirs> -DWIDGETS_DIRS=<...>
#         -DPROGRAM=<a program on the device library> -DCLI_PROGRAM=<sorvanti-cli> -P check_layers.cmake

set(forbidden_dirs ${GUI_DIRS} ${WIDGETS_DIRS})
set(module_headers)
foreach(dir IN LISTS forbidden_dirs)
    # Only a module's own folder holds its class headers (QPainter, QWidget, ...); the common Qt include
    # root is on both lists and holds none of them.
    get_filename_component(name "${dir}" NAME)
    if(name STREQUAL "QtGui" OR name STREQUAL "QtWidgets")
        file(GLOB headers RELATIVE "${dir}" "${dir}/*")
        list(APPEND module_headers ${headers})
    endif()
endforeach()
list(LENGTH module_headers known)
if(known LESS 100)
    message(FATAL_ERROR "found only ${known} Gui and Widgets headers in '${forbidden_dirs}': cannot check")
endif()

file(GLOB_RECURSE ui_headers RELATIVE "${SOURCE_DIR}/amp" "${SOURCE_DIR}/amp/*.h")
file(GLOB_RECURSE checked "${SOURCE_DIR}/device/*.h" "${SOURCE_DIR}/device/*.cpp" "${SOURCE_DIR}/sim/*.h"
     "${SOURCE_DIR}/sim/*.cpp" "${SOURCE_DIR}/cli/*.h" "${SOURCE_DIR}/cli/*.cpp")
set(found "")
foreach(source IN LISTS checked)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" header "${line}")
        if(header MATCHES "^Qt(Gui|Widgets)/" OR header IN_LIST module_headers OR header IN_LIST ui_headers)
            file(RELATIVE_PATH where "${SOURCE_DIR}" "${source}")
            string(APPEND found "\n  ${where}: ${header}")
        endif()
    endforeach()
endforeach()
# The virtual amplifier's demo entry point runs the console itself, so it is the one exception.
string(REGEX REPLACE "\n  sim/demomain.cpp: [^\n]*" "" found "${found}")
if(found)
    message(FATAL_ERROR
            "the device library, the virtual amplifier or the command-line tool includes user-interface headers:${found}")
endif()
# A program built on those alone must not pull the window system in through a library either.
foreach(program IN ITEMS "${PROGRAM}" "${CLI_PROGRAM}")
    if(NOT program OR NOT CMAKE_HOST_UNIX OR CMAKE_HOST_APPLE)
        continue()
    endif()
    execute_process(COMMAND ldd "${program}" OUTPUT_VARIABLE libraries RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cannot list the shared libraries of ${program}")
    endif()
    if(NOT libraries MATCHES "libQt5Core")
        message(FATAL_ERROR "ldd shows no Qt Core in ${program}: cannot judge its libraries")
    endif()
    if(libraries MATCHES "libQt5(Gui|Widgets)")
        message(FATAL_ERROR "${program}, built without the console's windows, links Qt Gui or Widgets:\n${libraries}")
    endif()
endforeach()
list(LENGTH checked files)
message(STATUS "${files} files of the device library, the virtual amplifier and the command-line tool include no "
               "Gui or Widgets header")
