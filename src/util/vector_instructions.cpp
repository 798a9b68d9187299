/*
 * Determines which builds of the hot loops can run here, asking the processor at most once and
 * keeping the answer for later calls.
 */
#include "util/vector_instructions.h"

namespace dump2obj {
namespace {

constexpr CodePath bothPaths[] = {CodePath::plain, CodePath::vectors};

bool processorHasVectorInstructions() {
#if DUMP2OBJ_VECTOR_INSTRUCTIONS && defined(__wasm_simd128__)
    return true;
#elif DUMP2OBJ_VECTOR_INSTRUCTIONS
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
#else
    return false;
#endif
}

}  // namespace

CodePath processorCodePath() {
    static const bool vectors = processorHasVectorInstructions();
    return vectors ? CodePath::vectors : CodePath::plain;
}

std::span<const CodePath> runnableCodePaths() {
    // Plain comes first in bothPaths, so a prefix of one drops just the vectors.
    return std::span(bothPaths).first(processorCodePath() == CodePath::vectors ? 2 : 1);
}

}  // namespace dump2obj
