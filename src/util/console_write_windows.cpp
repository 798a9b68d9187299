/*
 * Sends text to a console as UTF-16 through WriteConsoleW, and to anything else through fwrite.
 * The console path converts the whole text first, then writes until all of it is taken.
 */
#include "util/console_write.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <io.h>
#include <string>

namespace dump2obj {
namespace {

// The text as a console takes it: UTF-16, each line end CR LF as the text-mode stream writes it.
std::wstring consoleText(std::string_view utf8) {
    const int size = static_cast<int>(utf8.size());
    std::wstring utf16(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size,
                                                                    nullptr, 0)),
                       L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, utf16.data(),
                        static_cast<int>(utf16.size()));
    std::wstring text;
    for (const wchar_t c : utf16) {
        if (c == L'\n') text += L'\r';
        text += c;
    }
    return text;
}

}  // namespace

bool writeText(std::FILE* stream, std::string_view text) {
    const auto console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    // GetConsoleMode fails for a file or pipe, which picks fwrite; text too long for the
    // converter's int length goes there too.
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode) || text.size() > INT_MAX)
        return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    const std::wstring wide = consoleText(text);
    std::size_t done = 0;
    while (done < wide.size()) {
        DWORD written = 0;
        // One call may take only part of the text; taking nothing counts as failure, or the loop
        // might never end.
        if (!WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(wide.size() - done),
                           &written, nullptr) ||
            written == 0) {
            // WriteConsoleW does not set errno, which callers report.
            errno = EIO;
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace dump2obj
