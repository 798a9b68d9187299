// The columns a terminal gives text, held to the C library's wcwidth() in a UTF-8 locale.
#include "main/display_width.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

namespace dump2obj {
namespace {

// Picks the length from the code's range, then puts six bits in each byte after the first: U+6905
// becomes E6 A4 85. It checks nothing, so a surrogate would come out as three bytes that are not
// well-formed UTF-8.
std::string utf8Of(char32_t code) {
    std::string text;
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | code >> 18);
        text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
    return text;
}

// Every code point the C library gives a width (controls and unassigned ones it gives none,
// -1; those take one column here, as a terminal shows them as a box or a question mark).
TEST(DisplayWidth, EveryCharacterTakesTheColumnsWcwidthGivesIt) {
    // The string setlocale() returns may be overwritten by the next call, so the name is copied
    // before the locale changes.
    const char* before = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = before ? before : "C";
    // wcwidth() answers by the current LC_CTYPE. A failed call leaves the locale as it was, so
    // returning here needs no restoring.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    int differing = 0;
    for (char32_t code = 0; code <= 0x10FFFF; ++code) {
        // Surrogates have no well-formed UTF-8, and as text they count one column for each byte.
        if (code >= 0xD800 && code <= 0xDFFF) continue;
        const int expected = wcwidth(static_cast<wchar_t>(code));
        if (expected < 0) continue;
        const std::string text = utf8Of(code);
        // The width is asked of the code itself and of its encoded text, and the length must cover
        // the whole encoding. U+0000 is included: a text of one zero byte, whose width is 0.
        const bool same = characterColumns(code) == static_cast<std::size_t>(expected) &&
                          displayColumns(text) == static_cast<std::size_t>(expected) &&
                          characterLength(text) == text.size();
        // Each mismatch is counted, but only the first ten are printed; the count is checked after
        // the loop.
        if (!same && ++differing <= 10)
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(code) << ": wcwidth "
                          << expected << ", here " << characterColumns(code);
    }
    EXPECT_EQ(differing, 0);
    // Reached after mismatches too, since the checks in the loop do not end the test.
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(DisplayWidth, TextTakesTheColumnsOfItsCharacters) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t columns;
    };
    // Columns are neither bytes nor code points: the combining grave makes twelve code points take
    // 11 columns, and the fullwidth letter with the halfwidth katakana takes 2 + 1.
    const Case cases[] = {
        {"empty", "", 0},
        {"ASCII", "chair.txt", 9},
        {"French, precomposed", "Mes modèles", 11},
        {"French, with a combining grave accent", "Mes mode\u0300les", 11},
        {"Cyrillic", "стул.txt", 8},
        {"Japanese", "椅子.txt", 8},
        {"Korean syllables", "의자", 4},
        {"fullwidth Latin and halfwidth katakana", "Ａｶ", 3},
        {"an emoji beyond the first plane", "\U0001F600", 2},
        {"CJK beyond the first plane", "\U00020000", 2},
        {"a zero-width joiner between letters", "a\u200Db", 2},
        // A byte that begins no well-formed character takes a column of its own.
        {"bytes outside UTF-8", "\xFF\xFE", 2},
        {"a character cut short", "a\xE6\xA4", 3},
        {"an overlong slash", "\xC0\xAF", 2},
        {"a surrogate coded as UTF-8", "\xED\xA0\x80", 3},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(displayColumns(c.text), c.columns) << c.what;
    }
}

TEST(DisplayWidth, CharacterLengthIsThatOfTheWellFormedCharacterOrOne) {
    struct Case {
        std::string text;
        std::size_t length;
    };
    // Only the first character counts, so two of three bytes each give 3. A sequence broken by a
    // letter gives 1, not the 2 bytes that fitted.
    const Case cases[] = {
        {"a", 1},           {"é.txt", 2},       {"椅子", 3},         {"\U0001F600!", 4},
        {"\xFF", 1},        {"\xE6\xA4", 1},    {"\xC0\xAF", 1},    {"\xED\xA0\x80", 1},
        {"\xE6\xA4x", 1},   {"\x80", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(characterLength(c.text), c.length) << c.text;
    }
}

}  // namespace
}  // namespace dump2obj
