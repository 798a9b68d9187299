/*
 * Answers the program's two questions to Windows: which standard streams lack a handle, and how
 * many processors the process may use.
 */
#include "main/platform.h"

#include <windows.h>

#include <bit>
#include <cstdio>
#include <thread>

#include "util/console.h"

namespace dump2obj {

void openMissingStandardStreams() {
    struct Stream {
        DWORD id;
        FILE* file;
        const wchar_t* mode;
    };
    const Stream streams[] = {{STD_INPUT_HANDLE, stdin, L"r"},
                              {STD_OUTPUT_HANDLE, stdout, L"w"},
                              {STD_ERROR_HANDLE, stderr, L"w"}};
    for (const Stream& stream : streams) {
        HANDLE handle = GetStdHandle(stream.id);
        // Either value means there is no usable handle; a stream that has one, redirected or not,
        // is left alone.
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
        _wfreopen(L"NUL", stream.mode, stream.file);
        if (stream.file == stdout) countStandardOutputAsClosed();
    }
}

unsigned allowedCpuCount() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    unsigned cpus = 0;
    // Each set bit of the mask is one processor, so 1011 in binary gives 3. A failed call or an
    // empty mask leaves 0 for the fallback below.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0)
        cpus = static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
    if (cpus == 0) cpus = std::thread::hardware_concurrency();
    return cpus > 0 ? cpus : 1;
}

}  // namespace dump2obj
