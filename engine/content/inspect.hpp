// A readable dump of a world's hierarchy for `morsel inspect` and for failing tests: objects in
// hierarchy order with tag, active flag and transform, each component with every registered field
// (authored and state) and its value. Reads only; call it between frames.
#pragma once
#include <filesystem>
#include <string>

#include "engine/world.hpp"

namespace morsel {

std::string describe_scene(const World& w);
std::string describe_object(const Object& o, int depth = 0);
// A field value as inspect prints it: numbers, [x, y, z], "text", Root/Child for references,
// material "name" for assets, Target/Path Type.op(arg) for bindings.
std::string describe_value(const Value& v);

// Builds scenes/<name>.json from `dir` into a scratch world without running anything and
// describes it. False when the content has a problem; `out` then holds the problems instead.
bool inspect_scene(const std::filesystem::path& dir, const std::string& name, std::string& out);

}  // namespace morsel
