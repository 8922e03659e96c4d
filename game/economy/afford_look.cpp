/*
 * Compares the stored balance with the price each tick and recolours the button's face only when
 * the answer changes.
 */
#include "game/economy/afford_look.hpp"

#include "game/keys.hpp"

namespace morsel::game {

void AffordLook::on_start() {
    // Read before any tick dims the face, or the grey would become the colour given back.
    if (Image* i = image.get()) normal = i->color;
}

void AffordLook::on_frame_tick() {
    Image* i = image.get();
    if (!i) return;
    // A balance equal to the price counts as enough.
    bool can = read(world(), keys::totalbalance) >= price;
    if (can == affordable) return;
    affordable = can;
    i->color = can ? normal : dim;
}

void register_AffordLook() {
    registry()
        .add<AffordLook>("AffordLook")
        .field("image", &AffordLook::image)
        .field("price", &AffordLook::price)
        .field("dim", &AffordLook::dim)
        .state("affordable", &AffordLook::affordable)
        .error_check([](const AffordLook& a, std::vector<std::string>& e) {
            if (!a.image) e.push_back("image: no button face to grey");
        });
}

}  // namespace morsel::game
