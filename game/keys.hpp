// Every persisted key the game reads or writes, with its type. No other file spells a key.
// Keys named by content (lock object names, reward identifiers) go through the *_named helpers.
#pragma once
#include <climits>
#include <string>
#include <string_view>

#include "engine/world.hpp"

namespace morsel::game {

struct IntKey {
    const char* name;
};
struct StringKey {
    const char* name;
};

namespace keys {
// Day cycle.
inline constexpr IntKey levelcounter{"levelcounter"};
inline constexpr IntKey days{"days"};
inline constexpr IntKey girlsshirtmaterials{"girlsshirtmaterials"};
inline constexpr IntKey cheesepattern{"cheesepattern"};
// Economy.
inline constexpr IntKey totalbalance{"totalbalance"};
inline constexpr IntKey income{"income"};
inline constexpr IntKey counter{"counter"};
inline constexpr IntKey coin{"coin"};
inline constexpr IntKey totalcoin{"totalcoin"};
// Advertising and promotions.
inline constexpr IntKey AdsCount{"AdsCount"};
inline constexpr IntKey AdsBanner{"AdsBanner"};
// Stations.
inline constexpr IntKey Sabzi{"Sabzi"};
inline constexpr IntKey level{"level"};
inline constexpr IntKey ratingCounter{"ratingCounter"};
// The cheese colour last picked in the kitchen, 0xRRGGBB; a name of the game's own.
inline constexpr IntKey cheese_colour{"morsel.cheese.colour"};
// Sound settings, in steps of 0 to kVolumeSteps; names of the game's own.
inline constexpr IntKey volume_effects{"morsel.volume.effects"};
inline constexpr IntKey volume_music{"morsel.volume.music"};
inline constexpr IntKey sound_muted{"morsel.mute"};
// Records.
inline constexpr StringKey bakedfoodname{"bakedfoodname"};
inline constexpr StringKey scenename{"scenename"};
}  // namespace keys

// The value an item's reward key holds once its video has been watched.
inline constexpr std::string_view kWatched = "Watched";

inline constexpr int kVolumeSteps = 10;
inline constexpr int kDefaultEffectsVolume = 8, kDefaultMusicVolume = 6;

int read(const World& w, IntKey k);
// `fallback` when the key was never written.
int read_or(const World& w, IntKey k, int fallback);
void write(const World& w, IntKey k, int v);
std::string read(const World& w, StringKey k);
void write(const World& w, StringKey k, std::string_view v);

// Keys whose names come from content.
int read_named_int(const World& w, std::string_view key);
void write_named_int(const World& w, std::string_view key, int v);
std::string read_named_string(const World& w, std::string_view key);
void write_named_string(const World& w, std::string_view key, std::string_view v);

// Read v; store v + 1 when v < last, else 0. Returns the stored value.
int advance_wrapping(const World& w, IntKey k, int last);
int advance_wrapping_named(const World& w, std::string_view key, int last);

// Sums and products that stop at the 32-bit bounds instead of wrapping into a negative balance.
int saturating_add(int a, int b);
int saturating_mul(int a, int b);

}  // namespace morsel::game
