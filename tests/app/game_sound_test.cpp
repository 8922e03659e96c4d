// The game's sound on the shipped content: a scene's mood plays its music, the settings in the
// store reach the mixer, the meal's chew follows the day's dish, and a bite brings its coin.
#include <gtest/gtest.h>

#include <cmath>

#include "app/game_sound.hpp"
#include "app/host.hpp"
#include "engine/components.hpp"
#include "engine/services.hpp"
#include "engine/world.hpp"

using namespace morsel;
using namespace morsel::app;

namespace {

double rms(GameSound& s, int frames) {
    std::vector<float> out(512);
    double sum = 0;
    for (int at = 0; at < frames; at += 512) {
        s.pull(out.data(), 512, 1);
        for (float v : out) sum += static_cast<double>(v) * v;
    }
    return std::sqrt(sum / frames);
}

struct Fixture {
    std::unique_ptr<RunnerHost> host;
    Fixture() {
        std::string error;
        HostOptions o;
        o.content_dir = MORSEL_SOURCE_CONTENT;
        o.prefs_path = ":memory:";
        host = default_hooks().make_host(o, error);
        EXPECT_TRUE(host) << error;
    }
    World& world() { return host->world(); }
    PrefStore& prefs() { return *world().services().prefs; }
};

}  // namespace

TEST(GameSound, TheMenuPlaysItsMusicAtTheStoredVolumeAndTheStoredMuteSilencesIt) {
    Fixture f;
    GameSound sound(f.world(), MORSEL_SOURCE_CONTENT, false);
    ASSERT_EQ(sound.problem(), "");
    ASSERT_TRUE(f.world().load_scene_now("MainMenu"));
    sound.after_frame();
    double full = rms(sound, GameSound::sample_rate() * 2);
    EXPECT_GT(full, 0.01) << "the menu is silent";

    f.prefs().set_int("morsel.volume.music", 3);  // from the default 6
    for (int i = 0; i < 15; ++i) sound.after_frame();
    rms(sound, GameSound::sample_rate() / 4);
    EXPECT_NEAR(rms(sound, GameSound::sample_rate() * 2) / full, 0.5, 0.15);

    f.prefs().set_int("morsel.mute", 1);
    for (int i = 0; i < 15; ++i) sound.after_frame();
    rms(sound, GameSound::sample_rate() / 4);
    EXPECT_LT(rms(sound, GameSound::sample_rate() / 2), 1e-5);

    GameSound muted(f.world(), MORSEL_SOURCE_CONTENT, true);  // --mute whatever the store says
    f.prefs().set_int("morsel.mute", 0);
    for (int i = 0; i < 15; ++i) muted.after_frame();
    EXPECT_LT(rms(muted, GameSound::sample_rate()), 1e-5);
}

TEST(GameSound, ABiteChewsByTheDishAndBringsItsCoinAndHum) {
    Fixture f;
    GameSound sound(f.world(), MORSEL_SOURCE_CONTENT, false);
    ASSERT_TRUE(f.world().load_scene_now("Boot"));  // no music: only the bite is heard
    AudioSource& a = *f.world().create_object("eater")->add_component<AudioSource>();
    a.clip = std::make_shared<AudioClip>(AudioClip{"chew", 0.4f});
    a.play();
    EXPECT_EQ(sound.mixer().active_voices(), 3) << "the chew, its coin and the hum after it";
    double crunchy = rms(sound, GameSound::sample_rate() / 2);
    rms(sound, GameSound::sample_rate() * 2);
    f.prefs().set_string("scenename", "Meat");
    a.play();
    double soft = rms(sound, GameSound::sample_rate() / 2);
    EXPECT_GT(crunchy, 0.001);
    EXPECT_GT(soft, 0.001);
    EXPECT_NE(crunchy, soft) << "meat chews like bread";
}
