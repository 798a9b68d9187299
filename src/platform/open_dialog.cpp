#include "platform/open_dialog.h"

#include <algorithm>

namespace dump2obj {

std::vector<std::wstring> chosenPaths(std::wstring_view answer) {
    std::vector<std::wstring> parts;
    for (std::size_t start = 0; start < answer.size() && answer[start] != L'\0';) {
        const std::size_t end = std::min(answer.find(L'\0', start), answer.size());
        parts.emplace_back(answer.substr(start, end - start));
        start = end + 1;
    }
    if (parts.size() < 2) return parts;
    // A folder at a drive's root ends in a backslash of its own.
    std::wstring folder = parts.front();
    if (folder.back() != L'\\') folder += L'\\';
    std::vector<std::wstring> paths;
    for (std::size_t i = 1; i < parts.size(); ++i) paths.push_back(folder + parts[i]);
    return paths;
}

}  // namespace dump2obj
