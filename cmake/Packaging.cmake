# Installation layout and the Debian package.
include(GNUInstallDirs)
# Debian looks for the copyright and the changelog under the package's own name.
set(TARNWICK_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tarnwick)

# Where the project's web pages, and the screenshot that software centres show, are published.
set(TARNWICK_HOMEPAGE "https://tarnwick.invalid" CACHE STRING "Home page of the project")

set(TARNWICK_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(TARNWICK_GENERATED_DIR ${PROJECT_BINARY_DIR}/packaging)
find_program(GZIP_PROGRAM gzip REQUIRED)

# Manual pages and the changelog are installed compressed, as Debian's policy asks; -n keeps the
# archives the same from build to build.
function(tarnwick_install_compressed source destination)
    get_filename_component(name ${source} NAME)
    configure_file(${source} ${TARNWICK_GENERATED_DIR}/${name} @ONLY)
    add_custom_command(
        OUTPUT ${TARNWICK_GENERATED_DIR}/${name}.gz
        COMMAND ${GZIP_PROGRAM} -9nkf ${TARNWICK_GENERATED_DIR}/${name}
        DEPENDS ${TARNWICK_GENERATED_DIR}/${name}
        COMMENT "Compressing ${name}")
    list(APPEND TARNWICK_COMPRESSED ${TARNWICK_GENERATED_DIR}/${name}.gz)
    set(TARNWICK_COMPRESSED ${TARNWICK_COMPRESSED} PARENT_SCOPE)
    install(FILES ${TARNWICK_GENERATED_DIR}/${name}.gz DESTINATION ${destination})
endfunction()

tarnwick_install_compressed(${TARNWICK_PACKAGING_DIR}/man/tarnwick.1 ${CMAKE_INSTALL_MANDIR}/man1)
tarnwick_install_compressed(${TARNWICK_PACKAGING_DIR}/man/tarnwick-cli.1
                            ${CMAKE_INSTALL_MANDIR}/man1)
tarnwick_install_compressed(${TARNWICK_PACKAGING_DIR}/changelog ${TARNWICK_DOCDIR})
add_custom_target(tarnwick_packaging_files ALL DEPENDS ${TARNWICK_COMPRESSED})

install(FILES ${TARNWICK_PACKAGING_DIR}/copyright DESTINATION ${TARNWICK_DOCDIR})
install(FILES ${TARNWICK_PACKAGING_DIR}/org.tarnwick.Tarnwick.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The metadata in the source is valid as it stands (appstreamcli validate), with the placeholder
# home page; the installed one points at TARNWICK_HOMEPAGE.
file(READ ${TARNWICK_PACKAGING_DIR}/org.tarnwick.Tarnwick.metainfo.xml TARNWICK_METAINFO)
string(REPLACE "https://tarnwick.invalid" "${TARNWICK_HOMEPAGE}" TARNWICK_METAINFO
               "${TARNWICK_METAINFO}")
file(CONFIGURE OUTPUT ${TARNWICK_GENERATED_DIR}/org.tarnwick.Tarnwick.metainfo.xml
     CONTENT "${TARNWICK_METAINFO}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${TARNWICK_PACKAGING_DIR}/org.tarnwick.Tarnwick.metainfo.xml)
install(FILES ${TARNWICK_GENERATED_DIR}/org.tarnwick.Tarnwick.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_HOMEPAGE_URL ${TARNWICK_HOMEPAGE})
set(CPACK_PACKAGE_VENDOR "The Tarnwick developers")
set(CPACK_PACKAGE_CONTACT "The Tarnwick developers <developers@tarnwick.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "repair stale archive paths in the launchers of a games storage")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarnwick walks a games storage, one folder per game, and tests the archive\n\
path in the Exec line of each game's desktop entry file. Where the path names\n\
no file, it rewrites it to the first archive of the folder that matches a\n\
mask and saves the file, changing nothing else. It comes as a window and as\n\
the command-line program tarnwick-cli.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
