# Run by cpack on the files it staged for a package, before it packs them: gives every file and
# directory the time SOURCE_DATE_EPOCH (cmake/cpack_per_generator.cmake sets it) in place of
# the build's, and signs the Windows program where a certificate is given.
set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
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
