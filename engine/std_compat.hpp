// What the browser build's C++ library (libc++ 13) lacks and the native one has: the coroutine
// header under its final name, and to_chars/from_chars for doubles. Each falls back only there,
// and the fallbacks give the same digits and the same doubles as the standard calls.
#pragma once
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

// The shortest scientific digits that read back as `v` (std::to_chars(..., scientific)): the
// fewest printf digits that round-trip are also the closest such digits.
inline std::to_chars_result to_chars_scientific(char* first, char* last, double v) {
#if !defined(_LIBCPP_VERSION)
    return std::to_chars(first, last, v, std::chars_format::scientific);
#else
    {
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
#endif
}

// std::from_chars for a double in the general format: no leading '+' or spaces, no hex.
inline std::from_chars_result from_chars_double(const char* first, const char* last, double& v) {
#if !defined(_LIBCPP_VERSION)
    return std::from_chars(first, last, v);
#else
    {
        if (first == last || *first == '+' || *first == ' ' || *first == '\t' || *first == '\n')
            return {first, std::errc::invalid_argument};
        std::string s(first, last);
        // strtod would also take hex and "0x"; the standard call reads "0" of "0x1".
        size_t x = s.find_first_of("xX");
        if (x != std::string::npos) s.resize(x);
        char* end = nullptr;
        double r = std::strtod(s.c_str(), &end);
        if (end == s.c_str()) return {first, std::errc::invalid_argument};
        const char* stop = first + (end - s.c_str());
        if (r == HUGE_VAL || r == -HUGE_VAL) {
            // strtod says ERANGE for overflow; "inf" and "infinity" are fine.
            bool word = s.find_first_of("iI") != std::string::npos;
            if (!word) return {stop, std::errc::result_out_of_range};
        }
        v = r;
        return {stop, std::errc()};
    }
#endif
}

}  // namespace morsel::compat
