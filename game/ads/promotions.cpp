// Promotion rotation and links. A rotation key holds the index last shown; a value that cannot
// index the pictures (negative, past the end, or any value with no pictures) starts again at 0.
#include "game/ads/gif_ad_strip.hpp"
#include "game/ads/local_ads_banner.hpp"
#include "game/ads/video_ads_script.hpp"

#include <algorithm>
#include <initializer_list>

#include "engine/services/services.hpp"
#include "engine/ui.hpp"
#include "game/common.hpp"
#include "game/keys.hpp"

namespace morsel::game {

namespace {

// The wrapping advance over n pictures. With no pictures there is nothing to index: store 0.
int advance_rotation(const World& w, std::string_view key, size_t n) {
    int v = read_named_int(w, key);
    int last = static_cast<int>(n) - 1;
    // With n = 3, last is 2: a stored 0 gives 1, 1 gives 2, and 2 goes back to 0, as do -5 and 9.
    // With n = 0, last is -1 and no value passes the test. The 0 returned then is not a valid
    // index, so callers compare it with the size first.
    int next = v >= 0 && v < last ? v + 1 : 0;
    write_named_int(w, key, next);
    return next;
}

void open_link(const World& w, const std::string& url) {
    // Without services or a browser the request is dropped silently.
    if (w.has_services() && w.services().browser) w.services().browser->open(url);
}

// The keys the game keeps for itself: a strip that rotated one of them would corrupt progress.
bool is_game_key(std::string_view k) {
    // The list is kept by hand: a new game key is not protected from strips until it is added
    // here. Integer and string keys are both compared, by name alone.
    for (const IntKey& key : {keys::levelcounter, keys::days, keys::girlsshirtmaterials, keys::cheesepattern,
                              keys::totalbalance, keys::income, keys::counter, keys::coin, keys::totalcoin,
                              keys::AdsCount, keys::AdsBanner, keys::Sabzi, keys::level, keys::ratingCounter})
        if (k == key.name) return true;
    for (const StringKey& key : {keys::bakedfoodname, keys::scenename})
        if (k == key.name) return true;
    return false;
}

}  // namespace

// ---- the banner ----

void LocalAdsBanner::LoadAD() {
    // The key is the same for every LocalAdsBanner, so two banners in one world take turns from a
    // single sequence. The index stays in numberAD, and ClickADs uses it to open the link
    // belonging to the picture shown.
    int stored = advance_rotation(world(), keys::AdsBanner.name, AdsImages.size());
    log_info(world(), "value is " + std::to_string(stored));
    numberAD = stored;
    // True only when there are no pictures, since the rotation otherwise returns an index inside
    // the list.
    if (static_cast<size_t>(numberAD) >= AdsImages.size()) return;
    if (auto* img = get_component<Image>()) img->sprite = AdsImages[static_cast<size_t>(numberAD)];
}

void LocalAdsBanner::ClickADs() {
    // Pictures and links are separate lists and may differ in length. With 5 pictures and 3 links,
    // a tap on picture 3 or 4 ends here with a warning.
    if (numberAD < 0 || static_cast<size_t>(numberAD) >= gameLink.size()) {
        log_warning(world(), "LocalAdsBanner: no link for picture " + std::to_string(numberAD));
        return;
    }
    open_link(world(), gameLink[static_cast<size_t>(numberAD)]);
}

void LocalAdsBanner::check_content(std::vector<std::string>& errors, std::vector<std::string>& warnings) const {
    for (size_t i = 0; i < gameLink.size(); ++i) check_link("gameLink[" + std::to_string(i) + "]", gameLink[i], errors);
    // A shortage of links is a warning and not an error, because ClickADs copes with a missing
    // one. Surplus links are not reported.
    if (gameLink.size() < AdsImages.size())
        warnings.push_back("gameLink has " + std::to_string(gameLink.size()) + " links for " +
                           std::to_string(AdsImages.size()) + " pictures: a tap on the others opens nothing");
}

// ---- the strips ----

void GifAdStrip::LoadAD() {
    // The place is kept under the key named by content, so strips given the same ad1 advance one
    // shared index, and strips with different keys rotate independently.
    numberAD = advance_rotation(world(), ad1, AdsImages.size());
    if (static_cast<size_t>(numberAD) >= AdsImages.size()) return;
    // Only the chosen picture is switched on and nothing here switches the others off, so content
    // must start them inactive if one is to show alone.
    if (Object* o = AdsImages[static_cast<size_t>(numberAD)].get()) o->set_active(true);
}

void GifAdStrip::check_content(std::vector<std::string>& errors) const {
    if (ad1.empty())
        errors.push_back("ad1: needs the name of the key that keeps this strip's place");
    else if (is_game_key(ad1))
        errors.push_back("ad1: \"" + ad1 + "\" is one of the game's own keys; give the strip a key of its own");
}

// ---- the button ----

void VideoAdsScript::OpenURL() {
    // _link is registered as state and records the link last asked for; the authored Android_Link
    // is not changed.
    _link = Android_Link;
    open_link(world(), _link);
    log_info(world(), "clicked");
}

void register_LocalAdsBanner() {
    registry()
        .add<LocalAdsBanner>("LocalAdsBanner")
        .field("AdsImages", &LocalAdsBanner::AdsImages, 1)
        .field("gameLink", &LocalAdsBanner::gameLink, 1)
        .state("numberAD", &LocalAdsBanner::numberAD)
        .op("ClickADs", &LocalAdsBanner::ClickADs)
        .error_check([](const LocalAdsBanner& b, std::vector<std::string>& e) {
            // check_content fills both lists in one pass. This hook keeps the errors and the next
            // keeps the warnings, each discarding the other list, so no message is reported under
            // both.
            std::vector<std::string> ignored;
            b.check_content(e, ignored);
        })
        .check([](const LocalAdsBanner& b, std::vector<std::string>& w) {
            std::vector<std::string> ignored;
            b.check_content(ignored, w);
        });
}

void register_GifAdStrip() {
    // Content knows this type as "gifAds", not by its class name, so the string has to stay when
    // the class is renamed.
    registry()
        .add<GifAdStrip>("gifAds")
        .field("AdsImages", &GifAdStrip::AdsImages, 1)
        .field("ad1", &GifAdStrip::ad1)
        .state("numberAD", &GifAdStrip::numberAD)
        .error_check([](const GifAdStrip& g, std::vector<std::string>& e) { g.check_content(e); });
}

void register_VideoAdsScript() {
    registry()
        .add<VideoAdsScript>("VideoAdsScript")
        .field("Android_Link", &VideoAdsScript::Android_Link)
        .state("_link", &VideoAdsScript::_link)
        .op("OpenURL", &VideoAdsScript::OpenURL)
        .error_check([](const VideoAdsScript& v, std::vector<std::string>& e) {
            check_link("Android_Link", v.Android_Link, e);
        });
}

}  // namespace morsel::game
