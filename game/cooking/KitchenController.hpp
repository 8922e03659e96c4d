// The cheese kitchen's station (its own steps come with the cheese kitchen): here only what the
// colour choice and the sprinkle jar read and write on it, so those can be built and tested first.
// Runs in the frame tick as every slicing station does.
#pragma once
#include "game/cooking/SlicingStation.hpp"

namespace morsel::game {

class KitchenController : public SlicingStation {
public:
    // ---- authored ----
    MaterialRef cheesedefaultmaterial;
    float knifexpos = 0;
    Vec3 zoomcampos{};

    // ---- state ----
    MaterialRef selectedslicematerial;  // set by the colour choice
    bool issprinklejarmove = false;     // the jar has been picked up

protected:
    const SlicingMember& member() const override;
    bool holding() const override;
    void fall(size_t) override {}
    void completion() override {}
    MaterialRef slice_material() const override {
        return selectedslicematerial ? selectedslicematerial : cheesedefaultmaterial;
    }

private:
    mutable SlicingMember member_;
};

void register_KitchenController();

}  // namespace morsel::game
