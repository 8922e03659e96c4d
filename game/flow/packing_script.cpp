// The level-complete sequence (see the header). The star count is a coin toss on the seeded
// generator, so a seed replays the same stars. Runs at start, in routines and tween completions.
#include "game/flow/packing_script.hpp"

#include "engine/camera.hpp"
#include "engine/components.hpp"
#include "engine/tween.hpp"
#include "engine/tween_animation.hpp"
#include "engine/ui.hpp"
#include "game/common.hpp"
#include "game/context.hpp"
#include "game/feedback/vibration_manager.hpp"
#include "game/flow/photo_capture.hpp"
#include "game/keys.hpp"

namespace morsel::game {

namespace {

constexpr Vec3 kOne{1, 1, 1};

void play(const Ref<AudioSource>& a) {
    if (auto* s = a.get()) s->play();
}

// Keeps the first active and enabled match. The callback has no way to stop the walk, so once one
// is found the remaining objects return at once. Gives nullptr when none qualifies.
PhotoCapture* active_minimum_demo(World& w) {
    PhotoCapture* found = nullptr;
    w.for_each_object(
        [&](Object& o) {
            if (found) return;
            if (auto* m = o.get_component<PhotoCapture>(); m && m->active_and_enabled()) found = m;
        },
        false);
    return found;
}

}  // namespace

PackingScript* PackingScript::instance(World& w) { return game_context(w).packing.get(); }

// Claimed at creation rather than at start, so instance() can find it before on_start has run.
void PackingScript::on_created() { claim_first(game_context(world()).packing, this); }

void PackingScript::on_start() {
    // The clip is only assigned here; SceneCompletion plays it on the same source.
    if (auto* a = get_component<AudioSource>()) a->clip = SceneChangeSfx;
    // This overwrites the authored reference even when no active one exists; the handle is then
    // empty and panelOpened skips the photo.
    MD = Ref<PhotoCapture>(active_minimum_demo(world()));
    log_info(world(), "ratingCounter" + std::to_string(read(world(), keys::ratingCounter)));
}

void PackingScript::takeScreenShot() { start_routine(SceneCompletion()); }

void PackingScript::NextButton() { VibrationManager::Instance(world()).SoftVibration(); }

// The camera and panel tweens start together and both last 0.5 s, so panelOpened asks for the
// photo about when the camera reaches its pose. Changing one duration alone would break that
// match.
Routine PackingScript::SceneCompletion() {
    auto& tw = world().tweens();
    if (Camera* cam = Camera::main(world())) {
        tw.local_move(cam->object().ref(), kPhotoPosition, 0.5f);
        tw.local_rotate(cam->object().ref(), kPhotoEuler, 0.5f);
    }
    if (auto* a = get_component<AudioSource>()) a->play();
    if (Object* c = confetti.get()) c->set_active(true);
    Ref<PackingScript> self(this);
    tw.scale(LevelCompletePanel, kOne, 0.5f, {.ease = Ease::Linear, .on_complete = [self] {
                                                  if (auto* s = self.get()) s->panelOpened();
                                              }});
    // Counted from the start of the tweens, not from their end, so the panel has been open for
    // about half a second when the star routine starts.
    co_await wait(1);
    start_routine(AssignStars());
}

void PackingScript::panelOpened() {
    if (auto* md = MD.get()) md->TakeScreenshot();
    if (Object* a = awesome.get()) {
        if (!awesomesprites.empty()) {
            // The upper bound is exclusive: three sprites give an index from 0 to 2. An empty list
            // is ruled out first, and the banner then appears with the sprite it already has.
            int i = world().random().range(0, static_cast<int>(awesomesprites.size()));
            if (auto* img = a->get_component<Image>()) img->sprite = awesomesprites[static_cast<size_t>(i)];
        }
        a->set_active(true);
    }
    VibrationManager::Instance(world()).SoftVibration();
    play(PannelSfx);
    Ref<AudioSource> img = ImgSfx;
    // The panel is already at full scale from SceneCompletion's tween, so this one serves as a
    // half-second delay before ImgSfx. The step holds a copy of the audio handle and does not need
    // this object to be alive.
    world().tweens().scale(LevelCompletePanel, kOne, 0.5f, {.ease = Ease::Linear, .on_complete = [img] { play(img); }});
}

// An index past the list or an empty entry is skipped without a sound; the waits in AssignStars
// run on regardless.
void PackingScript::growStar(size_t i, bool spin) {
    if (i >= Stars.size() || !Stars[i]) return;
    Ref<Object> star = Stars[i];
    Ref<AudioSource> sfx = StarsSfx;
    World& w = world();
    w.tweens().scale(star, kOne, 0.2f,
                     {.ease = Ease::Linear, .on_complete = [&w, star, sfx, spin] {
                          play(sfx);
                          if (spin) {
                              // Five loops of a one-second full turn, so the single star spins for
                              // about five seconds.
                              w.tweens().local_rotate(star, {0, 0, -360}, 1, {.ease = Ease::Linear, .loops = 5});
                          } else if (Object* s = star.get()) {
                              if (auto* anim = s->get_component<TweenAnimation>()) anim->play();
                          }
                      }});
}

// Both branches meet at the closing cues but take different times: one star waits 1 s, while three
// stars start at 0.5, 1.0 and 1.5 s and reach the same point at 2.5 s.
Routine PackingScript::AssignStars() {
    co_await wait(1);
    play(ClientSadSfx);
    VibrationManager::Instance(world()).SoftVibration();
    // The draw is 0 or 1, and 1 means one star. It shares the generator with the sprite pick in
    // panelOpened, so adding or removing a draw there changes the stars that a seed replays.
    bool one_star = world().random().range(0, 2) == 1;
    if (one_star) {
        growStar(0, true);
        co_await wait(1);
    } else {
        for (size_t i = 0; i < 3; ++i) {
            co_await wait(0.5f);
            growStar(i, false);
        }
        co_await wait(1);
    }
    VibrationManager::Instance(world()).SoftVibration();
    co_await wait(1);
    VibrationManager::Instance(world()).SoftVibration();
    play(NextBtnSfx);
    if (Object* n = next_button.get()) n->set_active(true);
    co_await wait(1.5f);
}

void register_PackingScript() {
    using P = PackingScript;
    // The registered names need not match the members: next_button is registered as "NextButtonn",
    // and that spelling is the one to bind to.
    registry()
        .add<P>("PackingScript")
        .field("awesome", &P::awesome)
        .field("awesomesprites", &P::awesomesprites)
        .field("SceneChangeSfx", &P::SceneChangeSfx)
        .field("LevelCompletePanel", &P::LevelCompletePanel)
        .field("Stars", &P::Stars, 3)
        .field("MD", &P::MD)
        .field("NextButtonn", &P::next_button)
        .field("confetti", &P::confetti)
        .field("ImgSfx", &P::ImgSfx)
        .field("NextBtnSfx", &P::NextBtnSfx)
        .field("StarsSfx", &P::StarsSfx)
        .field("PannelSfx", &P::PannelSfx)
        .field("ClientSadSfx", &P::ClientSadSfx)
        .op("takeScreenShot", &P::takeScreenShot)
        .op("NextButton", &P::NextButton);
}

}  // namespace morsel::game
