// JSON file reading and the shared helpers of the content readers (see json_file.hpp). Knows
// nothing of objects or components; runs at load and validation time only.
#include "engine/content/json_file.hpp"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace morsel::content {

namespace {

// nlohmann keeps the last of two equal keys silently; a repeated key in content is almost always
// a copy-paste slip, so it is an error.
struct DuplicateKey {
    std::string key;
};

std::optional<Json> parse(const std::string& text, const std::string& rel, ContentProblems& out) {
    std::vector<std::set<std::string>> open;
    auto cb = [&open](int, Json::parse_event_t ev, Json& parsed) {
        if (ev == Json::parse_event_t::object_start) {
            open.emplace_back();
        } else if (ev == Json::parse_event_t::object_end) {
            if (!open.empty()) open.pop_back();
        } else if (ev == Json::parse_event_t::key && !open.empty()) {
            if (!open.back().insert(parsed.get<std::string>()).second) throw DuplicateKey{parsed.get<std::string>()};
        }
        return true;
    };
    try {
        return Json::parse(text, cb, true, /*ignore_comments=*/true);
    } catch (const Json::parse_error& e) {
        // Line and column from the byte offset, counted the way an editor shows them.
        size_t at = e.byte > 0 ? e.byte - 1 : 0;
        size_t line = 1, col = 1;
        for (size_t i = 0; i < at && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        std::string why = e.what();
        if (auto p = why.find(": "); p != std::string::npos) why = why.substr(p + 2);
        if (why.rfind("syntax error while parsing ", 0) == 0) why = why.substr(27);
        out.errors.push_back(
            {rel, "", "",
             "malformed JSON at line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + why});
    } catch (const DuplicateKey& d) {
        out.errors.push_back({rel, "", "", "the key \"" + d.key + "\" is written twice in one object"});
    }
    return std::nullopt;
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
    std::ifstream in(dir / rel, std::ios::binary);
    if (!in) {
        out.errors.push_back({rel, "", "", "cannot read the file"});
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return parse(ss.str(), rel, out);
}

std::optional<Json> parse_json_text(const std::string& text, const std::string& rel, ContentProblems& out) {
    return parse(text, rel, out);
}

bool is_content_name(std::string_view name) {
    if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
               c == '-';
    });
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
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (std::find(known.begin(), known.end(), it.key()) != known.end()) continue;
        out.errors.push_back({rel, path, field_prefix + it.key(), "unknown key" + did_you_mean(it.key(), known)});
    }
}

std::string read_vec3(const Json& j, Vec3& out) {
    if (!j.is_array() || j.size() != 3 || !std::all_of(j.begin(), j.end(), [](const Json& e) { return e.is_number(); }))
        return "expected a vector [x, y, z] of numbers, found " + json_kind(j);
    out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
    return "";
}

std::string read_color(const Json& j, Color& out) {
    if (j.is_string()) {
        const std::string& s = j.get_ref<const std::string&>();
        bool hex = (s.size() == 7 || s.size() == 9) && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), [](char c) {
                       return std::isxdigit(static_cast<unsigned char>(c));
                   });
        if (!hex) return "expected a colour [r, g, b], [r, g, b, a] or \"#rrggbb\", found " + json_kind(j);
        auto byte = [&](size_t i) { return static_cast<float>(std::stoi(s.substr(i, 2), nullptr, 16)) / 255.f; };
        out = {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.f};
        return "";
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4) ||
        !std::all_of(j.begin(), j.end(), [](const Json& e) { return e.is_number(); }))
        return "expected a colour [r, g, b], [r, g, b, a] or \"#rrggbb\", found " + json_kind(j);
    for (auto& e : j)
        if (e.get<float>() < 0 || e.get<float>() > 1) return "colour components go from 0 to 1, found " + e.dump();
    out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() == 4 ? j[3].get<float>() : 1.f};
    return "";
}

}  // namespace morsel::content
