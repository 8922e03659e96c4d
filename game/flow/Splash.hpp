// Boot, main menu and the loading panels: the chain of scenes from launch into the day cycle.
#pragma once
#include "engine/world.hpp"
#include "game/ads/AppOpenAdController.hpp"

namespace morsel {
class Image;
}

namespace morsel::game {

// Waits for the app-open ad (15 s online, 1 s offline, or until the ad closes), asks for the
// banner, and a second later opens the main menu.
class Splash : public AppOpenAdWaiter {
public:
    bool over = false;
    bool _showappopen = false;
    Ref<AppOpenAdController> _appopen;

    void on_enable() override;
    void CallNewLevel();

    bool gave_up_waiting() const override { return _showappopen; }
    void app_open_ad_opened() override { over = true; }
    void app_open_ad_closed() override {
        over = true;
        CallNewLevel();
    }

    float f = 0;

private:
    Routine Call();
    Routine _call();
};

class mainMenu : public Behaviour {
public:
    void play();
};

class MainMenuController : public Behaviour {
public:
    void on_start() override;
    void loadscene();
};

// The fade loading panel: fill to 0.7 over 2 s, ask for the cycle's interstitial, fill to 1 over
// 1 s, then load the decoration scene.
class FadeScreenLodingScreen : public Behaviour {
public:
    Ref<Image> fillbar;
    void on_start() override;

private:
    void LoadAdd();
    void SceneLoad();
};

class GirlSceneHandler : public Behaviour {
public:
    Ref<Image> fillbar;
    Ref<Object> mainselection;
    Ref<Object> loadingcanvas;
    void on_start() override;
    void selectFood(std::string foodname);

private:
    void fill_then_load();
};

class privacy : public Behaviour {
public:
    std::string privacyUrl;  // a setting in content
    void clickPrivacy();
};

// Names the types for content; called from the folder's register.cpp.
void register_Splash();
void register_mainMenu();
void register_MainMenuController();
void register_FadeScreenLodingScreen();
void register_GirlSceneHandler();
void register_privacy();

}  // namespace morsel::game
