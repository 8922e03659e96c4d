// Named blend-shape weights over the skinned renderer's weights by index.
#include "engine/blend_shapes.hpp"

namespace morsel {

// Linear scan in target order, so with duplicate names the lowest index wins. The setter and
// getter below both resolve names through it and take -1 as no such target.
int blend_shape_index(const SkinnedMeshRenderer& r, std::string_view name) {
    if (!r.mesh) return -1;
    const auto& names = r.mesh->targets;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

bool set_blend_shape_weight(SkinnedMeshRenderer& r, std::string_view name, float weight) {
    int i = blend_shape_index(r, name);
    if (i < 0) return false;
    r.set_blend_shape_weight(i, weight);
    return true;
}

float blend_shape_weight(const SkinnedMeshRenderer& r, std::string_view name) {
    int i = blend_shape_index(r, name);
    // A missing target reads 0, the same as one left unset.
    return i < 0 ? 0.f : r.get_blend_shape_weight(i);
}

}  // namespace morsel
