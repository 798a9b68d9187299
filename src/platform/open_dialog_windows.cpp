#include "platform/open_dialog.h"

#include <windows.h>

#include <commdlg.h>
#include <objbase.h>

namespace dump2obj {

ChosenFiles askForDumpFiles() {
    // The dialog of Explorer's kind works through COM, on a thread of a single apartment.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Room for thousands of names chosen at once.
    std::wstring answer(std::size_t{1} << 20, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = GetConsoleWindow();
    dialog.lpstrFilter = L"Mesh dumps (*.txt)\0*.txt\0All files (*.*)\0*.*\0";
    dialog.lpstrFile = answer.data();
    dialog.nMaxFile = static_cast<DWORD>(answer.size());
    dialog.lpstrTitle = L"dump2obj: choose the dumps to convert";
    dialog.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY |
                   OFN_NOCHANGEDIR;
    ChosenFiles chosen;
    if (GetOpenFileNameW(&dialog)) {
        chosen.paths = chosenPaths(answer);
    } else {
        // No error: closed without a choice. An error (more names than the room for them, say)
        // leaves the usage to say what to do.
        chosen.cancelled = CommDlgExtendedError() == 0;
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return chosen;
}

}  // namespace dump2obj
