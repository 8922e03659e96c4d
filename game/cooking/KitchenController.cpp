// The cheese kitchen's station: the part the colour choice and the jar need (see the header).
#include "game/cooking/KitchenController.hpp"

#include "game/cooking/CheeseColorSelection.hpp"

namespace morsel::game {

const SlicingMember& KitchenController::member() const {
    // Rebuilt on every call, so a change to knifexpos or zoomcampos counts from the next call. The
    // returned reference points at member_, which that call overwrites; copy it to keep older
    // values. The field is mutable because this method is const.
    member_ = cheese_member(knifexpos, zoomcampos);
    return member_;
}

bool KitchenController::holding() const {
    // With no colour selection alive the answer is false, so nothing counts as held.
    CheeseColorSelection* c = CheeseColorSelection::instance.get();
    return c && c->isdown;
}

void register_KitchenController() {
    using K = KitchenController;
    auto b = registry().add<K>("KitchenController");
    // The slicing fields and this class's own go onto the same builder, so they form one
    // registered type.
    slicing_fields(b, {"cheesevoiceoverparent", "cheesevoiceoverparenttemp", "lipsaniobj", "normalchanimobj"});
    b.field("cheesedefaultmaterial", &K::cheesedefaultmaterial)
        .field("knifexpos", &K::knifexpos)
        .field("zoomcampos", &K::zoomcampos)
        .state("selectedslicematerial", &K::selectedslicematerial)
        .state("issprinklejarmove", &K::issprinklejarmove);
}

}  // namespace morsel::game
