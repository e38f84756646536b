# Tests of the program and its main window (included from CMakeLists.txt beside this file).
find_package(Qt6 REQUIRED COMPONENTS Test)

# Loaded into the real program by the process tests; see support/probe/WindowProbe.cpp.
add_library(velmora_window_probe MODULE support/probe/WindowProbe.cpp support/probe/WindowProbe.json)
target_link_libraries(velmora_window_probe PRIVATE Qt6::Widgets)
set_target_properties(velmora_window_probe PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/plugins/generic)

velmora_add_test(app_window_tests SOURCES app_window_tests.cpp support/ErrorBoxWatch.cpp support/ErrorBoxWatch.h
    LIBS velmora_app velmora_testmain_widgets Qt6::Test)

velmora_add_test(app_process_tests SOURCES app_process_tests.cpp LIBS Qt6::Core)
add_dependencies(app_process_tests velmora velmora_window_probe)
target_compile_definitions(app_process_tests PRIVATE
    VELMORA_PROGRAM="$<TARGET_FILE:velmora>"
    VELMORA_PROBE_PLUGINS="${CMAKE_CURRENT_BINARY_DIR}/plugins")

add_test(NAME app_install_check COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-check
    -P ${CMAKE_CURRENT_SOURCE_DIR}/app_install_check.cmake)

velmora_add_test(import_page_tests SOURCES import_page_tests.cpp support/ErrorBoxWatch.cpp support/ErrorBoxWatch.h
    LIBS velmora_app velmora_testmain_widgets Qt6::Test)

# Not a test: draws docs/directory-import.png (see support/probe/directory-import-shot.sh).
add_executable(DirectoryImportShot support/probe/DirectoryImportShot.cpp)
target_link_libraries(DirectoryImportShot PRIVATE velmora_app)

velmora_add_test(fault_tests SOURCES fault_tests.cpp support/ErrorBoxWatch.cpp support/ErrorBoxWatch.h
    LIBS velmora_app velmora_testmain_widgets Qt6::Test)
velmora_add_test(bad_input_tests SOURCES bad_input_tests.cpp support/ErrorBoxWatch.cpp support/ErrorBoxWatch.h
    LIBS velmora_app velmora_testmain_widgets Qt6::Test)

# The window on the tests' desktop screen and, under the names below, on smaller ones.
velmora_add_test(window_fit_tests SOURCES window_fit_tests.cpp LIBS velmora_app velmora_testmain_widgets Qt6::Test)
foreach(screen laptop-1366x768 wide-1400x900)
    add_test(NAME window_fit_tests_${screen} COMMAND window_fit_tests)
    set_tests_properties(window_fit_tests_${screen} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${VELMORA_TEST_SCREENS}/${screen}.json" TIMEOUT 900)
endforeach()
velmora_add_test(check_page_tests SOURCES check_page_tests.cpp support/ErrorBoxWatch.cpp support/ErrorBoxWatch.h
    LIBS velmora_app velmora_testmain_widgets Qt6::Test)

# Not a test: draws docs/check-catalog.png (see support/probe/check-catalog-shot.sh).
add_executable(CheckPageShot support/probe/CheckPageShot.cpp)
target_link_libraries(CheckPageShot PRIVATE velmora_app)
