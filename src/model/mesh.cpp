/*
 * Replaces full stops by underscores; the copying form runs the in-place one on its own string.
 */
#include "model/mesh.h"

#include <algorithm>

namespace dump2obj {

std::string dotsToUnderscores(std::string_view text) {
    std::string result(text);
    dotsToUnderscoresInPlace(result);
    return result;
}

void dotsToUnderscoresInPlace(std::string& text) {
    std::replace(text.begin(), text.end(), '.', '_');
}

}  // namespace dump2obj
