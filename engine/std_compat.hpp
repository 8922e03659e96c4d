// What the browser build's C++ library (libc++ 13) lacks and the native one has: the coroutine
// header under its final name, and to_chars/from_chars for doubles. Each falls back only there,
// and the fallbacks give the same digits and the same doubles as the standard calls.
#pragma once
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif

namespace morsel::compat {

// The portable forms, used where the library lacks the standard calls (and tested against them
// where it has them).
// The shortest scientific digits that read back as `v`, as std::to_chars(..., scientific) gives:
// the fewest printf digits that round-trip are also the closest such digits.
inline std::to_chars_result portable_to_chars_scientific(char* first, char* last, double v) {
    char buf[40];
    int n = 0;
    for (int digits = 0; digits <= 17; ++digits) {
        n = std::snprintf(buf, sizeof buf, "%.*e", digits, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    if (n < 0 || n > last - first) return {last, std::errc::value_too_large};
    for (int i = 0; i < n; ++i) first[i] = buf[i];
    return {first + n, std::errc()};
}

// std::from_chars for a double in the general format: no leading '+' or spaces, no hex.
inline std::from_chars_result portable_from_chars_double(const char* first, const char* last, double& v) {
    if (first == last || *first == '+' || std::isspace(static_cast<unsigned char>(*first)))
        return {first, std::errc::invalid_argument};
    std::string s(first, last);
    // strtod would also read hex; the standard call reads "0" of "0x1".
    if (size_t x = s.find_first_of("xX"); x != std::string::npos) s.resize(x);
    char* end = nullptr;
    errno = 0;
    double r = std::strtod(s.c_str(), &end);
    if (end == s.c_str()) return {first, std::errc::invalid_argument};
    const char* stop = first + (end - s.c_str());
    // Too large, or a nonzero too small for any double (a subnormal result is fine).
    if (errno == ERANGE && (std::isinf(r) || r == 0)) return {stop, std::errc::result_out_of_range};
    v = r;
    return {stop, std::errc()};
}

inline std::to_chars_result to_chars_scientific(char* first, char* last, double v) {
#if !defined(_LIBCPP_VERSION)
    return std::to_chars(first, last, v, std::chars_format::scientific);
#else
    return portable_to_chars_scientific(first, last, v);
#endif
}

inline std::from_chars_result from_chars_double(const char* first, const char* last, double& v) {
#if !defined(_LIBCPP_VERSION)
    return std::from_chars(first, last, v);
#else
    return portable_from_chars_double(first, last, v);
#endif
}

}  // namespace morsel::compat
