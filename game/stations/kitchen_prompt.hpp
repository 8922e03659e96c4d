// The one-line prompt over the cheese kitchen: it reads which tap or hold the active set-up is
// waiting for and shows that step's authored line, and while the station works on its own (the
// slices settling, the oil pouring, the frying) a line saying so. It changes nothing in the
// station. Runs in the frame tick, after the stations' own ticks have moved them on.
#pragma once
#include <string>
#include <vector>

#include "engine/ui.hpp"
#include "game/stations/kitchen_controller.hpp"

namespace morsel::game {

class KitchenPrompt : public Behaviour {
public:
    // The steps whose line it shows, in the order of `lines`.
    // The last four came later: a colour still to pick, and the station's own waits.
    enum Step {
        Slices,
        CallPan,
        Pour,
        OpenJar,
        Sprinkle,
        Bottle,
        PourOil,
        Fryer,
        Knife,
        Cut,
        Colour,
        Settling,
        OilPouring,
        Frying,
        StepCount
    };

    std::vector<Ref<KitchenController>> kitchencc;  // the set-ups; the active one is followed
    Ref<Label> label;
    Ref<Object> bar;                 // shown while there is a line
    std::vector<std::string> lines;  // one per Step

    // The step the station waits for (or works through), or -1 between steps.
    static int waiting_for(const KitchenController& k);

    void on_frame_tick() override;
};

void register_KitchenPrompt();

}  // namespace morsel::game
