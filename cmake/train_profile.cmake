# Runs the instrumented program of the training build (TRAINING_DIR) on the
# shapes of work it meets: a large dump on its fixed number of CPUs, the same
# with glued numbers, dumps of the number forms that 32-bit floats and
# scientific notation give (exponents far from zero, float32 noise, values that
# round up to the next power of ten), and several small files, each of which
# converts on one CPU.
# Then copies the counts (COUNTS, paths within both builds) into the program's
# build (PROFILE_DIR), each to the place of its object; a count that did not
# change keeps its time, so that only the objects whose counts changed compile
# again. The training is skipped where neither program changed since the last one.
#
# The counts must be the same in every build of the same sources, or the program
# built (and its packages) would differ: the training build believes it has the
# same CPUs on every machine (platform/platform_posix.cpp), and the program runs with
# its memory at the same addresses and its threads in the same turns every time.
cmake_minimum_required(VERSION 3.21)
set(dump2obj ${TRAINING_DIR}/dump2obj)
set(generate ${TRAINING_DIR}/generate_dump)
set(generate_shape ${TRAINING_DIR}/generate_shape_dump)
set(trained ${TRAINING_DIR}/trained.stamp)
if(NOT EXISTS ${trained} OR ${dump2obj} IS_NEWER_THAN ${trained}
        OR ${generate} IS_NEWER_THAN ${trained} OR ${generate_shape} IS_NEWER_THAN ${trained})
    file(GLOB_RECURSE stale "${TRAINING_DIR}/*.gcda")
    if(stale)
        file(REMOVE ${stale})
    endif()

    # The dumps go into a folder whose path has the same length for every build, wherever it
    # is: the program's work on a path (finding its folder, naming the outputs) counts per
    # character. It lies in memory where the system has a place for that: on a disk, creating
    # and renaming a file may wait for the file system's journal, and while one thread waits
    # another runs, so that the threads would take their turns in another order.
    set(work)
    if(IS_DIRECTORY /dev/shm)
        execute_process(COMMAND mktemp -d /dev/shm/dump2obj-training.XXXXXXXX
                        OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE in_memory ERROR_QUIET)
        if(NOT in_memory EQUAL 0)
            set(work)
        endif()
    endif()
    if(NOT work)
        execute_process(COMMAND mktemp -d /tmp/dump2obj-training.XXXXXXXXXXXX
                        OUTPUT_VARIABLE work OUTPUT_STRIP_TRAILING_WHITESPACE
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
    execute_process(COMMAND ${generate} ${work}/large.txt 400000 8 100 COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${generate} ${work}/glued.txt 400000 8 100 1000 COMMAND_ERROR_IS_FATAL ANY)
    # Large enough to be read on the workers, and small beside the dumps above, whose plain
    # numbers stay the common case the program is laid out for.
    set(shapes far-exponents float32-mix round-ups)
    foreach(shape IN LISTS shapes)
        execute_process(COMMAND ${generate_shape} ${work}/${shape}.txt ${shape} 3000000
                        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    list(TRANSFORM shapes APPEND .txt)
    set(small)
    foreach(i RANGE 1 4)
        execute_process(COMMAND ${generate} ${work}/small${i}.txt 20000 8 20 COMMAND_ERROR_IS_FATAL ANY)
        list(APPEND small ${work}/small${i}.txt)
    endforeach()
    # The first CPU this process may run on, from a list such as 0-3,8-11.
    file(STRINGS /proc/self/status allowed REGEX "^Cpus_allowed_list:")
    string(REGEX MATCH "[0-9]+" cpu "${allowed}")
    # The program's memory at the same addresses in every run, as some loops count differently
    # by alignment: no address randomisation, an empty environment and the program started
    # from the work folder (its path and environment are on its stack). Its threads share one
    # CPU in first-in first-out real-time order, where each runs until it waits, so that they
    # take turns alike in every run and the parallel paths count alike too. The counts still go
    # beside the training build's objects.
    execute_process(COMMAND chrt -f 1 true RESULT_VARIABLE no_turns OUTPUT_QUIET ERROR_QUIET)
    set(in_turns chrt -f 1)
    if(NOT no_turns EQUAL 0)
        set(in_turns)
        message(STATUS "The profile training runs without real-time scheduling, which needs "
            "root: how its threads take turns, and so the program built, may differ from build "
            "to build")
    endif()
    file(COPY ${dump2obj} DESTINATION ${work})
    foreach(inputs IN ITEMS large.txt glued.txt ${shapes} "${small}")
        execute_process(COMMAND env -i setarch -R taskset -c ${cpu} ${in_turns} ./dump2obj ${inputs}
            WORKING_DIRECTORY ${work} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    file(REMOVE_RECURSE ${work})
    file(TOUCH ${trained})
endif()

# Each object depends on a stamp beside its counts, touched when they change or go (an object
# that the program does not link has none), so that only those objects compile again.
foreach(count IN LISTS COUNTS)
    set(made ${TRAINING_DIR}/${count})
    set(used ${PROFILE_DIR}/${count})
    set(stamp ${used}.stamp)
    if(EXISTS ${made})
        set(changed ON)
        if(EXISTS ${used})
            file(SHA256 ${made} made_sum)
            file(SHA256 ${used} used_sum)
            if(made_sum STREQUAL used_sum)
                set(changed OFF)
            endif()
        endif()
        if(changed)
            file(COPY_FILE ${made} ${used})
            file(TOUCH ${stamp})
        endif()
    elseif(EXISTS ${used})
        file(REMOVE ${used})
        file(TOUCH ${stamp})
    endif()
    if(NOT EXISTS ${stamp})
        get_filename_component(place ${stamp} DIRECTORY)
        file(MAKE_DIRECTORY ${place})
        file(TOUCH ${stamp})
    endif()
endforeach()
# Counts of objects trained no more, whose code differs from the training's.
file(GLOB_RECURSE present RELATIVE ${PROFILE_DIR} "${PROFILE_DIR}/src/*.gcda")
foreach(count IN LISTS present)
    if(NOT count IN_LIST COUNTS)
        file(REMOVE ${PROFILE_DIR}/${count})
    endif()
endforeach()
