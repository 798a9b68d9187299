# Read by cpack for each generator.

# Every time in a package is that of the last commit, so that the same commit gives the same
# bytes wherever and whenever it is packed; a SOURCE_DATE_EPOCH given beforehand wins.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    execute_process(COMMAND git -C ${CPACK_DUMP2OBJ_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_failed ERROR_QUIET)
    if(NOT git_failed AND commit_time MATCHES "^[0-9]+$")
        set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
    else()
        message(WARNING "No commit time for the packages (not a git checkout?): they take "
                        "today's times; set SOURCE_DATE_EPOCH to pack reproducibly")
    endif()
endif()

# The Windows files are signed where a certificate is given: the program as staged
# (cmake/cpack_staged_files.cmake), the installer and its uninstaller as makensis makes them.
set(CPACK_DUMP2OBJ_SIGN_SCRIPT ${CPACK_DUMP2OBJ_SOURCE_DIR}/packaging/windows/sign.sh)
set(CPACK_DUMP2OBJ_SIGNING OFF)
if(CPACK_GENERATOR MATCHES "^(ZIP|NSIS)$" AND CPACK_SYSTEM_NAME STREQUAL "win64")
    if(NOT "$ENV{DUMP2OBJ_SIGN_PKCS12}" STREQUAL "" AND DEFINED ENV{DUMP2OBJ_SIGN_PASSWORD})
        set(CPACK_DUMP2OBJ_SIGNING ON)
        # A path relative to where cpack runs: the signing itself runs in other folders.
        file(REAL_PATH "$ENV{DUMP2OBJ_SIGN_PKCS12}" certificate)
        set(ENV{DUMP2OBJ_SIGN_PKCS12} ${certificate})
        message(STATUS "${CPACK_GENERATOR}: signing with $ENV{DUMP2OBJ_SIGN_PKCS12}")
    else()
        message(STATUS "${CPACK_GENERATOR}: signing nothing: DUMP2OBJ_SIGN_PKCS12 and "
                       "DUMP2OBJ_SIGN_PASSWORD are not both set")
    endif()
endif()
set(CPACK_DUMP2OBJ_NSIS_SIGNING "")
if(CPACK_DUMP2OBJ_SIGNING)
    set(CPACK_DUMP2OBJ_NSIS_SIGNING
        "!finalize 'sh \"${CPACK_DUMP2OBJ_SIGN_SCRIPT}\" \"%1\"' = 0
!uninstfinalize 'sh \"${CPACK_DUMP2OBJ_SIGN_SCRIPT}\" \"%1\"' = 0")
endif()

if(CPACK_GENERATOR STREQUAL "NSIS")
    # Told apart from the program it installs.
    set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_FILE_NAME}-setup)
endif()

# The packages of an earlier, unsigned run go before signed ones are made: were the signing to
# fail, they would be left beside checksums that pass, to be shipped in a hurry. The ZIP, made
# first, takes the setup's with its own, since a failure there ends cpack before the setup.
if(CPACK_DUMP2OBJ_SIGNING)
    set(earlier ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME})
    if(CPACK_GENERATOR STREQUAL "ZIP")
        set(earlier ${earlier}.zip ${earlier}-setup.exe)
    else()
        set(earlier ${earlier}.exe)
    endif()
    foreach(package IN LISTS earlier)
        file(REMOVE ${package} ${package}.sha256)
    endforeach()
endif()
