#pragma once
// How many columns of a terminal text takes: East Asian wide and fullwidth characters take two,
// combining marks and other characters drawn over their neighbours none, all others one.
#include <cstddef>
#include <string_view>

namespace dump2obj {

// The columns of the character coded as code (one a terminal cannot show takes one).
std::size_t characterColumns(char32_t code);

// The columns of utf8's characters; a byte that begins no well-formed character takes one.
std::size_t displayColumns(std::string_view utf8);

// The length in bytes of the character that begins utf8 (not empty): 1 for a byte that begins
// no well-formed character.
std::size_t characterLength(std::string_view utf8);

}  // namespace dump2obj
