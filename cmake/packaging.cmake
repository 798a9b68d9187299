# What dump2obj installs and the packages made of it: on Windows the program's
# resources, a ZIP and an NSIS installer; elsewhere a Debian package and a
# tar.gz with the program, its manual page, a desktop entry and its icon.
# Included after the dump2obj target is defined.

include(GNUInstallDirs)
# Directories of the packages get the same mode whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(DUMP2OBJ_SUMMARY "Converts mesh dump files to Wavefront OBJ and MTL files")
# The one name of the copyright holder, the company of the version information and the
# publisher of the Apps entry.
set(DUMP2OBJ_HOLDER "the dump2obj developers")
set(DUMP2OBJ_COPYRIGHT "Copyright (C) 2026 ${DUMP2OBJ_HOLDER}")
set(DUMP2OBJ_ICON_DIR ${PROJECT_SOURCE_DIR}/packaging)

# The manual page's header shows the project's version.
configure_file(doc/dump2obj.1.in doc/dump2obj.1 @ONLY)

# Writes SOURCE's text to OUTPUT with CR LF line ends, which every Windows
# editor shows as lines.
function(dump2obj_copy_as_crlf source output)
    file(READ ${source} text)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${output} "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

# dump2obj.exe's icon, version information and manifest.
function(dump2obj_add_windows_resources)
    # Windows gives a version four numbers, and refuses to start a program whose manifest has
    # fewer: those project() leaves out are 0.
    set(version)
    foreach(part MAJOR MINOR PATCH TWEAK)
        set(number "${PROJECT_VERSION_${part}}")
        if(number STREQUAL "")
            set(number 0)
        endif()
        list(APPEND version ${number})
    endforeach()
    list(JOIN version "," DUMP2OBJ_VERSION_COMMAS)
    list(JOIN version "." DUMP2OBJ_VERSION_DOTS)
    set(DUMP2OBJ_ICON ${DUMP2OBJ_ICON_DIR}/dump2obj.ico)
    set(DUMP2OBJ_MANIFEST ${PROJECT_BINARY_DIR}/dump2obj.exe.manifest)
    configure_file(src/main/dump2obj.exe.manifest.in ${DUMP2OBJ_MANIFEST} @ONLY)
    configure_file(src/main/dump2obj.rc.in dump2obj.rc @ONLY)
    set(DUMP2OBJ_VERSION_DOTS ${DUMP2OBJ_VERSION_DOTS} PARENT_SCOPE)  # the installer's too
    target_sources(dump2obj PRIVATE ${PROJECT_BINARY_DIR}/dump2obj.rc)
    # windres sees neither file as a dependency of the .rc by itself.
    set_property(SOURCE ${PROJECT_BINARY_DIR}/dump2obj.rc APPEND PROPERTY OBJECT_DEPENDS
                 ${DUMP2OBJ_ICON} ${DUMP2OBJ_MANIFEST})
endfunction()

# The manual page as plain text with CR LF line ends, for the Windows packages.
function(dump2obj_add_text_manual)
    find_program(DUMP2OBJ_GROFF groff)
    if(NOT DUMP2OBJ_GROFF)
        message(FATAL_ERROR "The Windows packages need groff to write the manual as text: "
                            "install Debian's groff-base")
    endif()
    set(manual ${PROJECT_BINARY_DIR}/MANUAL.txt)
    add_custom_command(
        OUTPUT ${manual}
        COMMAND ${CMAKE_COMMAND} -DGROFF=${DUMP2OBJ_GROFF}
                -DPAGE=${PROJECT_BINARY_DIR}/doc/dump2obj.1 -DOUTPUT=${manual}
                -P ${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake
        DEPENDS ${PROJECT_BINARY_DIR}/doc/dump2obj.1 ${PROJECT_SOURCE_DIR}/cmake/render_manual.cmake
        COMMENT "Writing the manual as text")
    add_custom_target(dump2obj_text_manual ALL DEPENDS ${manual})
    install(FILES ${manual} DESTINATION .)
endfunction()

# Writes SOURCE compressed to OUTPUT as Debian wants manual pages and
# changelogs: at gzip's best, without a time stamp, so the same source gives
# the same file.
function(dump2obj_gzip source output)
    find_program(DUMP2OBJ_GZIP gzip REQUIRED)
    execute_process(COMMAND ${DUMP2OBJ_GZIP} -9 --no-name --stdout ${source}
                    OUTPUT_FILE ${output}
                    COMMAND_ERROR_IS_FATAL ANY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

# The Debian changelog's latest entry must be the project's version.
function(dump2obj_check_changelog changelog)
    file(STRINGS ${changelog} first_line LIMIT_COUNT 1)
    string(REPLACE "." "\\." version_pattern ${PROJECT_VERSION})
    if(NOT first_line MATCHES "^dump2obj \\(${version_pattern}\\) ")
        message(FATAL_ERROR "${changelog} begins with \"${first_line}\": "
                            "add an entry for version ${PROJECT_VERSION} at its top")
    endif()
endfunction()

# Installs TEMPLATE, configured when it is installed: the paths it names are
# then those of the prefix it goes to, also when cpack installs it.
function(dump2obj_install_configured template destination permissions)
    get_filename_component(name ${template} NAME)
    string(REGEX REPLACE "\\.in$" "" name ${name})
    set(configured ${PROJECT_BINARY_DIR}/install-time/${destination}/${name})
    install(CODE "
        set(DUMP2OBJ_DESKTOP_WRAPPER
            \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/dump2obj/dump2obj-desktop\")
        configure_file(\"${template}\" \"${configured}\" @ONLY)
        file(INSTALL \"${configured}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${destination}\"
             FILE_PERMISSIONS ${permissions})")
endfunction()

if(WIN32)
    enable_language(RC)
    dump2obj_add_windows_resources()
    dump2obj_add_text_manual()
    dump2obj_copy_as_crlf(doc/readme-windows.txt ${PROJECT_BINARY_DIR}/README.txt)
    dump2obj_copy_as_crlf(LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt)
    # A Windows program keeps its files in one folder of its own.
    install(TARGETS dump2obj RUNTIME DESTINATION .)
    install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
    install(FILES examples/chair.txt DESTINATION examples)
else()
    install(TARGETS dump2obj)
    # Debian's packages carry no comment or bare note section: neither is of use to a user.
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/dump2obj\"
                COMMAND_ERROR_IS_FATAL ANY)
        endif()")
    dump2obj_gzip(${PROJECT_BINARY_DIR}/doc/dump2obj.1 ${PROJECT_BINARY_DIR}/doc/dump2obj.1.gz)
    install(FILES ${PROJECT_BINARY_DIR}/doc/dump2obj.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    dump2obj_check_changelog(${PROJECT_SOURCE_DIR}/packaging/linux/changelog)
    dump2obj_gzip(${PROJECT_SOURCE_DIR}/packaging/linux/changelog ${PROJECT_BINARY_DIR}/changelog.gz)
    install(FILES packaging/linux/copyright ${PROJECT_BINARY_DIR}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DOCDIR})
    install(FILES doc/readme-linux.txt DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README)
    install(FILES examples/chair.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
    set(file_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    set(program_permissions ${file_permissions} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
    # The wrapper finds the program by its own place, so that a tarball works wherever it is
    # unpacked.
    file(RELATIVE_PATH DUMP2OBJ_WRAPPER_TO_PROGRAMS /${CMAKE_INSTALL_LIBEXECDIR}/dump2obj
         /${CMAKE_INSTALL_BINDIR})
    configure_file(packaging/linux/dump2obj-desktop.in dump2obj-desktop @ONLY)
    install(PROGRAMS ${PROJECT_BINARY_DIR}/dump2obj-desktop
            DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/dump2obj)
    dump2obj_install_configured(${PROJECT_SOURCE_DIR}/packaging/linux/dump2obj.desktop.in
                                ${CMAKE_INSTALL_DATADIR}/applications "${file_permissions}")
    # A file manager's action, for the file managers that read them from this standard place.
    dump2obj_install_configured(
        ${PROJECT_SOURCE_DIR}/packaging/linux/file-manager-action/dump2obj.desktop.in
        ${CMAKE_INSTALL_DATADIR}/file-manager/actions "${file_permissions}")
    set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
    install(FILES packaging/dump2obj.svg DESTINATION ${icons}/scalable/apps)
    foreach(size 48 256)
        install(FILES packaging/dump2obj-${size}.png DESTINATION ${icons}/${size}x${size}/apps
                RENAME dump2obj.png)
    endforeach()
endif()

set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME dump2obj)
set(CPACK_PACKAGE_VENDOR ${DUMP2OBJ_HOLDER})
set(CPACK_PACKAGE_CONTACT
    "${DUMP2OBJ_HOLDER} <maintainers@users.noreply.c-seed-05b6da21.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${DUMP2OBJ_SUMMARY})
set(CPACK_PACKAGE_DESCRIPTION
    "dump2obj reads mesh dumps, plain-text listings of named objects whose
geometry comes in blocks of vertex positions with texture coordinates, and
writes each one as a Wavefront OBJ geometry file with an MTL material library
beside it. Files given on the command line or dropped onto its icon are
converted one after another.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY dump2obj)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_per_generator.cmake)
# Each package gets a .sha256 file beside it.
set(CPACK_PACKAGE_CHECKSUM SHA256)
# What cpack does to the staged files before it packs them: their times and, where a
# certificate is given, the Windows program's signature (cmake/cpack_staged_files.cmake).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_staged_files.cmake)
set(CPACK_DUMP2OBJ_SOURCE_DIR ${PROJECT_SOURCE_DIR})

if(WIN32)
    set(CPACK_GENERATOR ZIP NSIS)
    # Our own installer script, packaging/windows/NSIS.template.in, in place of cpack's.
    list(PREPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
    set(CPACK_NSIS_MUI_ICON ${DUMP2OBJ_ICON_DIR}/dump2obj.ico)
    set(CPACK_NSIS_MUI_UNIICON ${DUMP2OBJ_ICON_DIR}/dump2obj.ico)
    set(CPACK_DUMP2OBJ_VERSION_DOTS ${DUMP2OBJ_VERSION_DOTS})
    set(CPACK_DUMP2OBJ_COPYRIGHT ${DUMP2OBJ_COPYRIGHT})
else()
    set(CPACK_GENERATOR DEB TGZ)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
