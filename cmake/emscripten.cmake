# The web build: Debian's emscripten, found through its emcc on the PATH, whose own
# toolchain description then takes over.
find_program(DUMP2OBJ_EMCC emcc REQUIRED)
get_filename_component(emcc_real "${DUMP2OBJ_EMCC}" REALPATH)
get_filename_component(emscripten_root "${emcc_real}" DIRECTORY)
include("${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")
