find_program(VELMORA_GZIP gzip REQUIRED)

# velmora_install_manual_page(PAGE SECTION): installs the manual page PAGE (a file beside
# the calling CMakeLists.txt) compressed, as Debian keeps its manual pages.
function(velmora_install_manual_page page section)
    get_filename_component(name "${page}" NAME)
    set(copy "${CMAKE_CURRENT_BINARY_DIR}/${name}")
    add_custom_command(OUTPUT "${copy}.gz"
        COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_CURRENT_SOURCE_DIR}/${page}" "${copy}"
        # -n: no name or time stamp inside, so that the same page gives the same file.
        COMMAND ${VELMORA_GZIP} -9nf "${copy}"
        DEPENDS "${page}"
        COMMENT "Compressing the manual page ${name}")
    add_custom_target(velmora_manual_${name} ALL DEPENDS "${copy}.gz")
    install(FILES "${copy}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
