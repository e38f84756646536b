cmake_minimum_required(VERSION 3.25)
# Checks that the command-line tool is built without any widget library: neither does a
# library it links bring Qt Widgets into its build (its usage requirements define
# QT_WIDGETS_LIB and add its headers), nor does the program need it at run time. Nor does
# it need Qt Gui, Qt Svg or libpq: with their libraries they took 12 of the 20 ms of a
# search's whole run (draw-pattern's own program links Gui and Svg; a COPY looks libpq up
# once Qt's driver loaded it). The linker may drop an unused library from the program,
# so the first check is the one that sees a widget library pulled in through a link.
# cmake -DUSAGE=file -DTOOL=program -DREADELF=readelf -P tool_link_check.cmake
file(READ "${USAGE}" usage)
foreach(mark QT_WIDGETS_LIB QtWidgets)
    string(FIND "${usage}" "${mark}" found)
    if(NOT found EQUAL -1)
        message(FATAL_ERROR "velmora-catalog is built with ${mark}:\n${usage}")
    endif()
endforeach()

execute_process(COMMAND "${READELF}" --dynamic "${TOOL}" RESULT_VARIABLE result OUTPUT_VARIABLE dynamic)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "readelf could not read ${TOOL}: ${result}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")
if(NOT needed MATCHES "libQt6Core")
    message(FATAL_ERROR "the libraries velmora-catalog needs were not read: ${dynamic}")
endif()
foreach(library libQt6Widgets libQt6Gui libQt6Svg libpq)
    if(needed MATCHES "${library}")
        message(FATAL_ERROR "velmora-catalog needs ${library}: ${needed}")
    endif()
endforeach()
