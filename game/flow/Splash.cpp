// Runs in lifecycle calls, routines and tween completion steps; never per frame.
#include "game/flow/Splash.hpp"

#include "engine/services.hpp"
#include "engine/ui.hpp"
#include "game/ads/AdsHandler.hpp"
#include "game/ads/AppOpenAdController.hpp"
#include "game/common.hpp"
#include "game/keys.hpp"
#include "game/scenes.hpp"

namespace morsel::game {

// Clears both flags before the wait starts, so enabling the object again does not see the last
// run's result.
void Splash::on_enable() {
    over = false;
    _showappopen = false;
    start_routine(Call());
}

// Reached as an operation and when the app-open ad closes; it goes straight to the exit steps
// without the long wait.
void Splash::CallNewLevel() { start_routine(_call()); }

Routine Splash::Call() {
    f = world().services().platform->internet_reachable() ? 15.f : 1.f;
    co_await wait(f);
    // An ad that opened or closed during the wait has set `over`, and then the closing of the ad
    // moves things on. Otherwise the wait has run out: _showappopen makes gave_up_waiting() true,
    // and the exit steps start here.
    if (!over) {
        _showappopen = true;
        start_routine(_call());
    }
}

Routine Splash::_call() {
    // Both the controller and its ad may be missing. An ad still held is destroyed and let go
    // before the scene changes.
    if (auto* c = _appopen.get(); c && c->appOpenAd_) {
        c->appOpenAd_->destroy();
        c->appOpenAd_.reset();
    }
    AdsHandler::Instance(world()).ShowBanner();
    co_await wait(1.f);
    world().load_scene(scenes::kMainMenuIndex);
}

void mainMenu::play() { world().load_scene(scenes::Reception); }

void MainMenuController::on_start() {
    if (Object* o = world().find("totalamounttext")) set_label(o, std::to_string(read(world(), keys::totalbalance)));
    // The stored count is shown one higher, so 0 reads as 1; the saturating add keeps the largest
    // value from wrapping round.
    if (Object* o = world().find("levelcounter"))
        set_label(o, std::to_string(saturating_add(read(world(), keys::days), 1)));
}

// Loads the current scene again by its own name.
void MainMenuController::loadscene() { world().load_scene(world().scene_name()); }

void FadeScreenLodingScreen::on_start() {
    Image* bar = fillbar.get();
    // The bar is required: the next step runs only from the tween's completion, so without a bar
    // the chain to the decoration scene stops here.
    if (!bar) return;
    // A Ref, because the panel may be destroyed before the two seconds are up; the completion then
    // does nothing.
    Ref<FadeScreenLodingScreen> self(this);
    tween_fill(*bar, 0.7f, 2.f, [self] {
        if (auto* s = self.get()) s->LoadAdd();
    });
}

void FadeScreenLodingScreen::LoadAdd() {
    // The second fill starts right after this call and does not wait for a result from it.
    AdsHandler::Instance(world()).ShowShuffledInterstitial();
    Image* bar = fillbar.get();
    if (!bar) return;
    Ref<FadeScreenLodingScreen> self(this);
    tween_fill(*bar, 1.f, 1.f, [self] {
        if (auto* s = self.get()) s->SceneLoad();
    });
}

void FadeScreenLodingScreen::SceneLoad() { world().load_scene(scenes::decorationscene); }

void GirlSceneHandler::on_start() { fill_then_load(); }

void GirlSceneHandler::selectFood(std::string foodname) {
    // Stored before the load begins, so the choice is already saved when the decoration scene
    // opens.
    write(world(), keys::bakedfoodname, foodname);
    if (auto* o = loadingcanvas.get()) o->set_active(true);
    if (auto* o = mainselection.get()) o->set_active(false);
    fill_then_load();
}

// Shared by on_start() and selectFood(): one fill to the end over two seconds, with no ad step,
// then the decoration scene.
void GirlSceneHandler::fill_then_load() {
    Image* bar = fillbar.get();
    if (!bar) return;
    Ref<GirlSceneHandler> self(this);
    tween_fill(*bar, 1.f, 2.f, [self] {
        if (auto* s = self.get()) s->world().load_scene(scenes::decorationscene);
    });
}

void privacy::clickPrivacy() {
    // Tests the services and then the browser, so a world lacking either ignores the tap.
    if (world().has_services() && world().services().browser) world().services().browser->open(privacyUrl);
}

void register_Splash() {
    registry()
        .add<Splash>("Splash")
        .field("_appopen", &Splash::_appopen)
        .state("over", &Splash::over)
        .state("_showappopen", &Splash::_showappopen)
        .state("f", &Splash::f)
        .op("CallNewLevel", &Splash::CallNewLevel);
}

void register_mainMenu() { registry().add<mainMenu>("mainMenu").op("play", &mainMenu::play); }

void register_MainMenuController() {
    registry().add<MainMenuController>("MainMenuController").op("loadscene", &MainMenuController::loadscene);
}

void register_FadeScreenLodingScreen() {
    registry().add<FadeScreenLodingScreen>("FadeScreenLodingScreen").field("fillbar", &FadeScreenLodingScreen::fillbar);
}

void register_GirlSceneHandler() {
    registry()
        .add<GirlSceneHandler>("GirlSceneHandler")
        .field("fillbar", &GirlSceneHandler::fillbar)
        .field("mainselection", &GirlSceneHandler::mainselection)
        .field("loadingcanvas", &GirlSceneHandler::loadingcanvas)
        .op("selectFood", &GirlSceneHandler::selectFood);
}

void register_privacy() {
    registry()
        .add<privacy>("privacy")
        .field("privacyUrl", &privacy::privacyUrl)
        .error_check([](const privacy& c, std::vector<std::string>& e) { check_link("privacyUrl", c.privacyUrl, e); })
        .op("clickPrivacy", &privacy::clickPrivacy);
}

}  // namespace morsel::game
