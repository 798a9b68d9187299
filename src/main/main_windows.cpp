#include <windows.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "main/run.h"
#include "platform/open_dialog.h"
#include "platform/own_window.h"
#include "platform/utf16.h"
#include "util/console.h"

namespace {

dump2obj::ProgramConsole programConsole() {
    DWORD process = 0;
    DWORD mode = 0;
    return {static_cast<unsigned>(GetConsoleProcessList(&process, 1)),
            GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0};
}

// Reads the console's input up to the end of a line (or of the input).
void waitForEnter() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    wchar_t buffer[64];
    DWORD read = 0;
    while (ReadConsoleW(input, buffer, static_cast<DWORD>(std::size(buffer)), &read, nullptr) &&
           read > 0) {
        if (std::wstring_view(buffer, read).find(L'\n') != std::wstring_view::npos) return;
    }
}

}  // namespace

// The arguments arrive as UTF-16, so any file name gets through; what the program tells goes
// to a console as UTF-16 too (util/console_write.h), so its code page is left as it is.
int wmain(int argc, wchar_t** argv) {
    dump2obj::setUpProcess();
    std::vector<std::string> inputPaths;
    for (int i = 1; i < argc; ++i) inputPaths.push_back(dump2obj::toUtf8(argv[i]));
    if (dump2obj::asksForFiles(programConsole(), inputPaths.size())) {
        const dump2obj::ChosenFiles chosen = dump2obj::askForDumpFiles();
        if (chosen.cancelled) return 1;  // nothing to convert, and nothing told to wait over
        for (const std::wstring& path : chosen.paths) inputPaths.push_back(dump2obj::toUtf8(path));
    }
    const int status = dump2obj::run(inputPaths);
    std::fflush(stdout);
    if (dump2obj::waitsForEnter(programConsole(), status)) {
        // The usage text ends without a line end; the question starts a line of its own.
        if (status == 1) std::fputs("\n", stderr);
        dump2obj::writeDiagnostic("press Enter to close this window");
        waitForEnter();
    }
    return status;
}
