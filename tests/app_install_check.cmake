cmake_minimum_required(VERSION 3.25)
# Installs the build into a fresh prefix and checks that a desktop finds the program there:
# both programs, the desktop entry and its icon at 16, 32 and 48 pixels and scalable, the
# AppStream metainfo, the manual pages and the bash completion.
# cmake -DBUILD_DIR=... -DPREFIX=... -P app_install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(program velmora velmora-catalog)
    if(NOT EXISTS "${PREFIX}/bin/${program}" OR IS_DIRECTORY "${PREFIX}/bin/${program}")
        message(FATAL_ERROR "bin/${program} is not installed")
    endif()
endforeach()

set(entry "${PREFIX}/share/applications/velmora.desktop")
if(NOT EXISTS "${entry}")
    message(FATAL_ERROR "the desktop entry is not installed")
endif()
file(STRINGS "${entry}" lines)
foreach(expected "[Desktop Entry]" "Type=Application" "Name=Velmora" "Exec=velmora" "Icon=velmora")
    if(NOT expected IN_LIST lines)
        message(FATAL_ERROR "the desktop entry lacks the line ${expected}")
    endif()
endforeach()

foreach(pixels 16 32 48)
    set(icon "${PREFIX}/share/icons/hicolor/${pixels}x${pixels}/apps/velmora.png")
    if(NOT EXISTS "${icon}")
        message(FATAL_ERROR "the ${pixels}-pixel icon is not installed")
    endif()
    # PNG signature, then the IHDR chunk: width and height as 32-bit big-endian numbers.
    file(READ "${icon}" header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 32 8 width)
    string(SUBSTRING "${header}" 40 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL pixels OR NOT height EQUAL pixels)
        message(FATAL_ERROR "${icon} is not a ${pixels}x${pixels} PNG picture")
    endif()
endforeach()
foreach(file
        share/icons/hicolor/scalable/apps/velmora.svg
        share/metainfo/org.velmora.catalogue.metainfo.xml
        share/man/man1/velmora.1.gz
        share/man/man1/velmora-catalog.1.gz
        share/bash-completion/completions/velmora-catalog)
    if(NOT EXISTS "${PREFIX}/${file}")
        message(FATAL_ERROR "${file} is not installed")
    endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
