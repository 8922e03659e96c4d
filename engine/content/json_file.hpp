// Reading content files: JSON with comments, malformed input reported with line and column, and
// the small helpers every content reader shares (names, kinds of JSON value, "did you mean").
// Runs at load and validation time only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/content/content_error.hpp"
#include "engine/math.hpp"

namespace morsel::content {

using Json = nlohmann::json;

// A value of a parsed content file (what the loaders read: scenes, parts, templates, project and
// assets), read-only, kept in a few large blocks instead of a heap node per value and key (a
// scene has thousands of each). The interface is the subset of Json's the builders use, with the
// same meaning; an object's members come in Json's order (keys sorted), and to_json() gives the
// value as the engine's Json for fields that keep a structure.
class Node {
public:
    enum class Kind : uint8_t { Null, Bool, Integer, Unsigned, Float, String, Array, Object };
    struct Member;
    class Iterator;

    Kind kind() const { return kind_; }
    bool is_null() const { return kind_ == Kind::Null; }
    bool is_boolean() const { return kind_ == Kind::Bool; }
    bool is_string() const { return kind_ == Kind::String; }
    bool is_number_integer() const { return kind_ == Kind::Integer || kind_ == Kind::Unsigned; }
    bool is_number_unsigned() const { return kind_ == Kind::Unsigned; }
    bool is_number_float() const { return kind_ == Kind::Float; }
    bool is_number() const { return is_number_integer() || is_number_float(); }
    bool is_array() const { return kind_ == Kind::Array; }
    bool is_object() const { return kind_ == Kind::Object; }

    // As Json counts: null 0, a list or object its elements, any other value 1.
    size_t size() const { return is_array() || is_object() ? n_ : is_null() ? 0 : 1; }
    bool empty() const { return size() == 0; }

    // Arithmetic values convert as Json's get<T>() does (a cast from the stored kind); strings
    // copy. Callers check the kind first, as they must with Json.
    template <class T>
    T get() const {
        if constexpr (std::is_same_v<T, std::string>) {
            return std::string(str());
        } else if constexpr (std::is_same_v<T, bool>) {
            return kind_ == Kind::Bool && b_;
        } else {
            switch (kind_) {
                case Kind::Integer: return static_cast<T>(i_);
                case Kind::Unsigned: return static_cast<T>(u_);
                case Kind::Float: return static_cast<T>(d_);
                case Kind::Bool: return static_cast<T>(b_);
                default: return T{};
            }
        }
    }
    std::string_view str() const { return is_string() ? std::string_view(s_, n_) : std::string_view(); }

    // Lists: the i-th element. Objects: the member's value, a null value when there is none.
    const Node& operator[](size_t i) const;
    const Node& operator[](std::string_view key) const;
    Iterator begin() const;
    Iterator end() const;
    // Objects only, as Json: elsewhere end().
    Iterator find(std::string_view key) const;
    bool contains(std::string_view key) const;

    // The value as Json, for messages (dump) and for fields that keep a structure.
    Json to_json() const;
    std::string dump() const { return to_json().dump(); }

private:
    friend class DocBuilder;
    Kind kind_ = Kind::Null;
    size_t n_ = 0;  // string length, or elements of a list or object
    union {
        bool b_;
        int64_t i_;
        uint64_t u_;
        double d_;
        const char* s_;
        const Member* m_ = nullptr;
    };
};

struct Node::Member {
    std::string_view key;  // empty in lists
    Node value;
};

// Walks a list's elements or an object's members; key() as Json's iterator gives it.
class Node::Iterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Node;
    using difference_type = std::ptrdiff_t;
    using pointer = const Node*;
    using reference = const Node&;

    Iterator() = default;
    explicit Iterator(const Member* m) : m_(m) {}
    const Node& operator*() const { return m_->value; }
    const Node* operator->() const { return &m_->value; }
    Iterator& operator++() { return ++m_, *this; }
    Iterator operator++(int) { return Iterator(m_++); }
    bool operator==(const Iterator&) const = default;
    std::string_view key() const { return m_->key; }

private:
    const Member* m_ = nullptr;
};

inline Node::Iterator Node::begin() const { return Iterator(is_array() || is_object() ? m_ : nullptr); }
inline Node::Iterator Node::end() const { return Iterator(is_array() || is_object() ? m_ + n_ : nullptr); }

// A document and the blocks its nodes and strings live in; moving it keeps every node in place.
class Doc {
public:
    const Node& root() const { return root_; }
    const std::string& text() const { return *text_; }  // the bytes it was read from

private:
    friend class DocBuilder;
    std::unique_ptr<const std::string> text_;  // the file; most strings are views of it
    std::vector<std::unique_ptr<Node::Member[]>> members_;
    std::vector<std::unique_ptr<char[]>> chars_;  // strings with escapes, decoded
    Node root_;
};

// Parses `dir / rel`. A missing file, malformed JSON (with line and column), a key written twice
// in one object, values nested past 512 levels or a number beyond a double is reported against
// `rel`; the result is then empty. parse_doc_text does the same for text (tests, tools).
std::optional<Doc> read_doc_file(const std::filesystem::path& dir, const std::string& rel, ContentProblems& out);
std::optional<Doc> parse_doc_text(const std::string& text, const std::string& rel, ContentProblems& out);

// The Docs of files read before, each with its text: a file read again is parsed again only when
// its bytes changed, so scenes loaded again and parts several scenes share are parsed once. It
// holds every file read well, for as long as it lives; a file that now fails is dropped.
class DocCache {
public:
    // As read_doc_file; nullptr where that gives nothing.
    std::shared_ptr<const Doc> read(const std::filesystem::path& dir, const std::string& rel, ContentProblems& out);

private:
    std::unordered_map<std::string, std::shared_ptr<const Doc>> docs_;
};

// A scene or template name: letters, digits, space, '_' and '-' only, so it can never leave its
// folder when it becomes a file name ("..", "/" and "\\" are refused by construction).
bool is_content_name(std::string_view name);

// " (did you mean \"position\"?)" when one of `known` is close to `name`, else empty.
std::string did_you_mean(std::string_view name, const std::vector<std::string>& known);

// "a string", "an integer", "true or false", ... for messages about a wrong value type.
std::string json_kind(const Node& j);

// Reports every key of object `j` that is not in `known` as an error at (rel, path).
void check_keys(const Node& j, const std::vector<std::string>& known, const std::string& rel, const std::string& path,
                const std::string& field_prefix, ContentProblems& out);

// Value readers shared by project, asset and scene files. Each returns an empty string on
// success, else what was expected and what was found.
std::string read_vec3(const Node& j, Vec3& out);
// [r, g, b], [r, g, b, a] (0..1) or "#rrggbb" / "#rrggbbaa".
std::string read_color(const Node& j, Color& out);

}  // namespace morsel::content
