# Profile-guided optimisation of the program with GCC. A first build of the same
# sources, instrumented, converts generated dumps (cmake/train_profile.cmake);
# the program's own build then lays out its branches and chooses what to inline
# by what those conversions counted. One-CPU conversion gets about a tenth
# faster. The output is the same: only the code's layout follows the counts.
option(DUMP2OBJ_PGO "Optimise the program by the counts of training conversions (GCC)" OFF)
# Set in the training build alone, which then also builds the dump generator.
option(DUMP2OBJ_TRAINING "This is the instrumented build that training runs" OFF)
mark_as_advanced(DUMP2OBJ_TRAINING)

if(DUMP2OBJ_PGO AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_CROSSCOMPILING)
    include(ExternalProject)
    set(training_dir ${PROJECT_BINARY_DIR}/profile-training)
    ExternalProject_Add(profile_training
        SOURCE_DIR ${PROJECT_SOURCE_DIR}
        BINARY_DIR ${training_dir}
        CMAKE_ARGS
            -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
            -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
            "-DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS} -fprofile-generate -fno-profile-values -fprofile-update=prefer-atomic"
            -DDUMP2OBJ_TESTS=OFF
            -DDUMP2OBJ_TRAINING=ON
        # The training build follows every change of the sources; the training reruns when
        # its programs changed.
        BUILD_ALWAYS ON
        INSTALL_COMMAND ${CMAKE_COMMAND} -DTRAINING_DIR=${training_dir}
            -DPROFILE_DIR=${PROJECT_BINARY_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/train_profile.cmake)

    # Compiles target's sources with the counts, which the training leaves beside each object,
    # at the same place in this build's tree. A function that no training reached is
    # optimised as without counts, not as cold code. Only how often each branch went counts:
    # the values seen (addresses, sizes of strings that hold the build's paths) differ from
    # one build to the next, and with them the program.
    function(dump2obj_profile_guided target)
        target_compile_options(${target} PRIVATE
            -fprofile-use -fno-profile-values -fprofile-partial-training -Wno-missing-profile)
        add_dependencies(${target} profile_training)
    endfunction()
else()
    function(dump2obj_profile_guided target)
    endfunction()
endif()
