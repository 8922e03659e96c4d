// The game's sound: every shipped clip is clean and sits in its kind's loudness range, the same
// recipe makes the same samples, the recipe format names what is wrong, and the mixer never
// clips, clicks, or lets a loop outlive its source.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/audio/mixer.hpp"
#include "engine/audio/sound_bank.hpp"
#include "engine/content/validate.hpp"
#include "engine/engine_types.hpp"

using namespace morsel;
using namespace morsel::audio;

namespace {

// The bank is loaded once, on the first call, and then shared by the tests that read it, so a load
// problem is reported under whichever test calls first. The message reads errors[0] only when the
// check fails, which is when the list has an entry.
const SoundBank& shipped() {
    static const SoundBank bank = [] {
        ContentProblems p;
        p.stop_at_first = false;
        SoundBank b = SoundBank::load(MORSEL_SOURCE_CONTENT, p);
        EXPECT_TRUE(p.errors.empty()) << p.errors[0].to_string();
        return b;
    }();
    return bank;
}

// Averages the squares and takes 10 log10, which equals 20 log10 of the root, so no square root is
// needed. A constant 0.3 gives 0.09, about -10.5 dB. The 1e-30 turns pure silence into -300 dB
// instead of minus infinity. An empty vector divides zero by zero, so callers must pass samples.
double rms_db(const std::vector<float>& x) {
    double s = 0;
    for (float v : x) s += static_cast<double>(v) * v;
    return 10 * std::log10(s / static_cast<double>(x.size()) + 1e-30);
}

// Hashes the exact bit pattern of each float, so even a last-bit difference, or -0 in place of 0,
// changes the result. Taking bytes by shifting, lowest first, keeps the sum the same whatever the
// machine's byte order.
uint64_t fnv(const std::vector<float>& x) {
    uint64_t h = 1469598103934665603ULL;
    for (float v : x) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        for (int i = 0; i < 4; ++i) h = (h ^ ((bits >> (8 * i)) & 0xff)) * 1099511628211ULL;
    }
    return h;
}

// Returns void because the ASSERT macros leave the function with a plain return. The emptiness
// check must come first: the mean divides by the size, and front() and back() need at least one
// sample.
void check_clip(const Clip& c) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.samples.empty());
    const auto& x = c.samples;
    float peak = 0;
    double sum = 0, big_step = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        peak = std::max(peak, std::fabs(x[i]));
        sum += x[i];
        // The first sample has no predecessor, so steps are counted from the second. The largest
        // one becomes the yardstick for the loop join below.
        if (i) big_step = std::max(big_step, static_cast<double>(std::fabs(x[i] - x[i - 1])));
    }
    EXPECT_LE(peak, 0.75f) << "leaves the mixer no headroom";
    EXPECT_LT(std::fabs(sum / static_cast<double>(x.size())), 0.002) << "an offset";
    struct Range {
        double lo, hi;
    };
    // Bounds are in the dB of rms_db, with music as the remaining case. A steady sine of amplitude
    // 0.2 has a mean square of 0.02, about -17 dB, and fits all three ranges; at amplitude 0.5 it
    // reaches about -9 dB and is too loud for each of them.
    Range r = c.kind == Kind::effect ? Range{-34, -12} : c.kind == Kind::voice ? Range{-26, -11} : Range{-30, -14};
    EXPECT_GT(rms_db(x), r.lo) << "too quiet for its kind";
    EXPECT_LT(rms_db(x), r.hi) << "too loud for its kind";
    if (c.loop) {
        // The join is no bigger a step than the loop takes anywhere inside it.
        EXPECT_LE(std::fabs(x.front() - x.back()), big_step) << "the loop's end does not meet its start";
    } else {
        // A clip that does not loop begins from silence and falls back to it, so its own first and
        // last samples must already be near zero. A loop is excused because its end runs into its
        // start.
        EXPECT_LT(std::fabs(x.front()), 1e-3f) << "starts with a click";
        EXPECT_LT(std::fabs(x.back()), 1e-3f) << "ends with a click";
    }
}

}  // namespace

TEST(Sound, EveryShippedClipAndLoopIsCleanAndInItsKindsLoudnessRange) {
    const SoundBank& b = shipped();
    ASSERT_FALSE(b.clip_names().empty());
    for (const auto& n : b.clip_names()) check_clip(*b.clip(n));
    for (const auto& n : b.music_names()) check_clip(*b.music(n));
    ASSERT_TRUE(b.clip("chew@soft") && b.clip("chew")) << "the meal chews by its dish";
}

TEST(Sound, TheSameRecipeMakesTheSameSamplesOnEveryMachine) {
    // Fixed sums of the samples' bits: a change here is a change of sound, or of maths that a
    // C library could make differ.
    const SoundBank& b = shipped();
    // The sums cover only the samples, not the name or kind. A deliberate change to one of these
    // three recipes, or to the code that renders them, needs its constant renewed here.
    EXPECT_EQ(fnv(b.clip("chop")->samples), 6944392825969425060ULL) << "chop";
    EXPECT_EQ(fnv(b.clip("line_knife")->samples), 14603984340940716314ULL) << "line_knife";
    EXPECT_EQ(fnv(b.music("menu")->samples), 2194922749335408991ULL) << "menu";
}

TEST(Sound, RecipeProblemsNameTheFileTheClipAndTheField) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Indices in brackets count from zero, while steps inside a note string count from one: in "C4
    // H4" the bad note is step 2 of tracks[0]. "C4 - ." splits into three steps, which is why it
    // fails against a loop of 4.
    const Case cases[] = {
        {R"({"clips": {"chop": {"layers": [{"gain": 9}]}}})",
         "sounds.json: clips/chop: layers[0].gain: expected a number from 0 to 4, found 9"},
        {R"({"clips": {"chop": {"layers": [{"wave": "squar"}]}}})",
         "sounds.json: clips/chop: layers[0].wave: expected one of sine, triangle, square, saw, noise, crackle, "
         "found \"squar\" (did you mean \"square\"?)"},
        {R"({"clips": {"pop": {"layers": [{"filter": "lowpass"}]}}})",
         "sounds.json: clips/pop: layers[0].cutoff: a filter needs a cutoff"},
        {R"({"clips": {"pop": {"length": 0.2}}})", "sounds.json: clips/pop: layers: a clip needs layers or a babble"},
        {R"({"clips": {"hi": {"babble": {"contour": [0, 40]}}}})",
         "sounds.json: clips/hi: babble.contour: expected a list of semitones (-24 to 24), found [0,40]"},
        {R"({"music": {"menu": {"steps": 4, "instruments": {"p": [{}]}, "tracks": [{"instrument": "p", "notes": "C4 - ."}]}}})",
         "sounds.json: music/menu: tracks[0].notes: has 3 steps; the loop has 4"},
        {R"({"music": {"menu": {"steps": 2, "instruments": {"p": [{}]}, "tracks": [{"instrument": "p", "notes": "C4 H4"}]}}})",
         "sounds.json: music/menu: tracks[0].notes: step 2: \"H4\" is not a note (C4, F#3, Bb2), a rest (.) or a hold "
         "(-)"},
        {R"({"music": {"menu": {"steps": 1, "tracks": [{"instrument": "harp", "notes": "C4"}]}}})",
         "sounds.json: music/menu: tracks[0].instrument: expected the name of one of the instruments, found \"harp\""},
        {R"({"clips": {"bite": {"layers": [{}], "also": [{"clip": "bite"}]}}})",
         "sounds.json: clips/bite: also[0].clip: no other clip named \"bite\""},
        {R"({"scenes": {"MainMenu": "disco"}})",
         "sounds.json: scenes.MainMenu: expected the name of a music loop, found \"disco\""},
    };
    for (const Case& c : cases) {
        ContentProblems p;
        p.stop_at_first = false;
        SoundBank::parse(c.text, "sounds.json", p);
        ASSERT_FALSE(p.errors.empty()) << c.text;
        // Only the first problem is compared, so a case may raise further ones after it, but the
        // one it is about must be reported first.
        EXPECT_EQ(p.errors[0].to_string(), c.error) << c.text;
    }
}

TEST(Sound, ValidationNamesAClipWithoutARecipeAndAVoiceLineOfTheWrongLength) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's directory. The
    // remove_all before creation clears what an earlier run with the same id may have left.
    fs::path dir = fs::temp_directory_path() / ("morsel_sound_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    // The temporary stream closes at the end of the statement, so each file is complete on disk
    // before validation reads it. It does not create directories, hence the scenes directory made
    // above.
    auto put = [&](const char* rel, const char* text) { std::ofstream(dir / rel) << text; };
    put("project.json", R"({"build_list": ["Boot"]})");
    // "hello" is 1.5 s here and 1.0 s in its voice recipe, which gives the first expected line.
    // "fizz" is declared only by the scene and has no recipe, which gives the second. "chop" is
    // the control that must raise nothing.
    put("assets.json", R"({"clips": {"chop": {"length": 0.2}, "hello": {"length": 1.5}}})");
    put("scenes/Boot.json", R"({"assets": {"clips": {"fizz": {"length": 1}}}, "objects": []})");
    put("sounds.json", R"({"clips": {"chop": {"layers": [{}]},
                                      "hello": {"kind": "voice", "length": 1.0, "babble": {}}}})");
    register_engine_types();
    ContentReport r = validate_content(dir);
    fs::remove_all(dir);
    // The whole report is compared, so an extra problem or a different order fails as well. The
    // directory is already gone by now; the report does not need it.
    EXPECT_EQ(r.to_string(),
              "sounds.json: clips/hello: length: a voice line lasts as long as its clip: 1.5 s in assets.json\n"
              "scenes/Boot.json: assets.clips.fizz: the clip has no sound: sounds.json has no recipe \"fizz\"\n");
}

namespace {

// Every sample has the same value, so any step or change of level in the output comes from the
// mixer and not from the clip.
ClipPtr make(Kind kind, bool loop, float value, size_t n) {
    auto c = std::make_shared<Clip>();
    c->name = "test";
    c->kind = kind;
    c->loop = loop;
    c->samples.assign(n, value);
    return c;
}

std::vector<float> pull(Mixer& m, int frames) {
    // In a sound card's blocks: the mixer decides ducking block by block.
    std::vector<float> out(static_cast<size_t>(frames));
    // The last block is cut to what remains: 1000 frames are rendered as 512 and then 488. The
    // mixer keeps its state between calls, so one pull continues where the last ended.
    for (int at = 0; at < frames; at += 512) m.render(out.data() + at, std::min(512, frames - at), 1);
    return out;
}

HandleId source(uint32_t n) { return HandleId{n, 1, 1}; }

}  // namespace

TEST(Sound, TheMixerLimitsFadesAndEndsLoopsWithTheirSource) {
    Mixer m;
    m.set_volumes(1, 1);
    // Eight full-scale voices and music: far over 1 summed, never over the ceiling out.
    for (uint32_t i = 0; i < 8; ++i) m.play(source(i + 1), make(Kind::effect, true, 0.9f, 4000), 1, true);
    m.set_music(make(Kind::music, true, 0.5f, 3000));
    auto out = pull(m, kSampleRate / 2);
    EXPECT_LT(std::fabs(out[0]), 0.1f) << "a voice starts at full level: a click";
    for (float v : out) ASSERT_LE(std::fabs(v), Mixer::kCeiling);
    // Checks the other side of the limit: a mixer that simply turned everything far down would
    // pass the ceiling test but fail here.
    EXPECT_GT(std::fabs(out.back()), 0.8f) << "the limiter should hold the sum just under the ceiling";

    // Every loop's source stops: they fade within a few tens of milliseconds, then are gone.
    m.set_music(nullptr);
    // The callback answers false for every handle, as if all sources had stopped. Music is set
    // without a handle, so it is ended separately by the null above.
    m.keep_alive([](HandleId) { return false; });
    out = pull(m, kSampleRate / 50);
    EXPECT_LT(std::fabs(out.front() - out[1]), 0.05f) << "the stop clicks";
    pull(m, kSampleRate * 2);
    EXPECT_EQ(m.active_voices(), 0);
    // Compared with exactly zero, so a fade that only gets very quiet would fail.
    for (float v : pull(m, 256)) ASSERT_EQ(v, 0.f) << "a loop outlived its source";
}

TEST(Sound, MusicDucksUnderAVoiceLineAndMuteOrHidingSilencesAll) {
    Mixer m;
    m.set_volumes(1, 1);
    m.set_music(make(Kind::music, true, 0.3f, 1000));
    pull(m, kSampleRate * 2);  // past the fade in
    double alone = rms_db(pull(m, kSampleRate / 4));
    // The line's samples are all zero, so what is measured while it plays is the music alone, and
    // a drop can only come from ducking.
    m.play(source(1), make(Kind::voice, false, 0.f, kSampleRate * 2), 1, false);  // a silent line
    pull(m, kSampleRate);
    double under = rms_db(pull(m, kSampleRate / 4));
    // 6 dB less is about half the amplitude.
    EXPECT_LT(under, alone - 6) << "the music does not duck under the line";
    // The line lasts 2 s and 1.25 s of it have been pulled, so these 2 s cover its last 0.75 s and
    // leave 1.25 s for the music to rise again.
    pull(m, kSampleRate * 2);  // the line is over
    EXPECT_NEAR(rms_db(pull(m, kSampleRate / 4)), alone, 0.5) << "the music does not come back";

    for (int which = 0; which < 2; ++which) {
        Mixer s;
        s.set_music(make(Kind::music, true, 0.3f, 1000));
        pull(s, 1000);
        which ? s.set_paused(true) : s.set_muted(true);
        // Half a second is allowed for the sound to fade before silence is demanded, so the switch
        // itself need not cut off at once.
        pull(s, kSampleRate / 2);
        for (float v : pull(s, 512)) ASSERT_LT(std::fabs(v), 1e-4f) << (which ? "hidden" : "muted");
    }
}
