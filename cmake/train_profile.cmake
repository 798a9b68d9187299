# Runs the instrumented program of the training build (TRAINING_DIR) on the
# shapes of work it meets: a large dump on all CPUs, the same with glued numbers,
# and several small files, each of which converts on one CPU. Then copies the
# counts into the program's build (PROFILE_DIR), each to the place of its object.
# Nothing to do where neither program changed since the last training.
set(dump2obj ${TRAINING_DIR}/dump2obj)
set(generate ${TRAINING_DIR}/generate_dump)
set(trained ${PROFILE_DIR}/profile-trained.stamp)
if(EXISTS ${trained} AND NOT ${dump2obj} IS_NEWER_THAN ${trained}
        AND NOT ${generate} IS_NEWER_THAN ${trained})
    return()
endif()

file(GLOB_RECURSE stale "${TRAINING_DIR}/*.gcda")
if(stale)
    file(REMOVE ${stale})
endif()

set(work ${TRAINING_DIR}/training)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
execute_process(COMMAND ${generate} ${work}/large.txt 400000 8 100 COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${generate} ${work}/glued.txt 400000 8 100 1000 COMMAND_ERROR_IS_FATAL ANY)
set(small)
foreach(i RANGE 1 4)
    execute_process(COMMAND ${generate} ${work}/small${i}.txt 20000 8 20 COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND small ${work}/small${i}.txt)
endforeach()
foreach(inputs IN ITEMS large.txt glued.txt "${small}")
    execute_process(COMMAND ${dump2obj} ${inputs} WORKING_DIRECTORY ${work}
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(REMOVE_RECURSE ${work})

file(GLOB_RECURSE counts RELATIVE ${TRAINING_DIR} "${TRAINING_DIR}/*.gcda")
foreach(count IN LISTS counts)
    get_filename_component(place ${PROFILE_DIR}/${count} DIRECTORY)
    file(COPY ${TRAINING_DIR}/${count} DESTINATION ${place})
endforeach()
file(TOUCH ${trained})
