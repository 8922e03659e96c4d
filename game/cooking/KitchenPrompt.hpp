// The one-line prompt over the cheese kitchen: it reads which tap or hold the active set-up is
// waiting for and shows that step's authored line (none between steps). It changes nothing in the
// station. Runs in the frame tick, after the stations' own ticks have moved them on.
#pragma once
#include <string>
#include <vector>

#include "engine/ui.hpp"
#include "game/cooking/KitchenController.hpp"

namespace morsel::game {

class KitchenPrompt : public Behaviour {
public:
    // The steps whose line it shows, in the order of `lines`.
    enum Step { Slices, CallPan, Pour, OpenJar, Sprinkle, Bottle, PourOil, Fryer, Knife, Cut, StepCount };

    std::vector<Ref<KitchenController>> kitchencc;  // the set-ups; the active one is followed
    Ref<Label> label;
    Ref<Object> bar;                 // shown while there is a line
    std::vector<std::string> lines;  // one per Step

    // The step the station waits for, or -1 between steps.
    static int waiting_for(const KitchenController& k);

    void on_frame_tick() override;
};

void register_KitchenPrompt();

}  // namespace morsel::game
