// The paths in the Open dialog's answer, in the forms it gives them.
#include "platform/open_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dump2obj {
namespace {

using namespace std::string_literals;

TEST(ChosenPaths, OneFileAloneOrAFolderAndTheNamesChosenInIt) {
    struct Case {
        std::wstring answer;
        std::vector<std::wstring> paths;
    };
    const Case cases[] = {
        {L"C:\\scans\\chair.txt\0\0"s, {L"C:\\scans\\chair.txt"}},
        {L"C:\\scans\0chair.txt\0m 15.txt\0\0"s, {L"C:\\scans\\chair.txt", L"C:\\scans\\m 15.txt"}},
        // A drive's root ends in a backslash of its own.
        {L"D:\\\0a.txt\0b.txt\0\0"s, {L"D:\\a.txt", L"D:\\b.txt"}},
        {L"\\\\server\\share\0a.txt\0b.txt\0\0"s,
         {L"\\\\server\\share\\a.txt", L"\\\\server\\share\\b.txt"}},
        // What follows the two nuls is the rest of the room the dialog had.
        {L"C:\\a.txt\0\0stale\0\0"s, {L"C:\\a.txt"}},
        {L"\0\0"s, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(chosenPaths(c.answer), c.paths);
}

}  // namespace
}  // namespace dump2obj
