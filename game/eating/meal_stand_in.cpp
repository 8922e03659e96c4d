// The stand-in's choices and hand-over. Runs on button presses.
#include "game/eating/meal_stand_in.hpp"

#include "game/keys.hpp"

namespace morsel::game {

// Each child's active flag is set from its position, so an index that matches no child, such as
// -1, hides them all.
void MealStandIn::selectOuterFood(int index) {
    Object* parent = outfoodeatableparent.get();
    if (!parent) return;
    for (size_t i = 0; i < parent->child_count(); ++i) parent->child(i)->set_active(static_cast<int>(i) == index);
}

void MealStandIn::startMeal(int levelcounter) {
    // The dish is stored before the view is activated, so code that runs on activation already
    // reads the new value. It is stored even when no view is set.
    write(world(), keys::levelcounter, levelcounter);
    if (eatview) eatview->set_active(true);
}

void register_MealStandIn() {
    registry()
        .add<MealStandIn>("MealStandIn")
        .field("eatview", &MealStandIn::eatview)
        .field("selectedplateshape", &MealStandIn::selectedplateshape)
        .field("outfoodeatableparent", &MealStandIn::outfoodeatableparent)
        .op("selectOuterFood", &MealStandIn::selectOuterFood)
        .op("startMeal", &MealStandIn::startMeal);
}

}  // namespace morsel::game
