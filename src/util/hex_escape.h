#pragma once
// The one way a byte that may not be shown as it is gets written in a message: \xhh.
#include <string>

namespace dump2obj {

inline void appendHexEscape(std::string& text, unsigned char byte) {
    static constexpr char hex[] = "0123456789abcdef";
    text += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
}

}  // namespace dump2obj
