// Stands in for the room decoration where the eat view is played on its own (the "mealtest"
// scene): it offers a chosen plate shape, shows the chosen eatable outer food, sets the day's dish
// and hands over to the eat view as the decoration's hand-over does. The shipped day never uses
// it. Runs only when its buttons are pressed.
#pragma once
#include "engine/world.hpp"

namespace morsel::game {

class MealStandIn : public Behaviour {
public:
    Ref<Object> eatview;
    Ref<Object> selectedplateshape;  // read by the eat view by field name, as the decoration's
    Ref<Object> outfoodeatableparent;

    // Shows child `index` of `outfoodeatableparent` and hides the others.
    void selectOuterFood(int index);
    // Stores `levelcounter` (which dish the eat view shows) and opens the view.
    void startMeal(int levelcounter);
};

// Names the type for content; called from the folder's register.cpp.
void register_MealStandIn();

}  // namespace morsel::game
