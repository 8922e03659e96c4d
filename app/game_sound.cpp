// The game's sound (see game_sound.hpp).
#include "app/game_sound.hpp"

#include <algorithm>

#include "engine/components.hpp"
#include "engine/services/services.hpp"
#include "engine/world.hpp"
#include "game/keys.hpp"

namespace morsel::app {

namespace {
constexpr int kSettingsEvery = 15;  // frames between looks at the store and the active objects
}

// The scene already loaded never reaches the new hook, so the constructor passes its name on by
// hand. The closing after_frame() runs with frames_ at 0 and so applies the stored volumes before
// the first real frame.
GameSound::GameSound(World& world, const std::filesystem::path& content_dir, bool muted)
    : world_(world), muted_(muted) {
    ContentProblems p;
    p.stop_at_first = false;
    bank_ = audio::SoundBank::load(content_dir, p);
    // Loading goes on past an error, but only the first one is kept for problem().
    if (!p.errors.empty()) problem_ = p.errors[0].to_string();
    bank_.make_all();  // at start, so no first play waits for its clip
    mixer_.set_muted(muted_);
    previous_play_ = world_.on_audio_play;
    // The handler found here is saved and runs first, so what the host hooked, such as its trace
    // line, still happens.
    world_.on_audio_play = [this](AudioSource& a, const AudioClip& c) {
        if (previous_play_) previous_play_(a, c);
        played(a, c);
    };
    previous_loaded_ = world_.on_scene_loaded;
    world_.on_scene_loaded = [this](const std::string& name, int index) {
        if (previous_loaded_) previous_loaded_(name, index);
        scene_loaded(name);
    };
    scene_loaded(world_.scene_name());
    after_frame();
}

// The hooks capture this, so they must go before the object does. Putting the saved handlers back
// also drops any hooked later: destroy in the reverse order of hooking, while the world still
// lives.
GameSound::~GameSound() {
    world_.on_audio_play = previous_play_;
    world_.on_scene_loaded = previous_loaded_;
}

void GameSound::played(AudioSource& a, const AudioClip& c) {
    audio::ClipPtr clip;
    if (c.name == "chew" && world_.has_services() && world_.services().prefs) {
        // The day's dish (the level, not the reception's order): bread crunches, meat and cheese
        // (levels 1 and 2) are soft.
        int level = game::read(world_, game::keys::levelcounter);
        // Without a soft clip in the bank, clip stays null and the plain one is looked up below.
        if (level == 1 || level == 2) clip = bank_.clip("chew@soft");
    }
    if (!clip) clip = bank_.clip(c.name);
    if (!clip) return;
    // The source's loop flag belongs to its own clip; another clip played through the same source
    // loops only if the clip itself says so.
    bool main_clip = a.clip.get() == &c;
    mixer_.play(a.id(), clip, a.volume, main_clip && (a.loop || clip->loop));
    // Companions play once, never their own companions.
    if (const audio::Recipe* r = bank_.recipe(clip->name))
        for (const audio::Companion& also : r->also)
            mixer_.play(a.id(), bank_.clip(also.clip), a.volume, false, also.after);
}

void GameSound::scene_loaded(const std::string& name) {
    mood_ = bank_.mood_of_scene(name);
    mixer_.set_music(mood_.empty() ? nullptr : bank_.music(mood_));
}

void GameSound::after_frame() {
    mixer_.keep_alive([](HandleId id) {
        AudioSource* a = Ref<AudioSource>::from_id(id).get();
        return a && a->is_playing();
    });
    // True at calls 0, 15, 30 and so on, so a changed setting or object is heard up to 15 frames
    // later.
    if (frames_++ % kSettingsEvery != 0) return;
    std::string mood = bank_.mood_of_scene(world_.scene_name());
    // An active object's mood overrides the scene's; with several active, the last in the bank's
    // order wins.
    for (const auto& [object, m] : bank_.moods_while_active())
        if (world_.find(object)) mood = m;
    if (mood != mood_) {
        mood_ = mood;
        mixer_.set_music(mood_.empty() ? nullptr : bank_.music(mood_));
    }
    if (!world_.has_services() || !world_.services().prefs) return;
    // Clamped before dividing, so a stored value out of range still gives 0 to 1: -3 gives 0,
    // anything above kVolumeSteps gives 1.
    auto step = [&](game::IntKey k, int fallback) {
        int v = std::clamp(game::read_or(world_, k, fallback), 0, game::kVolumeSteps);
        return static_cast<float>(v) / game::kVolumeSteps;
    };
    mixer_.set_volumes(step(game::keys::volume_effects, game::kDefaultEffectsVolume),
                       step(game::keys::volume_music, game::kDefaultMusicVolume));
    mixer_.set_muted(muted_ || game::read_or(world_, game::keys::sound_muted, 0) != 0);
}

}  // namespace morsel::app
