// The game's own banner: its picture moves on each time it is shown and opens that picture's link.
// Links come from content and go to the browser service, which opens only http and https. Runs in
// lifecycle calls (enable) and button clicks.
#pragma once
#include <string>
#include <vector>

#include "engine/world.hpp"

namespace morsel::game {

class LocalAdsBanner : public Behaviour {
public:
    std::vector<SpriteRef> AdsImages;
    std::vector<std::string> gameLink;
    int numberAD = 0;

    void on_enable() override { LoadAD(); }
    void ClickADs();

    void check_content(std::vector<std::string>& errors, std::vector<std::string>& warnings) const;

private:
    void LoadAD();
};

void register_LocalAdsBanner();

}  // namespace morsel::game
