// Sets up a pair of scene props for the snapshot room: the first two of one set shown, the first
// two of the other hidden, and "level" back to 0. Runs once, when created.
#pragma once
#include <vector>

#include "engine/world.hpp"

namespace morsel::game {

class CleaningLeveling : public Behaviour {
public:
    std::vector<Ref<Object>> cleaning1, cleaning2;

    void on_created() override;
};

void register_CleaningLeveling();

}  // namespace morsel::game
