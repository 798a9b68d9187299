# Profile-guided optimisation of the program with GCC. A first build of the same
# sources, instrumented, converts generated dumps (cmake/train_profile.cmake);
# the program's own build then lays out its branches and chooses what to inline
# by what those conversions counted. One-CPU conversion gets about a tenth
# faster. The output is the same: only the code's layout follows the counts.
option(DUMP2OBJ_PGO "Optimise the program by the counts of training conversions (GCC)" OFF)
# Set in the training build alone, which then also builds the dump generator.
option(DUMP2OBJ_TRAINING "This is the instrumented build that training runs" OFF)
mark_as_advanced(DUMP2OBJ_TRAINING)
# The training converts on this many CPUs whatever the building machine has, so that the
# parallel reading and writing are counted alike everywhere (platform/platform_posix.cpp).
# Code that the training runs takes the same steps whatever it meets on the machine (the
# temporary files' random names in platform/file_io.cpp, say), so that every build counts
# the same and makes the same program.
set(dump2obj_training_cpus 4)

set(dump2obj_profiled OFF)
if(DUMP2OBJ_PGO)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_CROSSCOMPILING)
        set(dump2obj_profiled ON)
    else()
        message(STATUS "dump2obj is built without profiles: DUMP2OBJ_PGO needs GCC building for "
            "the machine it runs on")
    endif()
endif()

if(dump2obj_profiled)
    include(ExternalProject)
    set(training_dir ${PROJECT_BINARY_DIR}/profile-training)
    # Everything that decides how the program compiles, so that the training build's code is
    # the code the counts are used on.
    get_cmake_property(cache_variables CACHE_VARIABLES)
    set(passed_on)
    foreach(variable IN LISTS cache_variables)
        if(variable MATCHES "^CMAKE_(CXX_FLAGS_|EXE_LINKER_FLAGS|CXX_COMPILER$|BUILD_TYPE$|MAKE_PROGRAM$)"
                OR (variable MATCHES "^DUMP2OBJ_"
                    AND NOT variable MATCHES "^DUMP2OBJ_(PGO|TESTS|BENCH|TRAINING|BASELINE)"))
            get_property(type CACHE ${variable} PROPERTY TYPE)
            list(APPEND passed_on "-D${variable}:${type}=${${variable}}")
        endif()
    endforeach()
    ExternalProject_Add(profile_training
        SOURCE_DIR ${PROJECT_SOURCE_DIR}
        BINARY_DIR ${training_dir}
        CMAKE_GENERATOR ${CMAKE_GENERATOR}
        CMAKE_CACHE_ARGS
            ${passed_on}
            "-DCMAKE_CXX_FLAGS:STRING=${CMAKE_CXX_FLAGS} -fprofile-generate -fno-profile-values -fprofile-update=prefer-atomic"
            -DDUMP2OBJ_TESTS:BOOL=OFF
            -DDUMP2OBJ_BENCH:BOOL=OFF
            -DDUMP2OBJ_TRAINING:BOOL=ON
        # cmake --build, which takes its job limit from CMAKE_BUILD_PARALLEL_LEVEL.
        BUILD_COMMAND ${CMAKE_COMMAND} --build ${training_dir} --target dump2obj generate_dump
            generate_shape_dump
        # The training build follows every change of the sources.
        BUILD_ALWAYS ON
        INSTALL_COMMAND "")

    # Compiles target's sources with the counts, which the training leaves beside each object,
    # at the same place in this build's tree. A function that no training reached is
    # optimised as without counts, not as cold code; one whose code no longer matches its
    # counts is warned about and optimised without them. Only how often each branch went
    # counts: the values seen (addresses, sizes of strings that hold the build's paths) differ
    # from one build to the next, and with them the program.
    function(dump2obj_profile_guided target)
        target_compile_options(${target} PRIVATE
            -fprofile-use -fno-profile-values -fprofile-partial-training -Wno-missing-profile
            -Wno-error=coverage-mismatch)
        add_dependencies(${target} profile_training)
        set_property(GLOBAL APPEND PROPERTY dump2obj_profiled_targets ${target})
    endfunction()

    # After every target has its sources: the training, whose counts each object depends on,
    # so that an object compiles again when its counts change.
    function(dump2obj_train_profiles)
        get_property(targets GLOBAL PROPERTY dump2obj_profiled_targets)
        set(counts)
        foreach(target IN LISTS targets)
            get_target_property(sources ${target} SOURCES)
            get_target_property(source_dir ${target} SOURCE_DIR)
            get_target_property(binary_dir ${target} BINARY_DIR)
            foreach(source IN LISTS sources)
                if(NOT source MATCHES "\\.cpp$" OR source MATCHES "platform_posix\\.cpp$")
                    continue()
                endif()
                file(RELATIVE_PATH place ${PROJECT_BINARY_DIR}
                    ${binary_dir}/CMakeFiles/${target}.dir/${source}.gcda)
                list(APPEND counts ${place})
                set_property(SOURCE ${source_dir}/${source} TARGET_DIRECTORY ${target}
                    APPEND PROPERTY OBJECT_DEPENDS ${PROJECT_BINARY_DIR}/${place}.stamp)
            endforeach()
        endforeach()
        list(TRANSFORM counts PREPEND ${PROJECT_BINARY_DIR}/ OUTPUT_VARIABLE byproducts)
        list(TRANSFORM byproducts APPEND .stamp)
        string(REPLACE ";" "$<SEMICOLON>" count_list "${counts}")
        ExternalProject_Add_Step(profile_training train
            COMMAND ${CMAKE_COMMAND} -DTRAINING_DIR=${training_dir}
                -DPROFILE_DIR=${PROJECT_BINARY_DIR} "-DCOUNTS=${count_list}"
                -P ${PROJECT_SOURCE_DIR}/cmake/train_profile.cmake
            DEPENDEES build
            DEPENDERS install
            ALWAYS ON
            BYPRODUCTS ${byproducts})
    endfunction()
else()
    function(dump2obj_profile_guided target)
    endfunction()
    function(dump2obj_train_profiles)
    endfunction()
endif()
