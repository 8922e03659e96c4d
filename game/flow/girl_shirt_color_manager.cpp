// The day's shirt (see the header). The index comes from the store, so one outside the authored
// list is refused with a warning rather than read past the end. Runs at start.
#include "game/flow/girl_shirt_color_manager.hpp"

#include "engine/components.hpp"
#include "game/common.hpp"
#include "game/keys.hpp"

namespace morsel::game {

namespace {
// Which slot of a many-material mesh is the shirt: the lips mesh keeps it further along.
constexpr size_t kShirtSlot = 1;
constexpr size_t kLipsSlot = 8;

std::vector<MaterialRef>* materials_of(Object& o) {
    if (auto* r = o.get_component<MeshRenderer>()) return &r->materials;
    if (auto* r = o.get_component<SkinnedMeshRenderer>()) return &r->materials;
    return nullptr;
}
}  // namespace

void GirlShirtColorManager::on_start() {
    int index = read(world(), keys::girlsshirtmaterials);
    if (index < 0 || static_cast<size_t>(index) >= girlsshirtmaterials.size()) {
        log_warning(world(), "girlsshirtmaterials " + std::to_string(index) + " names no shirt material; " +
                                 std::to_string(girlsshirtmaterials.size()) + " are authored");
        return;
    }
    const MaterialRef& m = girlsshirtmaterials[static_cast<size_t>(index)];
    for (auto& shirt : girlshirts) {
        Object* o = shirt.get();
        std::vector<MaterialRef>* list = o ? materials_of(*o) : nullptr;
        if (!list) continue;
        if (list->size() >= 2) {
            std::vector<MaterialRef> copy = *list;
            size_t slot = o->name() == "lipsAnimation" ? kLipsSlot : kShirtSlot;
            if (slot < copy.size()) copy[slot] = m;
            *list = copy;
            mats = std::move(copy);
        } else if (list->empty()) {
            list->push_back(m);
        } else {
            (*list)[0] = m;
        }
    }
}

void register_GirlShirtColorManager() {
    using G = GirlShirtColorManager;
    registry()
        .add<G>("GirlShirtColorManager")
        .field("girlshirts", &G::girlshirts)
        .field("girlsshirtmaterials", &G::girlsshirtmaterials, 7)
        .state("mats", &G::mats);
}

}  // namespace morsel::game
