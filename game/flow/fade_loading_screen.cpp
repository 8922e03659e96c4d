// Runs in lifecycle calls, routines and tween completion steps; never per frame.
#include "game/flow/fade_loading_screen.hpp"

#include "engine/services/services.hpp"
#include "engine/ui.hpp"
#include "game/ads/ads_handler.hpp"
#include "game/ads/app_open_ad_controller.hpp"
#include "game/ads/app_open_ad_waiter.hpp"
#include "game/ads/consent_panel.hpp"
#include "game/common.hpp"
#include "game/keys.hpp"
#include "game/scenes.hpp"

namespace morsel::game {

void FadeLoadingScreen::on_start() {
    Image* bar = fillbar.get();
    // Without a bar no tween runs, so neither LoadAd() nor SceneLoad() is reached.
    if (!bar) return;
    Ref<FadeLoadingScreen> self(this);
    tween_fill(*bar, 0.7f, 2.f, [self] {
        if (auto* s = self.get()) s->LoadAd();
    });
}

void FadeLoadingScreen::LoadAd() {
    AdsHandler::Instance(world()).ShowShuffledInterstitial();
    // Looked up again, because the bar may have gone during the first fill.
    Image* bar = fillbar.get();
    if (!bar) return;
    Ref<FadeLoadingScreen> self(this);
    // Starts at once, without waiting on the interstitial; SceneLoad() follows when this fill
    // ends.
    tween_fill(*bar, 1.f, 1.f, [self] {
        if (auto* s = self.get()) s->SceneLoad();
    });
}

void FadeLoadingScreen::SceneLoad() { world().load_scene(scenes::decorationscene); }

void register_FadeLoadingScreen() {
    // Content finds this type by the registered string, which differs from the class name, so the
    // spelling must stay as it is.
    registry().add<FadeLoadingScreen>("FadeScreenLodingScreen").field("fillbar", &FadeLoadingScreen::fillbar);
}

}  // namespace morsel::game
