// The spinner's step: Euler angles speed x game frame time, applied after the current rotation.
#include "game/feedback/autorotate.hpp"

namespace morsel::game {

void Autorotate::on_frame_tick() {
    Object* t = Trans.get();
    if (!t) return;
    Quat step = Quat::euler(rotationSpeed * world().time().delta);
    // Applied after the current rotation in both modes, so both turn about the object's own axes.
    if (localSpace)
        t->set_local_rotation(t->local_rotation() * step);
    else
        t->set_rotation(t->rotation() * step);
}

void register_Autorotate() {
    registry()
        .add<Autorotate>("Autorotate")
        .field("rotationSpeed", &Autorotate::rotationSpeed)
        .field("localSpace", &Autorotate::localSpace)
        .state("Trans", &Autorotate::Trans);
}

}  // namespace morsel::game
