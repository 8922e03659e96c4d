// Sound benchmarks: making every clip and music loop of the shipped content at load (budget
// 50 ms on one core), and mixing eight voices over the music (budget 1% of one core, reported
// as core_share: seconds spent per second of sound).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/audio/mixer.hpp"
#include "engine/audio/sound_bank.hpp"

using namespace morsel;
using namespace morsel::audio;

namespace {

SoundBank load() {
    ContentProblems p;
    p.stop_at_first = false;
    return SoundBank::load(MORSEL_SOURCE_CONTENT, p);
}

void BM_Sound_MakeAllClipsAtLoad(benchmark::State& state) {
    size_t samples = 0;
    for (auto _ : state) {
        SoundBank b = load();  // a fresh bank each time: nothing is made yet
        b.make_all();
        samples = 0;
        for (auto& n : b.clip_names()) samples += b.clip(n)->samples.size();
        for (auto& n : b.music_names()) samples += b.music(n)->samples.size();
        benchmark::DoNotOptimize(samples);
    }
    state.counters["seconds_of_sound"] = static_cast<double>(samples) / kSampleRate;
}
BENCHMARK(BM_Sound_MakeAllClipsAtLoad)->Unit(benchmark::kMillisecond);

void BM_Sound_MixEightVoicesAndMusic(benchmark::State& state) {
    SoundBank b = load();
    Mixer m;
    m.set_music(b.music("kitchen"));
    // Eight voices throughout: four effect loops and four voice lines repeating.
    const char* clips[] = {"fryer", "creampour", "sprinkle", "cutting", "line_knife", "vo_cream", "meatline0", "hum"};
    for (uint32_t i = 0; i < 8; ++i) m.play(HandleId{i + 1, 1, 1}, b.clip(clips[i]), 1, true);
    constexpr int kBlock = 512;
    std::vector<float> out(kBlock * 2);
    m.render(out.data(), kBlock, 2);
    state.counters["voices"] = m.active_voices();
    for (auto _ : state) {
        m.render(out.data(), kBlock, 2);
        benchmark::DoNotOptimize(out.data());
    }
    // Seconds of sound mixed per iteration: the share of a core is time per iteration over it.
    state.counters["sound_seconds_per_iter"] = static_cast<double>(kBlock) / kSampleRate;
}
BENCHMARK(BM_Sound_MixEightVoicesAndMusic)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
