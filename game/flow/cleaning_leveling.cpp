// The props set-up (see the header). Runs when created.
#include "game/flow/cleaning_leveling.hpp"

#include "game/keys.hpp"

namespace morsel::game {

void CleaningLeveling::on_created() {
    write(world(), keys::level, 0);
    // Each list is bounded separately, so one with fewer than two entries, or with an empty
    // reference, simply has less switched. Entries after the second keep the state they had.
    for (size_t i = 0; i < 2; ++i) {
        if (i < cleaning1.size())
            if (Object* o = cleaning1[i].get()) o->set_active(true);
        if (i < cleaning2.size())
            if (Object* o = cleaning2[i].get()) o->set_active(false);
    }
}

void register_CleaningLeveling() {
    using C = CleaningLeveling;
    registry().add<C>("CleaningLeveling").field("cleaning1", &C::cleaning1, 2).field("cleaning2", &C::cleaning2, 2);
}

}  // namespace morsel::game
