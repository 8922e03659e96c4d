// Builds the trace lines with a small writer straight into one reused buffer, in the bytes the
// JSON library would write (same number forms, same escapes), the clock rounded so float noise
// below a microsecond never changes them. Keeps nothing unless asked to. Runs in any frame phase.
#include "engine/trace.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <ostream>

#include "engine/std_compat.hpp"
#include "engine/world.hpp"

namespace morsel {

const char* log_level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    // Reached only by a value that matches none of the cases; it reads as "info".
    return "info";
}

namespace {

// A double as nlohmann::json dumps it: the shortest digits that read back the same, fixed for
// decimal exponents -4 < n <= 15 (integers get ".0"), else d.ddde+XX.
void append_double(std::string& out, double v) {
    // -0.0 also compares equal to 0, so the sign bit is what tells the two apart.
    if (v == 0) {
        out += std::signbit(v) ? "-0.0" : "0.0";
        return;
    }
    // Needs a finite v, since the parsing below relies on an 'e'. The longest form, 17 digits with
    // sign, point and a three-digit exponent, takes 24 characters.
    char sci[40];
    auto r = compat::to_chars_scientific(sci, sci + sizeof sci, v);
    std::string_view all(sci, static_cast<size_t>(r.ptr - sci));
    if (all.front() == '-') {
        out += '-';
        all.remove_prefix(1);
    }
    size_t e = all.find('e');
    std::string_view mantissa = all.substr(0, e);
    int exp = 0;
    // from_chars rejects a leading '+', so that sign is stepped over, while a '-' is left for it
    // to read: "e+03" gives 3, "e-03" gives -3.
    std::from_chars(all.data() + e + 1 + (all[e + 1] == '+'), all.data() + all.size(), exp);
    char digits[32];
    int k = 0;
    for (char c : mantissa)
        if (c != '.') digits[k++] = c;
    // 1.25e+01 has digits "125", k = 3 and n = 2, which the second branch writes as "12.5".
    int n = exp + 1;  // where the decimal point goes after the digits
    // All digits lie before the point, with zeros filling the gap: 1.2e+03 has k = 2 and n = 4, so
    // "12", "00" and ".0" make "1200.0".
    if (k <= n && n <= 15) {
        out.append(digits, static_cast<size_t>(k));
        out.append(static_cast<size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 15) {
        out.append(digits, static_cast<size_t>(n));
        out += '.';
        out.append(digits + n, static_cast<size_t>(k - n));
    } else if (-4 < n && n <= 0) {
        // 1.5e-03 has n = -2, so two zeros go between "0." and "15": "0.0015".
        out += "0.";
        out.append(static_cast<size_t>(-n), '0');
        out.append(digits, static_cast<size_t>(k));
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits + 1, static_cast<size_t>(k - 1));
        }
        int x = n - 1;
        out += 'e';
        out += x < 0 ? '-' : '+';
        x = x < 0 ? -x : x;
        // The exponent has at least two digits, so 2e-7 comes out as "2e-07".
        if (x < 10) out += '0';
        char buf[8];
        auto w = std::to_chars(buf, buf + sizeof buf, x);
        out.append(buf, w.ptr);
    }
}

template <class Int>
void append_int(std::string& out, Int v) {
    char buf[24];
    // 24 characters hold any 64-bit integer with its sign. to_chars writes no terminator, so r.ptr
    // marks the end.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Plain printable ASCII goes as it is; anything else (escapes, UTF-8, broken UTF-8, which is
// replaced and never throws) takes the library's own escaping, so the bytes stay the same.
void append_string(std::string& out, std::string_view s) {
    bool plain = true;
    // Bytes from 0x80 up are caught whether char is signed (negative, so below 0x20) or unsigned
    // (above 0x7e).
    for (char c : s)
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') {
            plain = false;
            break;
        }
    if (plain) {
        out += '"';
        out += s;
        out += '"';
        return;
    }
    out += nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Appends `,"name":value` pairs to the line being built.
class Trace::Writer {
public:
    explicit Writer(std::string& line) : line_(line) {}
    void field(const char* name, std::string_view v) { append_string(key(name), v); }
    // Without this overload a const char* would pick the bool one, as pointer to bool is a
    // built-in conversion and string_view needs a user-defined one.
    void field(const char* name, const char* v) { append_string(key(name), v); }
    void field(const char* name, int v) { append_int(key(name), v); }
    void field(const char* name, bool v) { key(name) += v ? "true" : "false"; }

private:
    // Returns the line so the caller appends the value right after the colon. The name is not
    // escaped, so it must be plain text without quotes or backslashes.
    std::string& key(const char* name) {
        line_ += ",\"";
        line_ += name;
        line_ += "\":";
        return line_;
    }
    std::string& line_;
};

// Each recording method ends up here; its fill adds the event's own fields between the common ones
// and the closing brace. The line then goes to the output, the observer and the kept lines, and is
// counted last, whether or not any of those took it.
template <class Fill>
void Trace::emit(const char* event, Fill&& fill) {
    line_.clear();
    line_ += "{\"t\":";
    // Rounds to whole microseconds: 1.23456789 becomes 1234568 / 1e6 and prints as 1.234568.
    append_double(line_, time_ ? std::round(time_->clock * 1e6) / 1e6 : 0.0);
    line_ += ",\"frame\":";
    if (time_)
        append_int(line_, time_->frame);
    else
        line_ += '0';
    line_ += ",\"event\":";
    append_string(line_, event);
    Writer w(line_);
    fill(w);
    line_ += '}';
    if (out_) {
        *out_ << line_ << '\n';
        out_->flush();
    }
    // The view points into line_, which the next event overwrites, so an observer must copy what
    // it wants to keep.
    if (observer_) observer_(event, line_);
    if (keep_lines_) lines_.push_back(line_);
    // Equal pointers settle most matches cheaply; strcmp catches the same name stored at another
    // address. Only the pointer is kept, so an event name must outlive the trace, as a literal
    // does.
    auto it = counts_.begin();
    while (it != counts_.end() && it->first != event && std::strcmp(it->first, event) != 0) ++it;
    if (it == counts_.end())
        counts_.emplace_back(event, 1);
    else
        ++it->second;
}

void Trace::scene_loaded(std::string_view name, int index) {
    emit("scene_loaded", [&](Writer& j) {
        j.field("name", name);
        j.field("index", index);
    });
}

void Trace::pref_set(std::string_view key, int value) {
    emit("pref_set", [&](Writer& j) {
        j.field("key", key);
        j.field("value", value);
    });
}

// Shares its event name with the int form, so count("pref_set") adds both; here the value is a
// quoted string, there a bare number.
void Trace::pref_set(std::string_view key, std::string_view value) {
    emit("pref_set", [&](Writer& j) {
        j.field("key", key);
        j.field("value", value);
    });
}

void Trace::pref_unsaved(std::string_view key, std::string_view reason) {
    emit("pref_unsaved", [&](Writer& j) {
        j.field("key", key);
        j.field("reason", reason);
    });
}

void Trace::haptic(std::string_view preset) {
    emit("haptic", [&](Writer& j) { j.field("preset", preset); });
}

void Trace::ad(std::string_view call, std::string_view network, std::string_view position) {
    emit("ad", [&](Writer& j) {
        j.field("call", call);
        j.field("network", network);
        j.field("position", position);
    });
}

void Trace::link_opened(std::string_view url) {
    emit("link_opened", [&](Writer& j) { j.field("url", url); });
}

void Trace::log(LogLevel level, std::string_view text) {
    emit("log", [&](Writer& j) {
        j.field("level", log_level_name(level));
        j.field("text", text);
    });
    // Kept even when keep_lines is off, because has_log searches these texts and not lines_. It is
    // added after emit, so an observer called for this line does not find it yet.
    log_texts_.emplace_back(text);
}

void Trace::photo(int width, int height, std::string_view file) {
    emit("photo", [&](Writer& j) {
        j.field("width", width);
        j.field("height", height);
        j.field("file", file);
    });
}

void Trace::audio(std::string_view object, std::string_view clip) {
    emit("audio", [&](Writer& j) {
        j.field("object", object);
        j.field("clip", clip);
    });
}

void Trace::expect(int line, bool ok) {
    emit("expect", [&](Writer& j) {
        j.field("line", line);
        j.field("ok", ok);
    });
}

bool Trace::has_log(std::string_view text) const {
    for (const auto& t : log_texts_)
        if (t == text) return true;
    return false;
}

// Compares by content, so the caller's name need not be a literal. An event not yet recorded gives
// 0.
size_t Trace::count(std::string_view event) const {
    for (const auto& [name, n] : counts_)
        if (event == name) return n;
    return 0;
}

}  // namespace morsel
