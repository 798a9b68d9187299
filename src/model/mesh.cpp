#include "model/mesh.h"

#include <algorithm>

namespace dump2obj {

std::string dotsToUnderscores(std::string_view text) {
    std::string result(text);
    std::replace(result.begin(), result.end(), '.', '_');
    return result;
}

}  // namespace dump2obj
