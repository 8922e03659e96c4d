// The cheese a player coloured in the kitchen keeps that colour wherever it is shown later: the
// meal plate's pieces and the snapshot room's block. The kitchen's colour choice remembers the
// colour in the store; CheeseColourPieces paints its pieces with it when it is first active.
// Until a colour was ever picked the pieces keep their own material.
#pragma once
#include <optional>
#include <vector>

#include "engine/world.hpp"

namespace morsel::game {

void remember_cheese_colour(const World& w, Color c);
std::optional<Color> remembered_cheese_colour(const World& w);

class CheeseColourPieces : public Behaviour {
public:
    std::vector<Ref<Object>> pieces;  // each with a MeshRenderer

    void on_created() override;
};

void register_CheeseColourPieces();

}  // namespace morsel::game
