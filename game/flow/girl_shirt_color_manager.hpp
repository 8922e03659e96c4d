// Dresses the girl in the day's shirt: the material at the index stored under
// "girlsshirtmaterials" goes onto each of her shirt meshes. It does not advance the index (the
// snapshot room's next button does). Runs once, at start.
#pragma once
#include <vector>

#include "engine/world.hpp"

namespace morsel::game {

class GirlShirtColorManager : public Behaviour {
public:
    std::vector<Ref<Object>> girlshirts;  // objects with a renderer; "lipsAnimation" is her lips mesh
    std::vector<MaterialRef> girlsshirtmaterials;

    std::vector<MaterialRef> mats;  // the last material list it edited

    void on_start() override;
};

void register_GirlShirtColorManager();

}  // namespace morsel::game
