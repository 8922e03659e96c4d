// The content loader: project settings, the asset table, scenes and templates read from a content
// folder (content/project.json, assets.json, scenes/<name>.json, parts/<name>.json,
// resources/<name>.json). The
// format is described in docs/content-format.md. Runs at start-up and at scene loads (the end of
// a frame); nothing here runs per frame.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/content/asset_table.hpp"
#include "engine/content/content_error.hpp"
#include "engine/content/scene_reader.hpp"
#include "engine/world.hpp"

namespace morsel {

// Reads dir/project.json. Missing keys keep the defaults of ProjectSettings, except the build
// list, which must name at least the boot scene.
ProjectSettings read_project(const std::filesystem::path& dir, ContentProblems& out);

class ContentSource : public SceneSource {
public:
    // Reads project.json and assets.json (optional) at once; see setup_errors(). With
    // `collect_all`, a build goes on past its first problem (validation, tools).
    explicit ContentSource(std::filesystem::path dir, bool collect_all = false);

    const std::filesystem::path& dir() const { return dir_; }
    const ProjectSettings& settings() const { return settings_; }
    const content::AssetTable& assets() const { return assets_; }
    // Problems in project.json and assets.json; the content is not fit to run unless empty.
    const std::vector<ContentError>& setup_errors() const { return setup_.errors; }
    bool ok() const { return setup_.errors.empty(); }

    // Problems and warnings of the last build_scene or build_template call.
    const std::vector<ContentError>& errors() const { return last_.errors; }
    const std::vector<ContentError>& warnings() const { return last_.warnings; }
    // Called with every error as a build finds it; a scene load at the end of a frame has no other
    // way to say why it failed, so the runner listens here and stops.
    std::function<void(const ContentError&)> on_error;

    bool has_scene(const std::string& name) const;
    bool has_template(const std::string& name) const;

    // SceneSource. A scene with a problem builds nothing and returns false; a template with a
    // problem gives nullptr. Either way errors() says why.
    bool build_scene(World& w, const std::string& name) override;
    Object* build_template(World& w, const std::string& name) override;

    // The same, reporting into `out` (validation gathers one report across many files).
    bool build_scene_into(World& w, const std::string& name, ContentProblems& out);
    Object* build_template_into(World& w, const std::string& name, ContentProblems& out);

private:
    void finish(ContentProblems& p);

    std::filesystem::path dir_;
    bool collect_all_;
    ProjectSettings settings_;
    content::AssetTable assets_;
    content::TemplateCache templates_;
    content::DocCache docs_;
    ContentProblems setup_;
    ContentProblems last_;
};

}  // namespace morsel
