# Run by cpack on the files it staged for a package, before it packs them: gives every file and
# directory the time SOURCE_DATE_EPOCH (cmake/cpack_per_generator.cmake sets it) in place of
# the build's, signs the Windows program where a certificate is given, and leaves the desktop
# entries out of the tarball.
set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
# The tarball unpacks into a folder of its own, wherever the user puts it; a desktop entry
# names its program by a path fixed at install time, which would be the staging folder's.
if(CPACK_GENERATOR STREQUAL "TGZ")
    file(REMOVE_RECURSE ${staged}/share/applications ${staged}/share/file-manager)
endif()
if(CPACK_DUMP2OBJ_SIGNING)
    file(GLOB_RECURSE programs ${staged}/*.exe)
    foreach(program IN LISTS programs)
        execute_process(COMMAND sh ${CPACK_DUMP2OBJ_SIGN_SCRIPT} ${program}
                        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
endif()
if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    execute_process(COMMAND find ${staged} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
                    COMMAND_ERROR_IS_FATAL ANY)
endif()
