// The asset table content names assets from: materials, meshes, audio clips and sprites, read from
// content/assets.json and from a scene's own "assets" block. Field values name assets by string.
// Built at load time; components hold the shared pointers it hands out.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/assets.hpp"
#include "engine/content/json_file.hpp"

namespace morsel::content {

class AssetTable {
public:
    // The built-in primitive meshes "box", "sphere", "cylinder", "capsule" and "quad" exist in a
    // root table without being declared.
    AssetTable();
    // A scene's own table: sees `base`, may not redeclare any of its names.
    explicit AssetTable(const AssetTable* base) : base_(base) {}

    // Adds the entries of an assets object ({"materials": {...}, "meshes": ..., "clips": ...,
    // "sprites": ...}); problems are reported against `rel` under `prefix` ("assets.").
    void read(const Node& j, const std::string& rel, const std::string& prefix, ContentProblems& out);

    MaterialRef material(const std::string& name) const;
    MeshRef mesh(const std::string& name) const;
    ClipRef clip(const std::string& name) const;
    SpriteRef sprite(const std::string& name) const;
    std::vector<std::string> material_names() const;
    std::vector<std::string> mesh_names() const;
    std::vector<std::string> clip_names() const;
    std::vector<std::string> sprite_names() const;

    // Where image paths in materials start; a scene's table uses its base's.
    void set_root(std::filesystem::path dir) { root_ = std::move(dir); }
    std::filesystem::path root() const;

private:
    template <class J>
    void read_material_look(const J& e, const std::string& rel, const std::string& field, Material& m,
                            ContentProblems& out);
    template <class J>
    void read_from(const J& j, const std::string& rel, const std::string& prefix, ContentProblems& out);
    bool declared(const std::string& name, const char* kind) const;
    const AssetTable* base_ = nullptr;
    std::filesystem::path root_;
    std::map<std::string, MaterialRef> materials_;
    std::map<std::string, MeshRef> meshes_;
    std::map<std::string, ClipRef> clips_;
    std::map<std::string, SpriteRef> sprites_;
};

}  // namespace morsel::content
