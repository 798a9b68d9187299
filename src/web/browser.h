#pragma once
// What the converter asks of the page's worker that runs it: the input's bytes, taken from the
// browser's File piece by piece, and the outputs and messages, handed back as they come. The
// worker's JavaScript answers each call (web/convert_worker.js).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dump2obj::browser {

// Fills buffer with up to size bytes of the input; the bytes given, 0 at its end, or a
// negative value when the browser could not read it.
std::ptrdiff_t readInput(char* buffer, std::size_t size);

// Why the input could not be read, as the browser tells it.
std::string readError();

enum class Output { obj, mtl };

// The names the two outputs get, told before any of their text.
void nameOutputs(std::string_view obj, std::string_view mtl);

// A piece of an output's text, in order.
void writeOutput(Output output, std::string_view piece);

// How far the writing of an output has come.
void showProgress(Output output, std::uint64_t done, std::uint64_t total);

// A problem with the input, told as the program tells it (without "dump2obj: ").
void tellProblem(std::string_view text);

}  // namespace dump2obj::browser
