/*
 * Converts text between UTF-8 and UTF-16, measuring with one system call and filling with a
 * second, and builds wide paths for file calls on top.
 */
#include "platform/utf16.h"

#include <windows.h>

#include "platform/long_path.h"

namespace dump2obj {

std::wstring toUtf16(std::string_view utf8) {
    // The system call fails on a length of zero, so empty text returns before it.
    if (utf8.empty()) return {};
    const int length = static_cast<int>(utf8.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, text.data(), size);
    return text;
}

std::string toUtf8(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int length = static_cast<int>(utf16.size());
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, text.data(), size, nullptr, nullptr);
    return text;
}

std::wstring systemPath(std::string_view path) {
    // This size counts the closing null, the later length does not: C:\tmp gives 7, then 6.
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::wstring directory(size, L'\0');
    const DWORD length = GetCurrentDirectoryW(size, directory.data());
    // A longer directory set between the two calls gives length >= size; the path is then only
    // converted.
    if (length == 0 || length >= size) return toUtf16(path);
    directory.resize(length);
    return extendedLengthPath(toUtf16(path), directory);
}

}  // namespace dump2obj
