// Windows paths turned into the extended-length form the wide calls take at any length.
#include "platform/long_path.h"

#include <gtest/gtest.h>

#include <string>

namespace dump2obj {
namespace {

// One row of a table: a path as a caller gives it, and the exact text extendedLengthPath must
// return for it.
struct Case {
    const wchar_t* path;
    const wchar_t* expected;
};

// Runs a table of cases against one current directory. The directory is an argument, so the
// results don't depend on where the tests are started, and EXPECT_EQ lets the rest of a table run
// after a mismatch.
void expectAll(std::wstring_view currentDirectory, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        // EXPECT_EQ shows only the result and the expected text, so the trace adds the input that
        // led to them.
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        EXPECT_EQ(extendedLengthPath(c.path, currentDirectory), c.expected);
    }
}

// Windows takes what follows the prefix literally, so slashes, doubled separators, "." and ".."
// must be resolved beforehand. In C:\a/./b/../c the "." drops out and ".." takes b away, which
// leaves C:\a\c. At the root ".." has nothing to remove, and only the root keeps its closing
// backslash.
TEST(ExtendedLengthPath, DrivePathsTakeThePrefixWithBackslashesOnly) {
    expectAll(L"D:\\work", {
                               {L"C:\\a\\b", L"\\\\?\\C:\\a\\b"},
                               {L"C:/a/b", L"\\\\?\\C:\\a\\b"},
                               {L"c:\\", L"\\\\?\\C:\\"},
                               {L"C:\\a\\\\b\\", L"\\\\?\\C:\\a\\b"},
                               {L"C:\\a/./b/../c", L"\\\\?\\C:\\a\\c"},
                               {L"C:\\..\\..\\a", L"\\\\?\\C:\\a"},
                               {L"C:\\ä\\椅子.txt", L"\\\\?\\C:\\ä\\椅子.txt"},
                           });
}

// A relative path is joined to the current directory and then resolved: from C:\work\dir,
// a\..\..\b loses a to the first ".." and dir to the second, giving C:\work\b. A path starting
// with a separator takes just the drive from the current directory.
TEST(ExtendedLengthPath, RelativePathsResolveAgainstTheCurrentDirectory) {
    expectAll(L"C:\\work\\dir", {
                                    {L"a\\b", L"\\\\?\\C:\\work\\dir\\a\\b"},
                                    {L"a/b", L"\\\\?\\C:\\work\\dir\\a\\b"},
                                    {L".\\a", L"\\\\?\\C:\\work\\dir\\a"},
                                    {L"..\\a", L"\\\\?\\C:\\work\\a"},
                                    {L"a\\..\\..\\b", L"\\\\?\\C:\\work\\b"},
                                    {L"..\\..\\..\\..\\b", L"\\\\?\\C:\\b"},
                                    {L".", L"\\\\?\\C:\\work\\dir"},
                                    {L"\\a", L"\\\\?\\C:\\a"},
                                    {L"/a/../b", L"\\\\?\\C:\\b"},
                                    {L"\\", L"\\\\?\\C:\\"},
                                });
}

// Windows keeps a current directory for each drive; a program started from the desktop
// knows only its own, so another drive's relative paths start at its root.
TEST(ExtendedLengthPath, DriveRelativePathsUseTheCurrentDirectoryOnItsOwnDriveOnly) {
    // The drive letter is matched without regard to case, and the result has the current
    // directory's spelling of it: c:a\b becomes C:\work\dir\a\b after the prefix. D:..\a starts at
    // D:\, so its ".." removes nothing.
    expectAll(L"C:\\work\\dir", {
                                    {L"C:a", L"\\\\?\\C:\\work\\dir\\a"},
                                    {L"c:a\\b", L"\\\\?\\C:\\work\\dir\\a\\b"},
                                    {L"C:..\\a", L"\\\\?\\C:\\work\\a"},
                                    {L"C:", L"\\\\?\\C:\\work\\dir"},
                                    {L"D:a", L"\\\\?\\D:\\a"},
                                    {L"D:..\\a", L"\\\\?\\D:\\a"},
                                });
}

TEST(ExtendedLengthPath, UncPathsKeepTheirServerAndShareAsTheRoot) {
    expectAll(L"C:\\work", {
                               {L"\\\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\a"},
                               {L"//server/share/a/b", L"\\\\?\\UNC\\server\\share\\a\\b"},
                               {L"\\\\server\\share\\..\\..\\a", L"\\\\?\\UNC\\server\\share\\a"},
                               {L"\\\\server\\share", L"\\\\?\\UNC\\server\\share\\"},
                           });
    // Relative and rooted paths below a current directory on a share.
    expectAll(L"\\\\server\\share\\work", {
                                              {L"a", L"\\\\?\\UNC\\server\\share\\work\\a"},
                                              {L"..\\..\\a", L"\\\\?\\UNC\\server\\share\\a"},
                                              {L"\\a", L"\\\\?\\UNC\\server\\share\\a"},
                                          });
}

// A current directory beyond the usual length is itself given in the extended form.
TEST(ExtendedLengthPath, AnExtendedCurrentDirectoryIsTakenAsItsPlainForm) {
    // C:a finds its drive behind the prefix, so it resolves below C:\work just as a plain a does.
    expectAll(L"\\\\?\\C:\\work", {{L"a", L"\\\\?\\C:\\work\\a"}, {L"C:a", L"\\\\?\\C:\\work\\a"}});
    // The root here is server\share, so \a lands below the share, not right after UNC\.
    expectAll(L"\\\\?\\UNC\\server\\share\\work", {{L"a", L"\\\\?\\UNC\\server\\share\\work\\a"},
                                                   {L"\\a", L"\\\\?\\UNC\\server\\share\\a"}});
}

// These come back character for character: the ".." after an extended prefix and the forward
// slashes of //./NUL both survive. The empty path stays empty, where "." would become the current
// directory.
TEST(ExtendedLengthPath, ExtendedAndDevicePathsAndTheEmptyPathStayAsTheyAre) {
    expectAll(L"C:\\work", {
                               {L"\\\\?\\C:\\a\\..\\b", L"\\\\?\\C:\\a\\..\\b"},
                               {L"\\\\?\\UNC\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\a"},
                               {L"\\\\.\\NUL", L"\\\\.\\NUL"},
                               {L"\\\\.\\pipe\\name", L"\\\\.\\pipe\\name"},
                               {L"//./NUL", L"//./NUL"},
                               {L"\\??\\C:\\a", L"\\??\\C:\\a"},
                               {L"", L""},
                           });
}

// As the system resolves a plain path, so that the same file is opened as without the prefix.
TEST(ExtendedLengthPath, TheLastNameLosesTrailingDotsAndSpacesAndDeviceNamesAreDevices) {
    // At the end "chair.txt . " becomes chair.txt, while in the middle a. loses its single dot but
    // a.. and "a " stay whole. A last name of three dots is kept too. A device name must match
    // whole, in either case, whatever directory precedes it: C:\a\COM1 is a device, but COM0,
    // NUL.txt and NULL are plain files.
    expectAll(L"C:\\work", {
                               {L"chair.txt.", L"\\\\?\\C:\\work\\chair.txt"},
                               {L"chair.txt . ", L"\\\\?\\C:\\work\\chair.txt"},
                               {L"a.\\b", L"\\\\?\\C:\\work\\a\\b"},
                               {L"a..\\b", L"\\\\?\\C:\\work\\a..\\b"},
                               {L"a \\b", L"\\\\?\\C:\\work\\a \\b"},
                               {L"a\\...", L"\\\\?\\C:\\work\\a\\..."},
                               {L"a\\..", L"\\\\?\\C:\\work"},
                               {L"NUL", L"\\\\.\\NUL"},
                               {L"con", L"\\\\.\\con"},
                               {L"C:\\a\\COM1", L"\\\\.\\COM1"},
                               {L"lpt9", L"\\\\.\\lpt9"},
                               {L"COM0", L"\\\\?\\C:\\work\\COM0"},
                               {L"NUL.txt", L"\\\\?\\C:\\work\\NUL.txt"},
                               {L"NULL", L"\\\\?\\C:\\work\\NULL"},
                           });
}

// Beyond 260 characters, which is where a plain path stops.
TEST(ExtendedLengthPath, LongPathsKeepEveryName) {
    std::wstring relative;
    std::wstring expected = L"\\\\?\\C:\\work";
    for (int i = 0; i < 40; ++i) {
        // The input has forward slashes and the expected text backslashes, so the separators have
        // to be converted at this length as well.
        relative += L"directory" + std::to_wstring(i) + L"/";
        expected += L"\\directory" + std::to_wstring(i);
    }
    relative += L"chair.txt";
    expected += L"\\chair.txt";
    // Checks the test's own input: 11 characters of prefix and directory, 470 for the forty names
    // with their backslashes and 10 for the last name make 491.
    EXPECT_GT(expected.size(), 300u);
    EXPECT_EQ(extendedLengthPath(relative, L"C:\\work"), expected);
}

}  // namespace
}  // namespace dump2obj
