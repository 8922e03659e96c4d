// The game's sound on the shipped content: a scene's mood plays its music, the settings in the
// store reach the mixer, the meal's chew follows the day's dish, and a bite brings its coin.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "app/game_sound.hpp"
#include "app/host.hpp"
#include "engine/components.hpp"
#include "engine/services/services.hpp"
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
    // The first half second of one bite, from a fresh game whose store holds `prefs`.
    auto bite = [](const std::vector<std::pair<const char*, int>>& prefs, const char* ordered) {
        Fixture f;
        for (auto& [key, value] : prefs) f.prefs().set_int(key, value);
        f.prefs().set_string("scenename", ordered);
        GameSound sound(f.world(), MORSEL_SOURCE_CONTENT, false);
        EXPECT_TRUE(f.world().load_scene_now("Boot"));  // no music: only the bite is heard
        AudioSource& a = *f.world().create_object("eater")->add_component<AudioSource>();
        a.clip = std::make_shared<AudioClip>(AudioClip{"chew", 0.4f});
        a.play();
        EXPECT_EQ(sound.mixer().active_voices(), 3) << "the chew, its coin and the hum after it";
        std::vector<float> out(GameSound::sample_rate() / 2 * 2);
        sound.pull(out.data(), static_cast<int>(out.size() / 2), 2);
        return out;
    };
    std::vector<float> bread = bite({{"levelcounter", 0}}, "SandWhich");
    double energy = 0;
    for (float v : bread) energy += double(v) * v;
    EXPECT_GT(energy, 1.0);
    // The day's dish is the level's, whatever the customer ordered.
    EXPECT_EQ(bite({{"levelcounter", 0}}, "Meat"), bread) << "the order chose the chew";
    EXPECT_NE(bite({{"levelcounter", 1}}, "SandWhich"), bread) << "meat chews like bread";
    EXPECT_NE(bite({{"levelcounter", 2}}, "SandWhich"), bread) << "cheese chews like bread";
}
