// The game's own promotions: a banner whose picture moves on each time it is shown and opens the
// link of the picture shown, strips that show the next picture at each start, and a button that
// opens a link. Links come from content and go to the browser service, which opens only http and
// https. Runs in lifecycle calls (enable, start) and button clicks.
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

class gifAds : public Behaviour {
public:
    std::vector<Ref<Object>> AdsImages;
    std::string ad1;
    int numberAD = 0;

    void on_start() override { LoadAD(); }

    void check_content(std::vector<std::string>& errors) const;

private:
    void LoadAD();
};

class VideoAdsScript : public Behaviour {
public:
    std::string Android_Link;
    std::string _link;

    void OpenURL();
};

void register_LocalAdsBanner();
void register_gifAds();
void register_VideoAdsScript();

}  // namespace morsel::game
