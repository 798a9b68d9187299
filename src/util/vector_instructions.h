#pragma once
// The vector instructions some hot loops are also built for: SSSE3 on x86-64 processors, which
// all but the oldest have. Such a loop is built twice, and the processor's answer, asked once
// before main, picks one; other compilers and processors build the plain loops alone.

#if defined(__GNUC__) && defined(__x86_64__)
#define DUMP2OBJ_VECTOR_INSTRUCTIONS 1
#include <immintrin.h>
#else
#define DUMP2OBJ_VECTOR_INSTRUCTIONS 0
#endif

#if DUMP2OBJ_VECTOR_INSTRUCTIONS
namespace dump2obj {

inline const bool vectorInstructionsAvailable =
    (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));

}  // namespace dump2obj
#endif
