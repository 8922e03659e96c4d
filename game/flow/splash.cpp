// Runs in lifecycle calls, routines and tween completion steps; never per frame.
#include "game/flow/splash.hpp"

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

// The flags are cleared before the routine starts, because a second enable would otherwise see the
// outcome of the first.
void Splash::on_enable() {
    over = false;
    _showappopen = false;
    start_routine(Call());
}

void Splash::CallNewLevel() { start_routine(_call()); }

Routine Splash::Call() {
    f = world().services().platform->internet_reachable() ? 15.f : 1.f;
    co_await wait(f);
    // An ad that opened during the wait has set over, so this routine ends quietly and
    // app_open_ad_closed moves on instead. Otherwise _showappopen makes gave_up_waiting() report
    // that the time has run out.
    if (!over) {
        _showappopen = true;
        start_routine(_call());
    }
}

Routine Splash::_call() {
    if (auto* c = _appopen.get(); c && c->appOpenAd_) {
        // The ad is destroyed while the pointer still holds it, then the pointer is cleared so
        // that a later pass skips this block.
        c->appOpenAd_->destroy();
        c->appOpenAd_.reset();
    }
    AdsHandler::Instance(world()).ShowBanner();
    co_await wait(1.f);
    world().load_scene(scenes::kMainMenuIndex);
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

}  // namespace morsel::game
