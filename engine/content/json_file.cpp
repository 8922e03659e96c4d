// JSON file reading and the shared helpers of the content readers (see json_file.hpp). RapidJSON
// reads the text; its events build the Doc here, which adds the content's own rules (a key written
// twice, nesting depth, numbers a double cannot hold) and words every problem with file, line,
// column and field. Knows nothing of objects or components; runs at load and validation time only.
#include "engine/content/json_file.hpp"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "engine/file_read.hpp"
#include "engine/std_compat.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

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

// A `//` comment ends at a line feed or a lone carriage return, as the reference reader and old
// Mac line endings have it; the parser ends one at a line feed only, so such a return becomes one.
void end_comments_at_returns(char* t, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (t[i] == '"') {
            for (++i; i < n && t[i] != '"'; ++i)
                if (t[i] == '\\') ++i;
        } else if (t[i] == '/' && i + 1 < n && t[i + 1] == '/') {
            for (i += 2; i < n && t[i] != '\n'; ++i)
                if (t[i] == '\r') {
                    t[i] = '\n';
                    break;
                }
        } else if (t[i] == '/' && i + 1 < n && t[i + 1] == '*') {
            size_t end = std::string_view(t, n).find("*/", i + 2);
            if (end == std::string_view::npos) return;
            i = end + 1;
        }
    }
}

// The offset of the bracket that opens level kMaxDepth + 1, skipping strings and comments.
size_t too_deep_at(const std::string& t) {
    size_t depth = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '"') {
            for (++i; i < t.size() && t[i] != '"'; ++i)
                if (t[i] == '\\') ++i;
        } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '/') {
            i = t.find_first_of("\r\n", i);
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

}  // namespace

// RapidJSON's events into a Doc. Values of the containers still open wait on one stack and move
// to a block of their own when the container closes, so the document takes a few large
// allocations. It refuses a key written twice and nesting past kMaxDepth; the reader then stops
// and parse_doc words the problem.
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
    bool number_float(double v) {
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
    // The text the document is read from, kept by the Doc; the reader works on a copy of it.
    const std::string& keep(std::string text) {
        d_.text_ = std::make_unique<const std::string>(std::move(text));
        return *d_.text_;
    }
    // The copy the reader parsed in place: strings without escapes are views of it.
    void keep_scratch(std::unique_ptr<char[]> scratch) { d_.chars_.push_back(std::move(scratch)); }
    bool start_object(size_t) { return open(Node::Kind::Object); }
    bool start_array(size_t) { return open(Node::Kind::Array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // The key an object refused for being written twice, once close() gave up on it.
    std::string_view repeated() const { return repeated_; }
    size_t depth() const { return open_.size(); }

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
                if (block[i - 1].key == block[i].key) {
                    repeated_ = block[i].key;
                    return false;
                }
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
    std::string_view repeated_;
    char* char_at_ = nullptr;
    size_t chars_left_ = 0;
    Node::Member* member_at_ = nullptr;
    size_t members_left_ = 0;
};

namespace {

// The length of the well-formed UTF-8 at the start of s: no overlong forms, no surrogates,
// nothing past U+10FFFF. Runs of ASCII, most of any content file, go eight bytes at a time.
size_t utf8_prefix(const char* text, size_t n) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < n) {
        if (uint64_t w; i + 8 <= n && (std::memcpy(&w, s + i, 8), (w & 0x8080808080808080ull) == 0)) {
            i += 8;
            continue;
        }
        const unsigned c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return i;
        }
        if (i + len > n || s[i + 1] < lo || s[i + 1] > hi) return i;
        for (size_t k = 2; k < len; ++k)
            if ((s[i + k] & 0xC0) != 0x80) return i;
        i += len;
    }
    return n;
}

// The reader's callbacks: each value to the builder, and where it is (the JSON path of the value
// being read) so a number out of range names its field.
class Events {
public:
    // check_strings: false when no string can be malformed (the text is ASCII without a \u).
    Events(DocBuilder& b, bool check_strings) : b_(b), check_strings_(check_strings) {}

    // Numbers come as their text and are read here: std::from_chars rounds correctly, as strtod
    // does, where RapidJSON's own reading goes wrong just past a double's range (21e308 came back
    // as -6.5e-308). As nlohmann and the content's validators count them, a negative integer is
    // signed, any other unsigned, and one too long for 64 bits a float.
    bool Null() { return done(b_.null()); }
    bool Bool(bool v) { return done(b_.boolean(v)); }
    bool Int(int) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint(unsigned) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
        const char* end = s + n;
        if (std::find_if(s, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
            if (*s == '-') {
                int64_t v = 0;
                if (auto r = std::from_chars(s, end, v); r.ec == std::errc() && r.ptr == end)
                    return done(b_.number_integer(v));
            } else {
                uint64_t v = 0;
                if (auto r = std::from_chars(s, end, v); r.ec == std::errc() && r.ptr == end)
                    return done(b_.number_unsigned(v));
            }
        }
        double v = 0;
        if (auto r = compat::from_chars_double(s, end, v); r.ec == std::errc::result_out_of_range) {
            // Past the range either way: a tiny number reads as strtod gives it (0 or subnormal),
            // a huge one is refused.
            v = std::strtod(std::string(s, n).c_str(), nullptr);
            if (std::isinf(v)) {
                too_big_ = {s, n};
                return false;
            }
        }
        return done(b_.number_float(v));
    }
    bool String(const char* s, rapidjson::SizeType n, bool copy) {
        if (!well_formed(s, n)) return false;
        return done(b_.string({s, n}, !copy));
    }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) {
        if (!well_formed(s, n)) return false;
        if (!at_.empty()) at_.back().key = {s, n};
        return b_.key({s, n}, !copy);
    }
    bool StartObject() { return open(true); }
    bool StartArray() { return open(false); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    bool too_deep() const { return too_deep_; }
    // A number past a double's range, as written.
    std::string_view too_big() const { return too_big_; }
    bool bad_string() const { return bad_string_; }

    // "objects[2].position[0]": where the value being read sits.
    std::string field() const {
        std::string f;
        for (const Level& l : at_) {
            if (l.object) {
                f += (f.empty() ? "" : ".") + std::string(l.key);
            } else {
                f += "[" + std::to_string(l.count) + "]";
            }
        }
        return f;
    }

private:
    struct Level {
        bool object;
        size_t count = 0;  // values read in it so far
        std::string_view key;
    };

    bool done(bool ok) {
        if (ok && !at_.empty()) ++at_.back().count;
        return ok;
    }
    bool open(bool object) {
        if (at_.size() >= kMaxDepth) {
            too_deep_ = true;
            return false;
        }
        if (!(object ? b_.start_object(0) : b_.start_array(0))) return false;
        at_.push_back({object, 0, {}});
        return true;
    }
    bool close() {
        bool object = at_.back().object;
        at_.pop_back();
        return done(object ? b_.end_object() : b_.end_array());
    }
    // Strings only, as before: a comment may hold any bytes. The decoded string is checked, which
    // also catches an escaped lone low surrogate ("\\udc00"), which RapidJSON lets through as the
    // bytes ED B0..BF.
    bool well_formed(const char* s, size_t n) {
        if (!check_strings_ || utf8_prefix(s, n) == n) return true;
        bad_string_ = true;
        return false;
    }

    DocBuilder& b_;
    const bool check_strings_;
    std::vector<Level> at_;
    bool too_deep_ = false;
    std::string_view too_big_;
    bool bad_string_ = false;
};

// RapidJSON's reason, in the style of our messages: "missing a comma or ']' after an array element".
std::string reason(rapidjson::ParseErrorCode code) {
    std::string why = rapidjson::GetParseError_En(code);
    if (!why.empty() && why.back() == '.') why.pop_back();
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    return why;
}

std::optional<Doc> parse_doc(std::string text, const std::string& rel, ContentProblems& out) {
    Doc d;
    DocBuilder b(d);
    const std::string& kept = b.keep(std::move(text));
    auto malformed = [&](size_t at, const std::string& why) {
        out.errors.push_back({rel, "", "", "malformed JSON at " + at_line(where_of(kept, at)) + ": " + why});
        return std::nullopt;
    };
    // The reader takes a NUL for the end of the text; in a content file it is only ever damage.
    if (size_t nul = kept.find('\0'); nul != std::string::npos) return malformed(nul, "a NUL byte");
    // Parsed in place in a copy the Doc keeps, so strings without escapes stay views of it.
    auto scratch = std::unique_ptr<char[]>(new char[kept.size() + 1]);
    std::memcpy(scratch.get(), kept.c_str(), kept.size() + 1);
    if (kept.find('\r') != std::string::npos) end_comments_at_returns(scratch.get(), kept.size());
    const size_t skip = kept.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a byte-order mark
    unsigned char high = 0;                                               // no early exit: the loop vectorises
    for (char c : kept) high |= static_cast<unsigned char>(c);
    const bool ascii = high < 0x80;
    const char* base = scratch.get() + skip;
    rapidjson::InsituStringStream in(scratch.get() + skip);
    Events events(b, !ascii || kept.find("\\u") != std::string::npos);
    rapidjson::Reader reader;
    constexpr unsigned kFlags =
        rapidjson::kParseInsituFlag | rapidjson::kParseCommentsFlag | rapidjson::kParseNumbersAsStringsFlag;
    rapidjson::ParseResult r = reader.Parse<kFlags>(in, events);
    b.keep_scratch(std::move(scratch));
    if (r) return d;
    size_t at = r.Offset() + skip;
    if (events.too_deep()) {
        out.errors.push_back({rel, "", "",
                              "values nest more than " + std::to_string(kMaxDepth) + " levels deep at " +
                                  at_line(where_of(kept, too_deep_at(kept)))});
        return std::nullopt;
    }
    if (!b.repeated().empty()) {
        out.errors.push_back(
            {rel, "", "", "the key \"" + std::string(b.repeated()) + "\" is written twice in one object"});
        return std::nullopt;
    }
    if (events.bad_string()) {
        // The string ends at `at` and cannot span lines: its first byte that is not UTF-8, else an
        // escape that is not a character.
        size_t from = at > 0 ? kept.rfind('\n', at - 1) : std::string::npos;
        from = from == std::string::npos ? 0 : from + 1;
        const size_t bad = from + utf8_prefix(kept.data() + from, at - from);
        if (bad < at) return malformed(bad, "a string that is not UTF-8");
        return malformed(at > 0 ? at - 1 : 0, "a lone surrogate in a \\u escape");
    }
    if (r.Code() == rapidjson::kParseErrorNumberTooBig || !events.too_big().empty()) {
        size_t end = kept.find_first_not_of("+-0123456789.eE", at);
        if (!events.too_big().empty()) {  // a view of the scratch copy, at the same offsets
            at = static_cast<size_t>(events.too_big().data() - base) + skip;
            end = at + events.too_big().size();
        }
        out.errors.push_back(
            {rel, "", events.field(),
             "the number " + kept.substr(at, end - at) + " at " + at_line(where_of(kept, at)) + " is out of range"});
        return std::nullopt;
    }
    if (at >= kept.size()) return malformed(kept.size(), "unexpected end of the text (" + reason(r.Code()) + ")");
    // A ',' just before the closing bracket: the usual slip, named as such.
    const size_t before = at > 0 ? kept.find_last_not_of(" \t\r\n", at - 1) : std::string::npos;
    const bool after_comma = before != std::string::npos && kept[before] == ',';
    if (r.Code() == rapidjson::kParseErrorObjectMissName && kept[at] == '}' && after_comma)
        return malformed(at, "a ',' with no member after it before the '}'");
    if (r.Code() == rapidjson::kParseErrorValueInvalid && kept[at] == ']' && after_comma)
        return malformed(at, "a ',' with no value after it before the ']'");
    if (r.Code() == rapidjson::kParseErrorValueInvalid) {
        // The whole word or number the reader stopped in: "tru", "True", "+1".
        constexpr const char* kWord = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.";
        size_t start = at;
        while (start > 0 && std::strchr(kWord, kept[start - 1]) && kept[start - 1] != '\0') --start;
        size_t end = at;
        while (end < kept.size() && std::strchr(kWord, kept[end]) && kept[end] != '\0') ++end;
        return malformed(start, "unexpected '" + kept.substr(start, std::max<size_t>(end - start, 1)) + "'");
    }
    return malformed(at, reason(r.Code()));
}

// The file's bytes; false, with why in `why`, for anything but a regular file within the size limit.
bool read_text(const std::filesystem::path& path, std::string& text, std::string& why) {
    auto read = read_input_file(path.string(), why);
    if (!read) return false;
    text = std::move(*read);
    return true;
}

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

std::optional<Doc> read_doc_file(const std::filesystem::path& dir, const std::string& rel, ContentProblems& out) {
    std::string text, why;
    if (!read_text(dir / rel, text, why)) {
        out.errors.push_back({rel, "", "", "the file " + why});
        return std::nullopt;
    }
    return parse_doc(std::move(text), rel, out);
}

std::optional<Doc> parse_doc_text(const std::string& text, const std::string& rel, ContentProblems& out) {
    return parse_doc(text, rel, out);
}

std::shared_ptr<const Doc> DocCache::read(const std::filesystem::path& dir, const std::string& rel,
                                          ContentProblems& out) {
    std::string text, why;
    if (!read_text(dir / rel, text, why)) {
        out.errors.push_back({rel, "", "", "the file " + why});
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

void check_keys(const Node& j, const std::vector<std::string>& known, const std::string& rel, const std::string& path,
                const std::string& field_prefix, ContentProblems& out) {
    keys_of(j, known, rel, path, field_prefix, out);
}

std::string read_vec3(const Node& j, Vec3& out) { return vec3_of(j, out); }
std::string read_color(const Node& j, Color& out) { return color_of(j, out); }

}  // namespace morsel::content
