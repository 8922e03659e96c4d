// JSON file reading and the shared helpers of the content readers (see json_file.hpp). Knows
// nothing of objects or components; runs at load and validation time only.
#include "engine/content/json_file.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/std_compat.hpp"

namespace morsel::content {

class DocBuilder;

namespace {

// How deep values may nest. Real content stays under twenty; the bound keeps hostile files from
// exhausting the stack of the readers that walk the document.
constexpr size_t kMaxDepth = 512;

struct Where {
    size_t line = 1, column = 1;
};

// Line and column of a byte offset, counted the way an editor shows them.
Where where_of(const std::string& text, size_t at) {
    Where w;
    for (size_t i = 0; i < at && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++w.line;
            w.column = 1;
        } else {
            ++w.column;
        }
    }
    return w;
}

std::string at_line(Where w) { return "line " + std::to_string(w.line) + ", column " + std::to_string(w.column); }

// The offset of the bracket that opens level kMaxDepth + 1, skipping strings and comments.
size_t too_deep_at(const std::string& t) {
    size_t depth = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '"') {
            for (++i; i < t.size() && t[i] != '"'; ++i)
                if (t[i] == '\\') ++i;
        } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '/') {
            i = t.find('\n', i);
            if (i == std::string::npos) break;
        } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
            i = t.find("*/", i + 2);
            if (i == std::string::npos) break;
            ++i;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxDepth) return i;
        } else if (c == '}' || c == ']') {
            if (depth) --depth;
        }
    }
    return t.size();
}

// Builds the document from the parser's events, one pass, no recursion: refuses a key written
// twice in one object (nlohmann would keep the last one silently, and it is almost always a
// copy-paste slip), nesting past kMaxDepth, and numbers beyond the range of a double, each
// reported with the JSON path of the value so the message names the field.
class Builder {
public:
    Builder(const std::string& text, const std::string& rel, ContentProblems& out)
        : text_(text), rel_(rel), out_(out) {}

    Json take() { return std::move(root_); }

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
    bool number_float(Json::number_float_t v, const std::string&) { return put(Json(v)); }
    bool string(Json::string_t& v) { return put(Json(std::move(v))); }
    bool binary(Json::binary_t& v) { return put(Json(std::move(v))); }
    bool start_object(size_t) { return open(Json::object()); }
    bool start_array(size_t) {
        // Most lists are vectors and colours: room for four saves growing one element at a time.
        Json list = Json::array();
        list.get_ref<Json::array_t&>().reserve(4);
        return open(std::move(list));
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t& k) {
        // The object being built is the set of keys seen so far: one lookup finds a repeat and
        // makes the slot for the value.
        Level& l = levels_.back();
        auto [it, fresh] = l.value->get_ref<Json::object_t&>().emplace(k, nullptr);
        if (!fresh) {
            out_.errors.push_back({rel_, "", "", "the key \"" + k + "\" is written twice in one object"});
            return false;
        }
        l.key = &it->first;
        l.element = &it->second;
        return true;
    }
    bool parse_error(size_t byte, const std::string& token, const nlohmann::detail::exception& e) {
        Where w = where_of(text_, byte > 0 ? byte - 1 : 0);
        if (e.id == 406) {  // a number nlohmann cannot hold: beyond the range of a double
            out_.errors.push_back(
                {rel_, "", field(),
                 "the number " + token + " at " + at_line(where_of(text_, byte - token.size())) + " is out of range"});
            return false;
        }
        std::string why = e.what();
        if (auto p = why.find(": "); p != std::string::npos) why = why.substr(p + 2);
        if (why.rfind("syntax error while parsing ", 0) == 0) why = why.substr(27);
        out_.errors.push_back({rel_, "", "", "malformed JSON at " + at_line(w) + ": " + why});
        return false;
    }

private:
    struct Level {
        Json* value;
        const std::string* key = nullptr;  // in an object: the key being read and its value's slot
        Json* element = nullptr;
    };

    Json* slot() {
        if (levels_.empty()) return &root_;
        Json& top = *levels_.back().value;
        if (top.is_object()) return levels_.back().element;
        top.push_back(nullptr);
        return &top.back();
    }
    bool put(Json v) {
        *slot() = std::move(v);
        return true;
    }
    bool open(Json v) {
        if (levels_.size() >= kMaxDepth) {
            out_.errors.push_back({rel_, "", "",
                                   "values nest more than " + std::to_string(kMaxDepth) + " levels deep at " +
                                       at_line(where_of(text_, too_deep_at(text_)))});
            return false;
        }
        Json* s = slot();
        *s = std::move(v);
        levels_.push_back({s, nullptr, nullptr});
        return true;
    }
    bool close() {
        levels_.pop_back();
        return true;
    }
    // "objects[2].position[0]": where the value being read sits.
    std::string field() const {
        std::string f;
        for (const Level& l : levels_) {
            if (l.value->is_object()) {
                f += (f.empty() ? "" : ".") + (l.key ? *l.key : std::string());
            } else if (!l.value->empty()) {
                f += "[" + std::to_string(l.value->size() - (&l == &levels_.back() ? 0 : 1)) + "]";
            } else {
                f += "[0]";
            }
        }
        return f;
    }

    const std::string& text_;
    const std::string& rel_;
    ContentProblems& out_;
    Json root_;
    std::vector<Level> levels_;
};

// A quick reader for the common case, a well-formed file: it sends the builder the same events
// nlohmann's parser sends, in the same order, so duplicate keys and nesting limits are found the
// same way. At the first thing it is not sure of (a syntax error, a number that needs care, a
// stray byte) it gives up and the file is read again by nlohmann's parser, whose wording the
// error messages keep. Either way the document and the problems are the same.
enum class Outcome { Read, Refused, Unsure };

// Byte classes for the quick reader's inner loops. The text is a std::string, so a NUL always
// follows its last byte, and neither class holds NUL: the loops stop at the end by themselves.
constexpr uint8_t kSpace = 1;  // JSON whitespace
constexpr uint8_t kPlain = 2;  // a string byte kept as it stands: printable ASCII but '"' and '\\'
constexpr uint8_t kSlash = 4;  // may open a comment
constexpr auto kClass = [] {
    std::array<uint8_t, 256> t{};
    for (char c : {' ', '\t', '\n', '\r'}) t[static_cast<unsigned char>(c)] = kSpace;
    for (int c = 0x20; c < 0x80; ++c)
        if (c != '"' && c != '\\') t[c] |= kPlain;
    t['/'] |= kSlash;
    return t;
}();

template <class Sink>
class QuickReader {
public:
    QuickReader(const std::string& text, Sink& b) : p_(text.data()), end_(text.data() + text.size()), b_(b) {}

    Outcome read() {
        if (end_ - p_ >= 3 && static_cast<unsigned char>(p_[0]) == 0xEF && static_cast<unsigned char>(p_[1]) == 0xBB &&
            static_cast<unsigned char>(p_[2]) == 0xBF)
            p_ += 3;  // a byte-order mark, skipped as nlohmann does
        if (!space() || !value()) return outcome();
        if (!space() || p_ != end_) return Outcome::Unsure;
        return Outcome::Read;
    }

private:
    Outcome outcome() const { return unsure_ ? Outcome::Unsure : Outcome::Refused; }
    bool give_up() {
        unsure_ = true;
        return false;
    }

    // Whitespace and comments; false (unsure) on a comment nlohmann would refuse.
    // Most calls find a token at once: that test stays inline, the loop does not.
    bool space() { return !(kClass[static_cast<unsigned char>(*p_)] & (kSpace | kSlash)) || more_space(); }

    bool more_space() {
        for (;;) {
            // Byte by byte (stopping at the closing NUL), and the indentation after a line break
            // eight bytes at a time.
            while (kClass[static_cast<unsigned char>(*p_)] & kSpace)
                if (*p_++ == '\n')
                    for (uint64_t eight = 0;
                         end_ - p_ >= 8 && (std::memcpy(&eight, p_, 8), eight == 0x2020202020202020ull);)
                        p_ += 8;
            if (end_ - p_ < 2 || p_[0] != '/') return true;
            if (p_[1] == '/') {
                for (p_ += 2; p_ < end_ && *p_ != '\n' && *p_ != '\r'; ++p_)
                    if (*p_ == '\0') return give_up();
            } else if (p_[1] == '*') {
                for (p_ += 2;; ++p_) {
                    if (end_ - p_ < 2 || *p_ == '\0') return give_up();
                    if (p_[0] == '*' && p_[1] == '/') break;
                }
                p_ += 2;
            } else {
                return true;  // a lone '/': the caller finds no token and gives up
            }
        }
    }

    bool value() {
        if (p_ == end_) return give_up();
        switch (*p_) {
            case '{': return object();
            case '[': return array();
            case '"': {
                std::string_view s;
                bool in_text = false;
                return string(s, in_text) && put_string(s, in_text);
            }
            case 't': return word("true") && b_.boolean(true);
            case 'f': return word("false") && b_.boolean(false);
            case 'n': return word("null") && b_.null();
            default: return number();
        }
    }

    bool word(std::string_view w) {
        if (static_cast<size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return give_up();
        p_ += w.size();
        return true;
    }

    bool object() {
        ++p_;
        if (!b_.start_object(static_cast<size_t>(-1)) || !space()) return false;
        if (p_ < end_ && *p_ == '}') return ++p_, b_.end_object();
        for (;;) {
            if (p_ == end_ || *p_ != '"') return give_up();
            std::string_view k;
            bool in_text = false;
            if (!string(k, in_text) || !put_key(k, in_text) || !space()) return false;
            if (p_ == end_ || *p_ != ':') return give_up();
            ++p_;
            if (!space() || !value() || !space()) return false;
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                if (!space()) return false;
                continue;
            }
            if (p_ < end_ && *p_ == '}') return ++p_, b_.end_object();
            return give_up();
        }
    }

    bool array() {
        ++p_;
        if (!b_.start_array(static_cast<size_t>(-1)) || !space()) return false;
        if (p_ < end_ && *p_ == ']') return ++p_, b_.end_array();
        for (;;) {
            if (!value() || !space()) return false;
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                if (!space()) return false;
                continue;
            }
            if (p_ < end_ && *p_ == ']') return ++p_, b_.end_array();
            return give_up();
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    // JSON's grammar exactly; integers of up to 18 digits directly, fractions through from_chars
    // (correctly rounded, as strtod is). Anything longer or out of range goes to nlohmann.
    bool number() {
        const char* from = p_;
        bool negative = *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_ || !digit(*p_)) return give_up();
        if (*p_ == '0')
            ++p_;
        else
            while (p_ < end_ && digit(*p_)) ++p_;
        bool integer = true;
        if (p_ < end_ && *p_ == '.') {
            integer = false;
            if (++p_ == end_ || !digit(*p_)) return give_up();
            while (p_ < end_ && digit(*p_)) ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            integer = false;
            if (++p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !digit(*p_)) return give_up();
            while (p_ < end_ && digit(*p_)) ++p_;
        }
        if (integer) {
            const char* d = from + (negative ? 1 : 0);
            if (p_ - d > 18) return give_up();
            int64_t v = 0;
            for (; d < p_; ++d) v = v * 10 + (*d - '0');
            return negative ? b_.number_integer(-v) : b_.number_unsigned(static_cast<uint64_t>(v));
        }
        double v = 0;
        if (!exact_decimal(from, p_, v)) {
            auto [end, ec] = compat::from_chars_double(from, p_, v);
            if (ec != std::errc() || end != p_ || !std::isfinite(v)) return give_up();
        }
        static const std::string no_token;
        return b_.number_float(v, no_token);
    }

    // A number of at most 15 digits scaled by at most 10^22, JSON already checked: the digits and
    // the power are exact as doubles, so one correctly rounded multiply or divide gives the same
    // double from_chars would. False leaves it to from_chars.
    static bool exact_decimal(const char* s, const char* e, double& out) {
        static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        bool negative = *s == '-';
        if (negative) ++s;
        uint64_t m = 0;
        int digits = 0, scale = 0;
        for (; s < e && digit(*s); ++s, ++digits) m = m * 10 + unsigned(*s - '0');
        if (s < e && *s == '.')
            for (++s; s < e && digit(*s); ++s, ++digits, --scale) m = m * 10 + unsigned(*s - '0');
        if (digits > 15) return false;
        if (s < e) {  // the exponent
            bool down = *++s == '-';
            if (*s == '-' || *s == '+') ++s;
            if (e - s > 3) return false;
            int x = 0;
            for (; s < e; ++s) x = x * 10 + (*s - '0');
            scale += down ? -x : x;
        }
        if (scale < -22 || scale > 22) return false;
        double v = static_cast<double>(m);
        v = scale < 0 ? v / kPow10[-scale] : v * kPow10[scale];
        out = negative ? -v : v;
        return true;
    }

    // The first byte from p on that a string does not keep as it stands, sixteen at a time where
    // the processor can; the byte loop stops at the closing NUL.
    const char* plain_run(const char* p) const {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), low = _mm_set1_epi8(0x20);
        for (; end_ - p >= 16; p += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // Signed, so bytes from 0x80 count as below 0x20 too.
            __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                        _mm_cmplt_epi8(v, low));
            if (int m = _mm_movemask_epi8(stop)) return p + __builtin_ctz(static_cast<unsigned>(m));
        }
#endif
        while (kClass[static_cast<unsigned char>(*p)] & kPlain) ++p;
        return p;
    }

    // The string at p_: a view of the text itself when it holds only plain ASCII, else decoded
    // into buf_. Gives up on anything nlohmann would refuse.
    bool string(std::string_view& out, bool& in_text) {
        const char* start = ++p_;
        p_ = plain_run(p_);
        if (p_ < end_ && *p_ == '"') {
            out = std::string_view(start, static_cast<size_t>(p_ - start));
            in_text = true;
            return ++p_, true;
        }
        buf_.assign(start, p_);
        for (;;) {
            if (p_ == end_) return give_up();
            unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                out = buf_;
                in_text = false;
                return ++p_, true;
            }
            if (c < 0x20) return give_up();
            if (c >= 0x80 ? !utf8() : !escape()) return give_up();
            const char* run = p_;
            p_ = plain_run(p_);
            buf_.append(run, p_);
        }
    }

    // The Doc keeps views of its own text; the Json builder takes a string (and may move it).
    bool put_string(std::string_view s, bool in_text) {
        if constexpr (std::is_same_v<Sink, DocBuilder>) {
            return b_.string(s, in_text);
        } else {
            if (in_text) buf_.assign(s);
            return b_.string(buf_);
        }
    }
    bool put_key(std::string_view k, bool in_text) {
        if constexpr (std::is_same_v<Sink, DocBuilder>) {
            return b_.key(k, in_text);
        } else {
            if (in_text) buf_.assign(k);
            return b_.key(buf_);
        }
    }

    // One well-formed UTF-8 sequence (no overlong forms, no surrogates), as nlohmann checks.
    bool utf8() {
        auto in = [&](ptrdiff_t i, unsigned lo, unsigned hi) {
            if (end_ - p_ <= i) return false;
            unsigned char c = static_cast<unsigned char>(p_[i]);
            return c >= lo && c <= hi;
        };
        // The first byte sets the length and the range of the second; the rest are 80..BF.
        unsigned char c = static_cast<unsigned char>(*p_);
        int n = 0;
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
        } else if (c == 0xE0) {
            n = 3, lo = 0xA0;
        } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
            n = 3;
        } else if (c == 0xED) {
            n = 3, hi = 0x9F;
        } else if (c == 0xF0) {
            n = 4, lo = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            n = 4;
        } else if (c == 0xF4) {
            n = 4, hi = 0x8F;
        } else {
            return false;
        }
        if (!in(1, lo, hi)) return false;
        for (int i = 2; i < n; ++i)
            if (!in(i, 0x80, 0xBF)) return false;
        buf_.append(p_, p_ + n);
        p_ += n;
        return true;
    }

    bool hex4(unsigned& out) {
        if (end_ - p_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            char h = *p_++;
            unsigned d = 0;
            if (digit(h))
                d = unsigned(h - '0');
            else if (h >= 'a' && h <= 'f')
                d = unsigned(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                d = unsigned(h - 'A' + 10);
            else
                return false;
            out = out * 16 + d;
        }
        return true;
    }

    bool escape() {
        if (++p_ == end_) return false;
        char e = *p_++;
        switch (e) {
            case '"': buf_ += '"'; return true;
            case '\\': buf_ += '\\'; return true;
            case '/': buf_ += '/'; return true;
            case 'b': buf_ += '\b'; return true;
            case 'f': buf_ += '\f'; return true;
            case 'n': buf_ += '\n'; return true;
            case 'r': buf_ += '\r'; return true;
            case 't': buf_ += '\t'; return true;
            case 'u': break;
            default: return false;
        }
        unsigned cp = 0;
        if (!hex4(cp) || (cp >= 0xDC00 && cp <= 0xDFFF)) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned lo = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!hex4(lo) || lo < 0xDC00 || lo > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        }
        if (cp < 0x80) {
            buf_ += static_cast<char>(cp);
        } else if (cp < 0x800) {
            buf_ += static_cast<char>(0xC0 | (cp >> 6));
            buf_ += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            buf_ += static_cast<char>(0xE0 | (cp >> 12));
            buf_ += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            buf_ += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            buf_ += static_cast<char>(0xF0 | (cp >> 18));
            buf_ += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            buf_ += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            buf_ += static_cast<char>(0x80 | (cp & 0x3F));
        }
        return true;
    }

    const char* p_;
    const char* end_;
    Sink& b_;
    std::string buf_;
    bool unsure_ = false;
};

std::optional<Json> parse_reference(const std::string& text, const std::string& rel, ContentProblems& out) {
    Builder b(text, rel, out);
    if (!Json::sax_parse(text, &b, Json::input_format_t::json, /*strict=*/true, /*ignore_comments=*/true))
        return std::nullopt;
    return b.take();
}

std::optional<Json> parse(const std::string& text, const std::string& rel, ContentProblems& out) {
    {
        Builder b(text, rel, out);
        switch (QuickReader<Builder>(text, b).read()) {
            case Outcome::Read: return b.take();
            case Outcome::Refused: return std::nullopt;
            case Outcome::Unsure: break;
        }
    }
    return parse_reference(text, rel, out);
}

}  // namespace

// The quick reader's events (or a Json document's, replayed) into a Doc. Values of the containers
// still open wait on one stack and move to a block of their own when the container closes, so
// the document takes a few large allocations. It refuses, with no message, anything the Json path
// would report (a key written twice, nesting too deep): that path then reads the file again and
// words the problem.
class DocBuilder {
public:
    explicit DocBuilder(Doc& d) : d_(d) {}

    bool null() { return put(Node()); }
    bool boolean(bool v) {
        Node n;
        n.kind_ = Node::Kind::Bool;
        n.b_ = v;
        return put(n);
    }
    bool number_integer(int64_t v) {
        Node n;
        n.kind_ = Node::Kind::Integer;
        n.i_ = v;
        return put(n);
    }
    bool number_unsigned(uint64_t v) {
        Node n;
        n.kind_ = Node::Kind::Unsigned;
        n.u_ = v;
        return put(n);
    }
    bool number_float(double v, const std::string&) {
        Node n;
        n.kind_ = Node::Kind::Float;
        n.d_ = v;
        return put(n);
    }
    // A string in the Doc's own text is kept as a view of it; any other is copied in.
    bool string(std::string_view v, bool in_text = false) {
        Node n;
        n.kind_ = Node::Kind::String;
        n.s_ = in_text ? v.data() : chars(v);
        n.n_ = v.size();
        return put(n);
    }
    bool key(std::string_view k, bool in_text = false) {
        key_ = std::string_view(in_text ? k.data() : chars(k), k.size());
        return true;
    }
    // The text the quick reader reads, kept by the Doc for the views into it.
    const std::string& keep(std::string text) {
        d_.text_ = std::make_unique<const std::string>(std::move(text));
        return *d_.text_;
    }
    bool start_object(size_t) { return open(Node::Kind::Object); }
    bool start_array(size_t) { return open(Node::Kind::Array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // A document nlohmann's parser read, as the same events.
    void add(const Json& j) {
        switch (j.type()) {
            case Json::value_t::boolean: boolean(j.get<bool>()); return;
            case Json::value_t::number_integer: number_integer(j.get<int64_t>()); return;
            case Json::value_t::number_unsigned: number_unsigned(j.get<uint64_t>()); return;
            case Json::value_t::number_float: number_float(j.get<double>(), {}); return;
            case Json::value_t::string: string(j.get_ref<const std::string&>()); return;
            case Json::value_t::array:
                start_array(0);
                for (auto& e : j) add(e);
                end_array();
                return;
            case Json::value_t::object:
                start_object(0);
                for (auto it = j.begin(); it != j.end(); ++it) {
                    key(it.key());
                    add(*it);
                }
                end_object();
                return;
            default: null(); return;
        }
    }

private:
    struct Open {
        size_t start;  // its first value on the stack
        Node::Kind kind;
        std::string_view key;  // its own key in the enclosing object
    };

    bool put(const Node& n) {
        if (open_.empty()) {
            d_.root_ = n;
        } else {
            stack_.push_back({open_.back().kind == Node::Kind::Object ? key_ : std::string_view(), n});
        }
        return true;
    }
    bool open(Node::Kind kind) {
        if (open_.size() >= kMaxDepth) return false;
        open_.push_back({stack_.size(), kind, !open_.empty() && open_.back().kind == Node::Kind::Object ? key_ : ""});
        return true;
    }
    bool close() {
        Open o = open_.back();
        open_.pop_back();
        size_t n = stack_.size() - o.start;
        Node::Member* block = members(n);
        std::copy(stack_.begin() + static_cast<ptrdiff_t>(o.start), stack_.end(), block);
        stack_.resize(o.start);
        if (o.kind == Node::Kind::Object) {
            // Json's order; equal neighbours are a key written twice.
            // The first bytes decide most comparisons; string_view's order compares bytes unsigned.
            std::sort(block, block + n, [](const Node::Member& a, const Node::Member& b) {
                if (!a.key.empty() && !b.key.empty() && a.key[0] != b.key[0])
                    return static_cast<unsigned char>(a.key[0]) < static_cast<unsigned char>(b.key[0]);
                return a.key < b.key;
            });
            for (size_t i = 1; i < n; ++i)
                if (block[i - 1].key == block[i].key) return false;
        }
        Node c;
        c.kind_ = o.kind;
        c.m_ = block;
        c.n_ = n;
        key_ = o.key;
        return put(c);
    }

    // Bump allocation from blocks the Doc keeps; a large request gets a block of its own.
    const char* chars(std::string_view s) {
        if (s.size() >= kCharBlock) {
            d_.chars_.push_back(std::unique_ptr<char[]>(new char[s.size()]));
            std::memcpy(d_.chars_.back().get(), s.data(), s.size());
            return d_.chars_.back().get();
        }
        if (s.size() > chars_left_) {
            d_.chars_.push_back(std::unique_ptr<char[]>(new char[kCharBlock]));
            char_at_ = d_.chars_.back().get();
            chars_left_ = kCharBlock;
        }
        char* out = char_at_;
        if (!s.empty()) std::memcpy(out, s.data(), s.size());
        char_at_ += s.size();
        chars_left_ -= s.size();
        return out;
    }
    Node::Member* members(size_t n) {
        if (n == 0) return nullptr;
        if (n > members_left_) {
            if (n >= kMemberBlock) {
                d_.members_.push_back(std::make_unique<Node::Member[]>(n));
                return d_.members_.back().get();
            }
            d_.members_.push_back(std::make_unique<Node::Member[]>(kMemberBlock));
            member_at_ = d_.members_.back().get();
            members_left_ = kMemberBlock;
        }
        Node::Member* out = member_at_;
        member_at_ += n;
        members_left_ -= n;
        return out;
    }

    static constexpr size_t kCharBlock = 16384;
    static constexpr size_t kMemberBlock = 1024;

    Doc& d_;
    std::vector<Node::Member> stack_;
    std::vector<Open> open_;
    std::string_view key_;
    char* char_at_ = nullptr;
    size_t chars_left_ = 0;
    Node::Member* member_at_ = nullptr;
    size_t members_left_ = 0;
};

namespace {

std::optional<Doc> parse_doc(std::string text, const std::string& rel, ContentProblems& out) {
    Doc first;
    DocBuilder b(first);
    const std::string& kept = b.keep(std::move(text));
    if (QuickReader<DocBuilder>(kept, b).read() == Outcome::Read) return first;
    // Anything the quick path is unsure of or refuses: the Json path decides and words it.
    auto j = parse(kept, rel, out);
    if (!j) return std::nullopt;
    Doc d;
    DocBuilder again(d);
    again.add(*j);
    again.keep(kept);
    return d;
}

// The file's bytes; false when it cannot be opened. A regular file is read in one go at its size
// (whatever follows, should it have grown, is read on); anything else as a stream.
bool read_text(const std::filesystem::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::error_code ec;
    if (auto size = std::filesystem::file_size(path, ec); !ec) {
        text.resize(size);
        in.read(text.data(), static_cast<std::streamsize>(size));
        text.resize(static_cast<size_t>(in.gcount()));
        if (!in || in.peek() == std::char_traits<char>::eof()) return true;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    text += ss.str();
    return true;
}

std::string_view text_of(const Json& j) { return j.get_ref<const std::string&>(); }
std::string_view text_of(const Node& j) { return j.str(); }

template <class J>
std::string vec3_of(const J& j, Vec3& out) {
    if (!j.is_array() || j.size() != 3 || !std::all_of(j.begin(), j.end(), [](const J& e) { return e.is_number(); }))
        return "expected a vector [x, y, z] of numbers, found " + json_kind(j);
    out = {j[0].template get<float>(), j[1].template get<float>(), j[2].template get<float>()};
    return "";
}

template <class J>
std::string color_of(const J& j, Color& out) {
    if (j.is_string()) {
        std::string_view s = text_of(j);
        bool hex = (s.size() == 7 || s.size() == 9) && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), [](char c) {
                       return std::isxdigit(static_cast<unsigned char>(c));
                   });
        if (!hex) return "expected a colour [r, g, b], [r, g, b, a] or \"#rrggbb\", found " + json_kind(j);
        auto byte = [&](size_t i) {
            return static_cast<float>(std::stoi(std::string(s.substr(i, 2)), nullptr, 16)) / 255.f;
        };
        out = {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.f};
        return "";
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4) ||
        !std::all_of(j.begin(), j.end(), [](const J& e) { return e.is_number(); }))
        return "expected a colour [r, g, b], [r, g, b, a] or \"#rrggbb\", found " + json_kind(j);
    for (auto& e : j)
        if (e.template get<float>() < 0 || e.template get<float>() > 1)
            return "colour components go from 0 to 1, found " + e.dump();
    out = {j[0].template get<float>(), j[1].template get<float>(), j[2].template get<float>(),
           j.size() == 4 ? j[3].template get<float>() : 1.f};
    return "";
}

template <class J>
void keys_of(const J& j, const std::vector<std::string>& known, const std::string& rel, const std::string& path,
             const std::string& field_prefix, ContentProblems& out) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (std::find(known.begin(), known.end(), it.key()) != known.end()) continue;
        out.errors.push_back(
            {rel, path, field_prefix + std::string(it.key()), "unknown key" + did_you_mean(it.key(), known)});
    }
}

// Edits to turn a into b, ignoring case; swapping two neighbours counts as one ("hti" for "hit").
size_t edit_distance(std::string_view a, std::string_view b) {
    auto eq = [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    };
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (eq(a[i - 1], b[j - 1]) ? 0 : 1)});
            if (i > 1 && j > 1 && eq(a[i - 1], b[j - 2]) && eq(a[i - 2], b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::optional<Json> read_json_file(const std::filesystem::path& dir, const std::string& rel, ContentProblems& out) {
    std::string text;
    if (!read_text(dir / rel, text)) {
        out.errors.push_back({rel, "", "", "cannot read the file"});
        return std::nullopt;
    }
    return parse(text, rel, out);
}

std::optional<Doc> read_doc_file(const std::filesystem::path& dir, const std::string& rel, ContentProblems& out) {
    std::string text;
    if (!read_text(dir / rel, text)) {
        out.errors.push_back({rel, "", "", "cannot read the file"});
        return std::nullopt;
    }
    return parse_doc(std::move(text), rel, out);
}

std::optional<Doc> parse_doc_text(const std::string& text, const std::string& rel, ContentProblems& out) {
    return parse_doc(text, rel, out);
}

std::shared_ptr<const Doc> DocCache::read(const std::filesystem::path& dir, const std::string& rel,
                                          ContentProblems& out) {
    std::string text;
    if (!read_text(dir / rel, text)) {
        out.errors.push_back({rel, "", "", "cannot read the file"});
        docs_.erase((dir / rel).string());
        return nullptr;
    }
    auto& kept = docs_[(dir / rel).string()];
    if (kept && kept->text() == text) return kept;
    auto doc = parse_doc(std::move(text), rel, out);
    if (!doc) {
        docs_.erase((dir / rel).string());
        return nullptr;
    }
    kept = std::make_shared<const Doc>(std::move(*doc));
    return kept;
}

const Node& Node::operator[](size_t i) const { return m_[i].value; }

const Node& Node::operator[](std::string_view key) const {
    static const Node none{};
    auto it = find(key);
    return it == end() ? none : *it;
}

Node::Iterator Node::find(std::string_view key) const {
    if (!is_object()) return end();
    if (n_ <= 8) {  // most objects: a scan that mostly compares lengths beats the halving
        for (const Member* m = m_; m != m_ + n_; ++m)
            if (m->key.size() == key.size() && m->key == key) return Iterator(m);
        return end();
    }
    const Member* at =
        std::lower_bound(m_, m_ + n_, key, [](const Member& m, std::string_view k) { return m.key < k; });
    return at != m_ + n_ && at->key == key ? Iterator(at) : end();
}

bool Node::contains(std::string_view key) const { return find(key) != end(); }

Json Node::to_json() const {
    switch (kind_) {
        case Kind::Null: return Json(nullptr);
        case Kind::Bool: return Json(b_);
        case Kind::Integer: return Json(static_cast<Json::number_integer_t>(i_));
        case Kind::Unsigned: return Json(static_cast<Json::number_unsigned_t>(u_));
        case Kind::Float: return Json(static_cast<Json::number_float_t>(d_));
        case Kind::String: return Json(std::string(s_, n_));
        case Kind::Array: {
            Json a = Json::array();
            auto& list = a.get_ref<Json::array_t&>();
            list.reserve(n_);
            for (size_t i = 0; i < n_; ++i) list.push_back(m_[i].value.to_json());
            return a;
        }
        case Kind::Object: {
            Json o = Json::object();
            auto& map = o.get_ref<Json::object_t&>();
            for (size_t i = 0; i < n_; ++i) map.emplace_hint(map.end(), std::string(m_[i].key), m_[i].value.to_json());
            return o;
        }
    }
    return Json(nullptr);
}

std::optional<Json> parse_json_text(const std::string& text, const std::string& rel, ContentProblems& out) {
    return parse(text, rel, out);
}

std::optional<Json> parse_json_text_reference(const std::string& text, const std::string& rel, ContentProblems& out) {
    return parse_reference(text, rel, out);
}

bool is_content_name(std::string_view name) {
    if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
               c == '-';
    });
}

std::string json_kind(const Node& j) {
    switch (j.kind()) {
        case Node::Kind::Null: return "null";
        case Node::Kind::Bool: return j.get<bool>() ? "true" : "false";
        case Node::Kind::String: return "the string " + j.dump();
        case Node::Kind::Integer:
        case Node::Kind::Unsigned: return "the integer " + j.dump();
        case Node::Kind::Float: return "the number " + j.dump();
        case Node::Kind::Array: return "a list of " + std::to_string(j.size());
        case Node::Kind::Object: return "an object";
    }
    return "an unsupported value";
}

std::string json_kind(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return j.get<bool>() ? "true" : "false";
        case Json::value_t::string: return "the string " + j.dump();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "the integer " + j.dump();
        case Json::value_t::number_float: return "the number " + j.dump();
        case Json::value_t::array: return "a list of " + std::to_string(j.size());
        case Json::value_t::object: return "an object";
        default: return "an unsupported value";
    }
}

std::string did_you_mean(std::string_view name, const std::vector<std::string>& known) {
    // Close enough to be a slip, and not a guess at a name that shares nothing with it.
    const std::string* best = nullptr;
    size_t best_d = std::max<size_t>(1, name.size() / 3) + 1;
    for (auto& k : known) {
        size_t d = edit_distance(name, k);
        if (d >= name.size()) continue;
        if (d < best_d || (d == best_d && best && k < *best)) best_d = d, best = &k;
    }
    return best ? " (did you mean \"" + *best + "\"?)" : "";
}

void check_keys(const Json& j, const std::vector<std::string>& known, const std::string& rel, const std::string& path,
                const std::string& field_prefix, ContentProblems& out) {
    keys_of(j, known, rel, path, field_prefix, out);
}

void check_keys(const Node& j, const std::vector<std::string>& known, const std::string& rel, const std::string& path,
                const std::string& field_prefix, ContentProblems& out) {
    keys_of(j, known, rel, path, field_prefix, out);
}

std::string read_vec3(const Json& j, Vec3& out) { return vec3_of(j, out); }
std::string read_vec3(const Node& j, Vec3& out) { return vec3_of(j, out); }
std::string read_color(const Json& j, Color& out) { return color_of(j, out); }
std::string read_color(const Node& j, Color& out) { return color_of(j, out); }

}  // namespace morsel::content
