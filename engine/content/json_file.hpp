// Reading content files: JSON with comments, malformed input reported with line and column, and
// the small helpers every content reader shares (names, kinds of JSON value, "did you mean").
// Runs at load and validation time only.
#pragma once
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/content_error.hpp"
#include "engine/math.hpp"

namespace morsel::content {

using Json = nlohmann::json;

// Parses `dir / rel`. A missing file, malformed JSON or a key written twice in one object is
// reported against `rel`; the result is then empty.
std::optional<Json> read_json_file(const std::filesystem::path& dir, const std::string& rel, ContentProblems& out);
// Parses text (tests, tools); same reporting as above.
std::optional<Json> parse_json_text(const std::string& text, const std::string& rel, ContentProblems& out);
// The same through nlohmann's parser alone, which the quick reader must always agree with (tests
// and the fuzz target compare the two).
std::optional<Json> parse_json_text_reference(const std::string& text, const std::string& rel, ContentProblems& out);

// A scene or template name: letters, digits, space, '_' and '-' only, so it can never leave its
// folder when it becomes a file name ("..", "/" and "\\" are refused by construction).
bool is_content_name(std::string_view name);

// "a string", "an integer", "true or false", ... for messages about a wrong value type.
std::string json_kind(const Json& j);

// " (did you mean \"position\"?)" when one of `known` is close to `name`, else empty.
std::string did_you_mean(std::string_view name, const std::vector<std::string>& known);

// Reports every key of object `j` that is not in `known` as an error at (rel, path).
void check_keys(const Json& j, const std::vector<std::string>& known, const std::string& rel, const std::string& path,
                const std::string& field_prefix, ContentProblems& out);

// Value readers shared by project, asset and scene files. Each returns an empty string on
// success, else what was expected and what was found.
std::string read_vec3(const Json& j, Vec3& out);
// [r, g, b], [r, g, b, a] (0..1) or "#rrggbb" / "#rrggbbaa".
std::string read_color(const Json& j, Color& out);

}  // namespace morsel::content
