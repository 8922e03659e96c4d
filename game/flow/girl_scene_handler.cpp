// Runs in lifecycle calls, routines and tween completion steps; never per frame.
#include "game/flow/girl_scene_handler.hpp"

#include "engine/services/services.hpp"
#include "engine/ui.hpp"
#include "game/ads/ads_handler.hpp"
#include "game/ads/app_open_ad_controller.hpp"
#include "game/ads/app_open_ad_waiter.hpp"
#include "game/ads/consent_panel.hpp"
#include "game/ads/remove_banner_on_awake.hpp"
#include "game/common.hpp"
#include "game/keys.hpp"
#include "game/scenes.hpp"

namespace morsel::game {

void GirlSceneHandler::on_start() { fill_then_load(); }

void GirlSceneHandler::selectFood(std::string foodname) {
    // The dish is stored before the bar starts, so it is already saved when the load is requested
    // two seconds later.
    write(world(), keys::bakedfoodname, foodname);
    if (auto* o = loadingcanvas.get()) o->set_active(true);
    if (auto* o = mainselection.get()) o->set_active(false);
    fill_then_load();
}

// The load hangs on the tween's completion step, so without a fill bar neither the fill nor the
// scene change happens.
void GirlSceneHandler::fill_then_load() {
    Image* bar = fillbar.get();
    if (!bar) return;
    // The step captures a weak handle instead of this: if the object has gone before the two
    // seconds are up, get() gives null and no load is requested.
    Ref<GirlSceneHandler> self(this);
    tween_fill(*bar, 1.f, 2.f, [self] {
        if (auto* s = self.get()) s->world().load_scene(scenes::decorationscene);
    });
}

void register_GirlSceneHandler() {
    registry()
        .add<GirlSceneHandler>("GirlSceneHandler")
        .field("fillbar", &GirlSceneHandler::fillbar)
        .field("mainselection", &GirlSceneHandler::mainselection)
        .field("loadingcanvas", &GirlSceneHandler::loadingcanvas)
        .op("selectFood", &GirlSceneHandler::selectFood);
}

}  // namespace morsel::game
