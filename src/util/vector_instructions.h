#pragma once
// The vector instructions some hot loops are also built for: SSSE3 on x86-64 processors, which
// all but the oldest have, and WebAssembly's 128-bit vectors in the web page's module built with
// them. Such a loop is built twice; the driver asks the processor once, at start, which of the
// two it runs (processorCodePath) and hands the answer to every stage in its options, where each
// hot loop takes its build from it. A WebAssembly module cannot hold an instruction the browser
// lacks, so the page is built twice instead and loads the module with vectors only where the
// browser validates them: that module always runs them. Other compilers and processors build
// only the plain loops, as does a build configured with DUMP2OBJ_VECTOR_PATHS off.

#ifndef DUMP2OBJ_VECTOR_PATHS
#error "DUMP2OBJ_VECTOR_PATHS comes from the build (src/CMakeLists.txt)"
#endif

#if DUMP2OBJ_VECTOR_PATHS && defined(__GNUC__) && defined(__x86_64__)
#define DUMP2OBJ_VECTOR_INSTRUCTIONS 1
#define DUMP2OBJ_VECTOR_TARGET "ssse3"
#include <immintrin.h>
#elif DUMP2OBJ_VECTOR_PATHS && defined(__wasm_simd128__)
#define DUMP2OBJ_VECTOR_INSTRUCTIONS 1
#define DUMP2OBJ_VECTOR_TARGET "simd128"
#include <wasm_simd128.h>
#else
#define DUMP2OBJ_VECTOR_INSTRUCTIONS 0
#endif

#include <span>

namespace dump2obj {

// Which build of the hot loops a stage runs. The output is the same either way.
enum class CodePath { plain, vectors };

// The fastest build this processor can run.
CodePath processorCodePath();

// The builds this processor can run, the plain one first: for the tests, which hold each to the
// same references.
std::span<const CodePath> runnableCodePaths();

}  // namespace dump2obj
