// A button that opens a promotion's link, from content, through the browser service (http and https
// only). Runs in button clicks.
#pragma once
#include <string>
#include <vector>

#include "engine/world.hpp"

namespace morsel::game {

class VideoAdsScript : public Behaviour {
public:
    std::string Android_Link;
    std::string _link;

    void OpenURL();
};

void register_VideoAdsScript();

}  // namespace morsel::game
