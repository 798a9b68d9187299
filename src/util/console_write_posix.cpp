/*
 * Hands the bytes to fwrite unconverted; a short count means failure.
 */
#include "util/console_write.h"

namespace dump2obj {

bool writeText(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

}  // namespace dump2obj
