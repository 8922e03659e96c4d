// The one rule for preference keys and text, and the terminal-safe escape (see pref_text.hpp).
#include "engine/services/pref_text.hpp"

#include <cstdint>
#include <cstdio>

namespace morsel {

// Judges the bytes of preference keys and text values, and turns any stored bytes into printable
// text. The two problem functions return an empty string for acceptable input, and otherwise a
// reason that quotes the input through the escape, so the refusal itself can be printed. The
// escape runs the UTF-8 check on one character at a time, so a malformed byte costs only itself
// and the text around it stays readable.
bool valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        size_t n;
        uint32_t cp;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xe0) == 0xc0) {
            n = 1, cp = b & 0x1fu;
        } else if ((b & 0xf0) == 0xe0) {
            n = 2, cp = b & 0x0fu;
        } else if ((b & 0xf8) == 0xf0) {
            n = 3, cp = b & 0x07u;
        } else {
            return false;
        }
        // n counts continuation bytes, so the last one sits at i + n and must lie inside the text.
        // A text of just e2 82 has n = 2 and size 2: 0 + 2 >= 2 refuses it before the loop can
        // read past the end.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xc0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3fu);
        }
        // Indexed by n: the smallest code point that needs that many continuation bytes. c0 af
        // decodes to 0x2f, below 0x80, so it is refused as overlong.
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += n + 1;
    }
    return true;
}

namespace {
bool is_c1(std::string_view s, size_t i) {
    return i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0xc2 && static_cast<unsigned char>(s[i + 1]) < 0xa0;
}

}  // namespace

bool has_control(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) < 0x20 || s[i] == 0x7f || is_c1(s, i)) return true;
    return false;
}

std::string escaped(std::string_view s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        size_t n = 1;
        auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0x80) {
            n = (b & 0xe0) == 0xc0 ? 2 : (b & 0xf0) == 0xe0 ? 3 : (b & 0xf8) == 0xf0 ? 4 : 0;
            if (n == 0 || i + n > s.size() || !valid_utf8(s.substr(i, n))) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", b);
                out += hex;
                ++i;
                continue;
            }
            if (is_c1(s, i)) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned char>(s[i + 1]));
                out += hex;
            } else {
                out.append(s.substr(i, n));
            }
        } else if (b == '"' || b == '\\') {
            out += '\\';
            out += static_cast<char>(b);
        } else if (b < 0x20 || b == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", b);
            out += hex;
        } else {
            out += static_cast<char>(b);
        }
        i += n;
    }
    return out + "\"";
}

std::string pref_key_problem(std::string_view key) {
    if (key.empty()) return "the key is empty";
    // Works on raw bytes, so it can run before the UTF-8 check; a key with both faults is reported
    // for its control character.
    if (has_control(key)) return "the key " + escaped(key) + " holds a control character";
    if (!valid_utf8(key)) return "the key " + escaped(key) + " is not valid UTF-8";
    return "";
}

std::string pref_text_problem(std::string_view text) {
    return valid_utf8(text) ? "" : "the text " + escaped(text) + " is not valid UTF-8";
}

}  // namespace morsel
