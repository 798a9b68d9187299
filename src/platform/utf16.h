#pragma once
// Windows gives and takes names as UTF-16; inside, the program keeps them as UTF-8.
#include <string>
#include <string_view>

namespace dump2obj {

std::wstring toUtf16(std::string_view utf8);
std::string toUtf8(std::wstring_view utf16);

// What the wide file calls get for path: its extended-length form, which they take at any
// length whether or not the system's long-path setting is on.
std::wstring systemPath(std::string_view path);

}  // namespace dump2obj
