#pragma once
// Windows' extended-length paths, which the wide file calls take at any length.
#include <string>
#include <string_view>

namespace dump2obj {

// The extended-length form of path (\\?\C:\a\b, \\?\UNC\server\share\a): made absolute against
// currentDirectory (itself absolute: C:\..., \\server\share\... or extended), with backslashes
// alone and no "." or ".." left, since the system takes such a path exactly as it is. The rest
// resolves as the system resolves a path without the prefix: ".." stops at the root, a name
// loses a single full stop at its end and the last name all its trailing dots and spaces (but
// names of dots alone stay), and a device name alone (NUL, CON, COM1, ...) is that device. Paths
// already extended, device paths (\\.\NUL) and the empty path stay as they are. A drive-relative
// path (C:a) on another drive than currentDirectory's is taken from that drive's root, where the
// system would use a current directory of that drive's own.
std::wstring extendedLengthPath(std::wstring_view path, std::wstring_view currentDirectory);

}  // namespace dump2obj
