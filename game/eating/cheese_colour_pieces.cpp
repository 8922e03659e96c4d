#include "game/eating/cheese_colour_pieces.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/components.hpp"
#include "game/keys.hpp"

namespace morsel::game {

namespace {
int channel(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }
}  // namespace

// Kept as 0xRRGGBB so the store holds one plain integer; alpha stays the piece's own.
void remember_cheese_colour(const World& w, Color c) {
    write(w, keys::cheese_colour, channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b));
}

std::optional<Color> remembered_cheese_colour(const World& w) {
    int v = read_or(w, keys::cheese_colour, -1);
    if (v < 0 || v > 0xFFFFFF) return std::nullopt;
    return Color{static_cast<float>(v >> 16 & 0xFF) / 255.f, static_cast<float>(v >> 8 & 0xFF) / 255.f,
                 static_cast<float>(v & 0xFF) / 255.f, 1};
}

void CheeseColourPieces::on_created() {
    std::optional<Color> c = remembered_cheese_colour(world());
    if (!c) return;
    for (auto& p : pieces) {
        auto* r = p ? p->get_component<MeshRenderer>() : nullptr;
        // A copy per renderer: the shared material also colours cheese that is not the day's.
        if (auto m = r ? r->own_material() : nullptr) m->color = {c->r, c->g, c->b, m->color.a};
    }
}

void register_CheeseColourPieces() {
    registry()
        .add<CheeseColourPieces>("CheeseColourPieces")
        .field("pieces", &CheeseColourPieces::pieces, 1)
        .error_check([](const CheeseColourPieces& c, std::vector<std::string>& e) {
            for (size_t i = 0; i < c.pieces.size(); ++i)
                if (c.pieces[i] && !c.pieces[i]->get_component<MeshRenderer>())
                    e.push_back("pieces[" + std::to_string(i) + "]: " + c.pieces[i]->name() + " has no MeshRenderer");
        });
}

}  // namespace morsel::game
