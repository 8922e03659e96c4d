// A process's first load of each shipped scene, as a player's launch meets it: the content's
// shared assets read and built, then the scene, with no shape held in memory. Once with the shapes
// found on disk (a later launch), once built from their descriptions (the first launch ever).
// Not a test: numbers only. Run the release build through scripts/bench.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "app/host.hpp"
#include "engine/content/content_source.hpp"
#include "engine/render/shapes.hpp"
#include "engine/world.hpp"

using namespace morsel;
namespace fs = std::filesystem;

namespace {

const std::string kContent = MORSEL_SOURCE_CONTENT;

struct QuietErrors {
    std::ostringstream sink;
    std::streambuf* old = std::cerr.rdbuf(sink.rdbuf());
    ~QuietErrors() { std::cerr.rdbuf(old); }
};

// A cache folder of this run's own, so no earlier build's files are read.
fs::path bench_cache() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("morsel-shape-bench-" + std::to_string(::getpid()));
        fs::remove_all(d);
        return d;
    }();
    return dir;
}

void first_load(benchmark::State& state, const std::string& scene, bool on_disk) {
    QuietErrors quiet;
    render::set_shape_cache_dir(on_disk ? bench_cache() : fs::path{});
    app::HostOptions o;
    o.content_dir = kContent;
    o.prefs_path = ":memory:";
    std::string error;
    auto host = app::default_hooks().make_host(o, error);
    if (!host) return state.SkipWithError(error.c_str());
    World& w = host->world();
    std::unique_ptr<ContentSource> last, current;
    if (on_disk) {  // fills the folder
        current = std::make_unique<ContentSource>(kContent);
        w.set_scene_source(current.get());
        if (!w.load_scene_now(scene)) return state.SkipWithError("the scene does not load");
    }
    size_t built = render::shapes_built();
    for (auto _ : state) {
        state.PauseTiming();
        render::clear_shape_memory();
        last = std::move(current);
        state.ResumeTiming();
        current = std::make_unique<ContentSource>(kContent);
        w.set_scene_source(current.get());
        benchmark::DoNotOptimize(w.load_scene_now(scene));
    }
    state.counters["built_per_load"] =
        static_cast<double>(render::shapes_built() - built) / static_cast<double>(state.iterations());
    render::set_shape_cache_dir({});
}

const int registered = [] {
    for (const auto& f : fs::directory_iterator(kContent + "/scenes")) {
        if (f.path().extension() != ".json") continue;
        std::string scene = f.path().stem().string();
        for (bool disk : {true, false})
            benchmark::RegisterBenchmark(("BM_FirstLoad/" + scene + (disk ? "/on_disk" : "/built")).c_str(),
                                         [scene, disk](benchmark::State& s) { first_load(s, scene, disk); })
                ->Unit(benchmark::kMillisecond);
    }
    return 0;
}();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(bench_cache(), ec);
    return 0;
}
