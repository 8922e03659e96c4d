// The sound recipes content writes and the synthesiser that turns them into samples: layered
// oscillators and noise with envelopes, pitch and filter sweeps, repeats, babbling voices, a
// short room, and music loops written as notes. Pure: a recipe and a rate give the same samples
// on every machine. Runs at load or on a clip's first use, never per mixed block.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace morsel::audio {

inline constexpr int kSampleRate = 24000;

enum class Wave { sine, triangle, square, saw, noise, crackle };
enum class FilterType { none, lowpass, highpass, bandpass };
enum class Kind { effect, voice, music };

struct Sweep {
    double from = 0, to = 0;  // exponential from..to over the layer's length
};

struct Layer {
    Wave wave = Wave::sine;
    Sweep freq{440, 440};                        // Hz; in an instrument, a ratio to the note's pitch
    double start = 0;                            // seconds after the clip (or note) starts
    double duration = -1;                        // seconds; below 0: to the end of the clip (or note)
    double attack = 0.002, hold = 0, decay = 0;  // decay: seconds to fall by 1/e; 0 holds
    double release = 0.005;                      // linear fade at the layer's end
    double gain = 1;
    double density = 200;  // crackle: pops a second
    FilterType filter = FilterType::none;
    Sweep cutoff{2000, 2000};
    double q = 0.7;
    // A voice's two formants: `cutoff` and this one, both band-passes over the same source; 0
    // for none (then `filter` alone applies).
    double formant2 = 0, formant2_q = 7, formant2_gain = 0;
    double vibrato_rate = 0, vibrato_depth = 0;  // Hz, semitones
    double tremolo_rate = 0, tremolo_depth = 0;  // Hz, 0..1
    int repeat = 1;                              // copies, `every` seconds apart
    double every = 0.1, pitch_step = 0, gain_step = 1, jitter = 0;
};

struct Room {
    double mix = 0, size = 0.5, damp = 0.3;
};

struct Babble {
    double pitch = 200;              // Hz at contour 0
    std::vector<double> contour{0};  // semitones across the line
    double syllables = 6;            // a second
    double brightness = 1;           // formants scaled: >1 a smaller voice
    bool hum = false;                // closed mouth: a sung "mmm" instead of syllables
};

// Another clip that starts with this one, `after` seconds later (a coin with each bite).
struct Companion {
    std::string clip;
    double after = 0;
};

struct Recipe {
    Kind kind = Kind::effect;
    double length = 0.3;  // seconds; a loop's period
    bool loop = false;
    double level = 0;  // dB against the kind's peak
    double rise = 0;   // semitones added for each replay close after the last (stars)
    double rise_within = 0;
    std::vector<Layer> layers;
    std::unique_ptr<Babble> babble;
    Room room;
    std::vector<Companion> also;
};

struct Track {
    std::string instrument;
    double gain = 1;
    // One entry a step: a MIDI note starting there, kRest, or kHold (the note before goes on).
    std::vector<int> steps;
    static constexpr int kRest = -1, kHold = -2;
};

struct Music {
    double tempo = 90;  // beats a minute
    int steps_per_beat = 2;
    int steps = 32;
    double level = 0;
    std::map<std::string, std::vector<Layer>> instruments;
    std::vector<Track> tracks;
    Room room;
    double seconds() const { return steps * 60.0 / (tempo * steps_per_beat); }
};

// Samples of one clip, mono at kSampleRate. A loop's last sample runs on into its first.
struct Clip {
    std::string name;
    Kind kind = Kind::effect;
    bool loop = false;
    double rise = 0, rise_within = 0;
    std::vector<float> samples;
};
using ClipPtr = std::shared_ptr<const Clip>;

// The peak each kind is made to (before its level), so the mix stays balanced.
double kind_peak(Kind k);

Clip render(const std::string& name, const Recipe& r, int rate = kSampleRate);
Clip render(const std::string& name, const Music& m, int rate = kSampleRate);

}  // namespace morsel::audio
