// The reception: the customer walks in and turns, the menu card comes up, the player taps a dish,
// the order is acted out and stored under "scenename", and the order picture and next button show.
// It does not choose the day's dish. Runs at scene start, in its frame tick (the tap), in routines
// and in tween completion steps.
#pragma once
#include <vector>

#include "engine/world.hpp"

namespace morsel {
class AudioSource;
class Collider;
}  // namespace morsel

namespace morsel::game {

class ReceptionController : public Behaviour {
public:
    Ref<Object> character;  // the walking customer, with an animation component
    Ref<Object> menu;
    Ref<Object> blendcharacter;  // the ordering figure; blend shape 0 is the gesture
    Ref<Object> nextbutton;
    Ref<Object> chooseorderimage;
    Ref<Object> chblendposmeat, chblendpossandwich, chblendposcheese;
    std::vector<Ref<Collider>> menuitemcolliders;
    Ref<Object> meatorderimage, sandwichorderimage, cheeseorderimage;
    Ref<AudioSource> whoosh, selectionsound;

    // The first live reception; replaced once that one has gone with its scene.
    // The world's first one, while it lives; nullptr when there is none.
    static ReceptionController* instance(World& w);

    // Set at the first accepted tap, so a prompt that is due later stays away.
    bool ordered = false;

    // One row per menu item: its name, the value stored, its marker, move time and picture.
    struct Dish;

    void on_created() override;
    void on_start() override;
    void on_frame_tick() override;

private:
    static const Dish* dish_named(const Ref<Object>& item);

    void moveCharacter();
    void walk();
    Routine turnCharacter();
    void showMenu();
    void showPrompt();
    Routine removePrompt(Ref<Object> prompt);
    void choose(Object& item, const Dish& dish);
    Routine playcharacterAnim(Ref<Object> hitobj);
    Routine playblend(Ref<Object> hitobj);
    Routine playblendReverse(Ref<Object> hitobj);
    void enableOrderImage(Ref<Object> hitobj);
    void setGesture(float weight);
};

void register_ReceptionController();

}  // namespace morsel::game
