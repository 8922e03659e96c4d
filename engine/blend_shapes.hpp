// Blend shapes by name: a mesh built from a shape description may carry named targets (a mouth
// open, a blink, a smile); behaviours and animations set them by weight, 0 (none) to 100 (the
// full target), through the skinned renderer's weights by index. Any phase; drawn in the draw step.
#pragma once
#include <string_view>

#include "engine/components.hpp"

namespace morsel {

// The target's index on the renderer's mesh, or -1 when the mesh has no target of that name.
int blend_shape_index(const SkinnedMeshRenderer& r, std::string_view name);
// Sets the named target's weight; false (and nothing changes) when there is no such target.
bool set_blend_shape_weight(SkinnedMeshRenderer& r, std::string_view name, float weight);
// 0 for a target never set or not on the mesh.
float blend_shape_weight(const SkinnedMeshRenderer& r, std::string_view name);

}  // namespace morsel
