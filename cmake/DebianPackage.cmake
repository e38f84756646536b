# The Debian package of both programs: `cpack -G DEB` in the build folder, after the build.
# What goes into it are the install rules of app/ and tools/; the package installs under
# /usr whatever CMAKE_INSTALL_PREFIX says.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_CONTACT "Velmora catalogue maintainers <maintainers@velmora.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue of the part libraries of the Velmora PCB design suite")
# CPack puts the summary first.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Reads the ASCII exports of Velmora pattern (.lib) and component (.eli)
libraries into an SQL catalog, embedded SQLite or a team's PostgreSQL
database, and searches it as you type: patterns by pad count, mounting
type, pitch and name; components by type, pitch, name pieces and library,
with their manufacturer and datasheet.
.
This package holds the window program velmora and the command-line tool
velmora-catalog.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://velmora.example.org/)
# The libraries the programs link, found by dpkg-shlibdeps; then what they load or start:
# Qt's SQL drivers of the two engines, and what opening a datasheet needs (xdg-open, which
# tells a local file's type by `file` and the shared MIME database).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, xdg-utils, file, shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
# What Debian's policy asks of every package: the licence in its machine-readable copyright
# file and the changelog, compressed without a name or time stamp inside.
set(velmora_changelog "${CMAKE_BINARY_DIR}/changelog.Debian")
add_custom_command(OUTPUT "${velmora_changelog}.gz"
    COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_CURRENT_LIST_DIR}/debian/changelog" "${velmora_changelog}"
    COMMAND ${VELMORA_GZIP} -9nf "${velmora_changelog}"
    DEPENDS "${CMAKE_CURRENT_LIST_DIR}/debian/changelog"
    COMMENT "Compressing the changelog")
add_custom_target(velmora_changelog ALL DEPENDS "${velmora_changelog}.gz")
install(FILES "${CMAKE_CURRENT_LIST_DIR}/debian/copyright" "${velmora_changelog}.gz"
    DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(CPack)
