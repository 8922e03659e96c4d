// A promotion strip that shows the next picture at each start. Runs when its object starts.
#pragma once
#include <string>
#include <vector>

#include "engine/world.hpp"

namespace morsel::game {

class GifAdStrip : public Behaviour {
public:
    std::vector<Ref<Object>> AdsImages;
    std::string ad1;
    int numberAD = 0;

    void on_start() override { LoadAD(); }

    void check_content(std::vector<std::string>& errors) const;

private:
    void LoadAD();
};

void register_GifAdStrip();

}  // namespace morsel::game
