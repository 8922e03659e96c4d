// Opens the cheese kitchen: shows the day's pattern set-up, zooms the cameras in, shows the colour
// panel and the hold button, holds the kitchen's hold flag, and hands the chosen colour to the
// four set-ups' stations. It lays no slice itself (the active KitchenController does).
// Runs at creation, in the pointer events of its buttons, its routine and tween completion steps.
#pragma once
#include <vector>

#include "engine/camera.hpp"
#include "engine/components.hpp"
#include "engine/world.hpp"

namespace morsel::game {

class KitchenController;

class CheeseColorSelection : public Behaviour {
public:
    // The world's first one, while it lives; nullptr when there is none.
    static CheeseColorSelection* instance(World& w);

    // ---- authored ----
    std::vector<Ref<Object>> patterns;  // one set-up per "cheesepattern"
    Ref<Object> colorselectionpannel;   // child 0 is the sliding part
    Ref<Object> updownbutton, taphold;
    Ref<Object> camzoom;
    std::vector<Ref<KitchenController>> kitchencc;
    std::vector<Ref<Camera>> cams;
    Ref<AudioSource> objselectionsound;
    std::vector<Ref<Object>> allsecbuttons;  // each with a Button and its selection mark at child 0

    // ---- state ----
    bool isplay = false;
    bool isdown = false;

    void on_created() override;

    void pointDown();
    void pointUp();
    void onClick(int index);
    void selectSliceColor(MaterialRef mat);
    void cheeseDaysSelection();

private:
    void zoom();
    void slide_panel(float seconds);
    Routine WaitScale(int index);
};

void register_CheeseColorSelection();

}  // namespace morsel::game
