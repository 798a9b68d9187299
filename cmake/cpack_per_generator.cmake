# Read by cpack for each generator.
if(CPACK_GENERATOR STREQUAL "NSIS")
    # Told apart from the program it installs.
    set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_FILE_NAME}-setup)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
    # usr/local/..., to be unpacked at the root, where a build installs by
    # default; the Debian package keeps cpack's /usr. Installed through
    # DESTDIR, as for the Debian package, so that the paths written into the
    # desktop entry and its wrapper are those of the unpacked files.
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr/local)
    set(CPACK_SET_DESTDIR ON)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
