// See lifetime.hpp. The object goes at the end of the frame in which its time is up.
#include "engine/lifetime.hpp"

#include "engine/registry.hpp"
#include "engine/world.hpp"

namespace morsel {

void Lifetime::on_frame_tick() {
    age_ += world().time().delta;
    if (age_ >= seconds && !object().destroying()) world().destroy(&object());
}

void register_lifetime_types() {
    static bool done = false;
    if (done) return;
    done = true;
    registry().add<Lifetime>("Lifetime").field("seconds", &Lifetime::seconds).state("age", &Lifetime::age_);
}

}  // namespace morsel
