/*
 * Turns a Windows path into its extended-length form by working on the text alone, without asking
 * the file system. The end of the path is trimmed and its last name checked for a device; then
 * startOf picks the folder the path starts from, out of the path itself or the current directory,
 * and leaves the remainder in rest. appendNames walks that remainder name by name onto the
 * AbsolutePath, whose root and names are finally joined behind the prefix.
 */
#include "platform/long_path.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <vector>

namespace dump2obj {
namespace {

constexpr std::wstring_view extendedPrefix = L"\\\\?\\";
constexpr std::wstring_view extendedUncPrefix = L"\\\\?\\UNC\\";

bool isSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

wchar_t toUpper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// Folds ASCII letters alone, whatever the locale; names of different lengths never match.
bool sameIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return std::ranges::equal(a, b, [](wchar_t x, wchar_t y) { return toUpper(x) == toUpper(y); });
}

bool startsWithDrive(std::wstring_view path) {
    return path.size() >= 2 && toUpper(path[0]) >= L'A' && toUpper(path[0]) <= L'Z' &&
           path[1] == L':';
}

bool startsWithTwoSeparators(std::wstring_view path) {
    return path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
}

// \\?\..., \\.\..., //?/..., //./... and the system's own \??\...: the call takes them as given.
bool isExtendedOrDevice(std::wstring_view path) {
    // This form begins with a single backslash, so the test for two separators below would miss
    // it.
    if (path.starts_with(L"\\??\\")) return true;
    return startsWithTwoSeparators(path) && path.size() >= 4 &&
           (path[2] == L'?' || path[2] == L'.') && isSeparator(path[3]);
}

// An absolute path: its root ("C:" or "UNC\server\share") and the names below it.
struct AbsolutePath {
    std::wstring root;
    // Holds no empty name, no "." or ".." and no separator, so dropping the last one goes up
    // exactly one folder.
    std::vector<std::wstring> names;
};

// Where the name that starts at from ends.
std::size_t nameEnd(std::wstring_view path, std::size_t from) {
    while (from < path.size() && !isSeparator(path[from])) ++from;
    return from;
}

// True of an empty name too, which is what follows a separator at the end of a path.
bool onlyDots(std::wstring_view name) {
    return name.find_first_not_of(L'.') == std::wstring_view::npos;
}

// Adds the names of relative; "." stays where it is and ".." goes up, but not past the root.
// A single full stop that ends a name is not part of it.
void appendNames(AbsolutePath& path, std::wstring_view relative) {
    for (std::size_t start = 0; start < relative.size();) {
        const std::size_t end = nameEnd(relative, start);
        std::wstring_view name = relative.substr(start, end - start);
        // "x." becomes "x", while "x.." and "..." stay whole.
        if (!onlyDots(name) && name.ends_with(L'.') && !name.ends_with(L".."))
            name.remove_suffix(1);
        if (name == L"..") {
            if (!path.names.empty()) path.names.pop_back();
        } else if (!name.empty() && name != L".") {
            path.names.emplace_back(name);
        }
        start = end + 1;
    }
}

// "\\server\share" and what follows it: the root "UNC\server\share", and the rest.
AbsolutePath uncRoot(std::wstring_view path, std::wstring_view& rest) {
    assert(startsWithTwoSeparators(path));
    const std::size_t serverEnd = nameEnd(path, 2);
    // Without a separator after the server, serverEnd + 1 would lie past the end and the substr
    // for rest would throw. In \\srv\data\x, serverEnd is 5 and shareEnd 10: the root is
    // UNC\srv\data and the rest \x.
    const std::size_t shareEnd = nameEnd(path, std::min(serverEnd + 1, path.size()));
    AbsolutePath root;
    root.root = L"UNC\\";
    root.root += path.substr(2, serverEnd - 2);
    if (serverEnd < path.size()) {
        root.root += L'\\';
        root.root += path.substr(serverEnd + 1, shareEnd - serverEnd - 1);
    }
    rest = path.substr(shareEnd);
    return root;
}

AbsolutePath driveRoot(std::wstring_view path) {
    assert(startsWithDrive(path));
    return {{toUpper(path[0]), L':'}, {}};
}

AbsolutePath parseCurrentDirectory(std::wstring_view directory) {
    std::wstring plain;
    // Tested before the shorter prefix, which such a path also starts with: cutting only that
    // would leave UNC\server\share, neither a drive nor two separators.
    if (directory.starts_with(extendedUncPrefix)) {
        plain = L"\\\\";
        plain += directory.substr(extendedUncPrefix.size());
    } else if (directory.starts_with(extendedPrefix)) {
        plain = directory.substr(extendedPrefix.size());
    } else {
        plain = directory;
    }
    std::wstring_view rest = plain;
    AbsolutePath parsed;
    if (startsWithDrive(plain)) {
        parsed = driveRoot(plain);
        rest.remove_prefix(2);
    } else {
        parsed = uncRoot(plain, rest);
    }
    appendNames(parsed, rest);
    return parsed;
}

// The directory path starts from, and in rest what lies below it.
AbsolutePath startOf(std::wstring_view path, std::wstring_view currentDirectory,
                     std::wstring_view& rest) {
    rest = path;
    if (startsWithTwoSeparators(path)) return uncRoot(path, rest);
    if (startsWithDrive(path)) {
        rest.remove_prefix(2);
        if (!rest.empty() && isSeparator(rest[0])) return driveRoot(path);
        AbsolutePath current = parseCurrentDirectory(currentDirectory);
        // With C:\w current, C:a starts from C:\w; with D:\w current, it starts from the bare root
        // C:. Both roots have their drive letter in upper case, so they compare directly.
        return current.root == driveRoot(path).root ? current : driveRoot(path);
    }
    AbsolutePath current = parseCurrentDirectory(currentDirectory);
    // A path such as \a keeps the current drive or share but none of its folders.
    if (!path.empty() && isSeparator(path[0])) current.names.clear();
    return current;
}

// Trailing dots and spaces of the last name are not part of it, unless it is all dots.
std::wstring_view withoutTrailingDotsAndSpaces(std::wstring_view path) {
    // Without a separator, npos + 1 wraps to 0 and the whole path is the last name.
    const std::size_t lastStart = path.find_last_of(L"\\/") + 1;
    if (onlyDots(path.substr(lastStart))) return path;
    while (path.size() > lastStart && (path.back() == L'.' || path.back() == L' '))
        path.remove_suffix(1);
    return path;
}

bool isDeviceName(std::wstring_view name) {
    constexpr std::array<std::wstring_view, 4> plain = {L"CON", L"PRN", L"AUX", L"NUL"};
    if (std::ranges::any_of(plain, [name](auto device) { return sameIgnoringCase(name, device); }))
        return true;
    return name.size() == 4 &&
           (sameIgnoringCase(name.substr(0, 3), L"COM") ||
            sameIgnoringCase(name.substr(0, 3), L"LPT")) &&
           name[3] >= L'1' && name[3] <= L'9';
}

}  // namespace

std::wstring extendedLengthPath(std::wstring_view path, std::wstring_view currentDirectory) {
    if (path.empty() || isExtendedOrDevice(path)) return std::wstring(path);
    // Comes before the device check, so that "nul. " is still found to be NUL.
    path = withoutTrailingDotsAndSpaces(path);
    const std::wstring_view last = path.substr(path.find_last_of(L"\\/") + 1);
    if (isDeviceName(last)) return L"\\\\.\\" + std::wstring(last);
    std::wstring_view rest;
    AbsolutePath absolute = startOf(path, currentDirectory, rest);
    appendNames(absolute, rest);
    std::wstring extended(extendedPrefix);
    extended += absolute.root;
    extended += L'\\';
    for (std::size_t i = 0; i < absolute.names.size(); ++i) {
        if (i > 0) extended += L'\\';
        extended += absolute.names[i];
    }
    return extended;
}

}  // namespace dump2obj
