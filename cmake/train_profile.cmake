# Runs the instrumented program of the training build (TRAINING_DIR) on the
# shapes of work it meets: a large dump, the same with glued numbers, and
# several small files. Then copies the counts into the program's build
# (PROFILE_DIR), each to the place of its object. Nothing to do where neither
# program changed since the last training.
#
# The counts must be the same in every build of the same sources, or the program
# built (and its packages) would differ. So the program runs on one CPU, where it
# converts on one thread: on several, how often its threads wait on one another
# differs from run to run. The readers' and writers' loops are the same code on
# one CPU and on many.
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

# The dumps go into a folder whose path has the same length for every build, wherever it is:
# the program's work on a path (finding its folder, naming the outputs) counts per character.
execute_process(COMMAND mktemp -d /tmp/dump2obj-training.XXXXXXXX
                OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${generate} ${work}/large.txt 400000 8 100 COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${generate} ${work}/glued.txt 400000 8 100 1000 COMMAND_ERROR_IS_FATAL ANY)
set(small)
foreach(i RANGE 1 4)
    execute_process(COMMAND ${generate} ${work}/small${i}.txt 20000 8 20 COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND small ${work}/small${i}.txt)
endforeach()
# The first CPU this process may run on, from a list such as 0-3,8-11.
file(STRINGS /proc/self/status allowed REGEX "^Cpus_allowed_list:")
string(REGEX MATCH "[0-9]+" cpu "${allowed}")
# The program's memory at the same addresses in every run, as some loops count differently by
# alignment: no address randomisation, an empty environment and the program started from the
# work folder (its path and environment are on its stack). The counts still go beside the
# training build's objects.
file(COPY ${dump2obj} DESTINATION ${work})
foreach(inputs IN ITEMS large.txt glued.txt "${small}")
    execute_process(COMMAND env -i setarch -R taskset -c ${cpu} ./dump2obj ${inputs}
        WORKING_DIRECTORY ${work} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(REMOVE_RECURSE ${work})

file(GLOB_RECURSE counts RELATIVE ${TRAINING_DIR} "${TRAINING_DIR}/*.gcda")
foreach(count IN LISTS counts)
    get_filename_component(place ${PROFILE_DIR}/${count} DIRECTORY)
    file(COPY ${TRAINING_DIR}/${count} DESTINATION ${place})
endforeach()
file(TOUCH ${trained})
