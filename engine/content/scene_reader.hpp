// Builds objects from scene and template files: objects, components and field values bound through
// the registry, references resolved after the whole file is read. Internal to the content loader
// (ContentSource and the validator use it); runs at load time, with the World in build mode, so no
// lifecycle call happens while a file is half read.
#pragma once
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/content/asset_table.hpp"
#include "engine/content/content_error.hpp"
#include "engine/world.hpp"

namespace morsel::content {

// Templates are built once per world and kept for the whole run (scene loads do not destroy them),
// so every reference to one names the same prototype.
struct TemplateCache {
    enum class State { Building, Referable, Ready, Failed };
    struct Entry {
        State state = State::Building;
        World* world = nullptr;
        Ref<Object> proto;
        std::vector<ContentError> problems;  // of a failed build, given again to each later caller
    };
    std::unordered_map<std::string, Entry> entries;
};

struct LoadContext {
    World& world;
    const std::filesystem::path& dir;
    const AssetTable& assets;
    TemplateCache& templates;
    DocCache& docs;
    ContentProblems& out;
    std::vector<std::string> template_stack = {};  // templates being built, for cycle messages
};

// Builds scenes/<name>.json into the world. False when the scene is missing or has a problem; a
// scene with a problem leaves nothing behind (its objects are switched off and destroyed).
bool build_scene_file(LoadContext& cx, const std::string& name);

// The prototype of resources/<name>.json, built on first use. nullptr with `err` set when the name
// is bad, the file is missing or (for a copy) the template is still being built; nullptr with `err`
// empty when the template has problems of its own, already reported.
Object* get_template(LoadContext& cx, const std::string& name, bool for_copy, std::string& err);

}  // namespace morsel::content
