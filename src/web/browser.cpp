#include "web/browser.h"

#include <emscripten.h>

#include <cassert>
#include <cstdlib>
#include <memory>

namespace {

// Each call goes to the handler of that name that the worker gave the module at its start.
// HEAPU8 is looked up at each call: it is replaced whenever the memory grows. Addresses come
// as signed 32-bit numbers, those above 2 GiB negative, and are made unsigned first.

EM_JS(std::ptrdiff_t, js_readInput, (char* buffer, std::size_t size), {
    const bytes = Module.readInput(size);
    if (bytes === null) return -1;
    HEAPU8.set(bytes, buffer >>> 0);
    return bytes.length;
});

// The reason as UTF-8 in memory of malloc's, which the caller frees.
EM_JS(char*, js_readError, (), {
    const text = String(Module.readError());
    const size = lengthBytesUTF8(text) + 1;
    const buffer = _malloc(size);
    if (buffer) stringToUTF8(text, buffer >>> 0, size);
    return buffer;
});

EM_JS(void, js_nameOutputs, (const char* obj, std::size_t objSize, const char* mtl,
                             std::size_t mtlSize), {
    obj >>>= 0;
    mtl >>>= 0;
    Module.nameOutputs(HEAPU8.slice(obj, obj + objSize), HEAPU8.slice(mtl, mtl + mtlSize));
});

EM_JS(void, js_writeOutput, (int output, const char* piece, std::size_t size), {
    piece >>>= 0;
    Module.writeOutput(output, HEAPU8.subarray(piece, piece + size));
});

EM_JS(void, js_showProgress, (int output, double done, double total), {
    Module.showProgress(output, done, total);
});

EM_JS(void, js_tellProblem, (const char* text, std::size_t size), {
    text >>>= 0;
    Module.tellProblem(HEAPU8.slice(text, text + size));
});

}  // namespace

namespace dump2obj::browser {

std::ptrdiff_t readInput(char* buffer, std::size_t size) {
    assert(buffer != nullptr && size > 0);
    return js_readInput(buffer, size);
}

std::string readError() {
    const std::unique_ptr<char, decltype(&std::free)> text(js_readError(), &std::free);
    return text ? std::string(text.get()) : std::string("unknown error");
}

void nameOutputs(std::string_view obj, std::string_view mtl) {
    js_nameOutputs(obj.data(), obj.size(), mtl.data(), mtl.size());
}

void writeOutput(Output output, std::string_view piece) {
    js_writeOutput(static_cast<int>(output), piece.data(), piece.size());
}

void showProgress(Output output, std::uint64_t done, std::uint64_t total) {
    js_showProgress(static_cast<int>(output), static_cast<double>(done),
                    static_cast<double>(total));
}

void tellProblem(std::string_view text) { js_tellProblem(text.data(), text.size()); }

}  // namespace dump2obj::browser
