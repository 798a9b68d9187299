#pragma once
// The pieces of C++20 that emscripten's standard library (libc++ 13) lacks and the sources
// use, given to every file of the web build ahead of its own includes. A later library has
// them all, and this adds nothing.
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {

template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
             is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}

template <class T>
    requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t size) {
    return unique_ptr<T>(new remove_extent_t<T>[size]);
}

// A decimal number as from_chars reads one in the general format: [-]digits[.digits]
// [(e|E)[+|-]digits], with digits on at least one side of the point. The C library's strtod
// rounds it as correctly, given that text alone.
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const char* p = first;
    if (p != last && *p == '-') ++p;
    const char* digits = p;
    while (p != last && isDigit(*p)) ++p;
    bool anyDigit = p != digits;
    if (p != last && *p == '.') {
        const char* fraction = ++p;
        while (p != last && isDigit(*p)) ++p;
        anyDigit = anyDigit || p != fraction;
        if (!anyDigit) p = fraction - 1;
    }
    if (!anyDigit) return {first, errc::invalid_argument};
    if (p != last && (*p == 'e' || *p == 'E')) {
        const char* exponent = p + 1;
        if (exponent != last && (*exponent == '+' || *exponent == '-')) ++exponent;
        const char* exponentDigits = exponent;
        while (exponent != last && isDigit(*exponent)) ++exponent;
        if (exponent != exponentDigits) p = exponent;
    }
    const string text(first, p);
    errno = 0;
    const double read = strtod(text.c_str(), nullptr);
    if (errno == ERANGE) return {p, errc::result_out_of_range};
    value = read;
    return {p, errc{}};
}

}  // namespace std
#endif
