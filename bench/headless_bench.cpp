// Headless speed as the player's machine sees it: whole `morsel` processes (launch, a meal day, a
// sandwich day) against real time, the meal in-process with a file store, the meal's allocations
// per frame, and one scene load. Not a test: numbers only. Run the release build through scripts/bench.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/host.hpp"
#include "app/runner.hpp"
#include "app/scenario.hpp"
#include "bench/alloc_counter.hpp"
#include "engine/content/content_source.hpp"
#include "engine/content/json_file.hpp"
#include "engine/world.hpp"

extern char** environ;

using namespace morsel;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
const std::string kContent = MORSEL_SOURCE_CONTENT;
const std::string kScenarios = std::string(MORSEL_SOURCE_CONTENT) + "/../tests/e2e/";

// The morsel beside this benchmark.
fs::path morsel_binary() { return fs::read_symlink("/proc/self/exe").parent_path() / "morsel"; }

// Runs `EXE ARGS` with its output thrown away; returns the exit status.
int spawn_morsel(const std::string& exe_path, const std::vector<std::string>& args) {
    std::string exe = exe_path;
    std::vector<char*> argv{exe.data()};
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The game seconds a scenario covers, from the runner's own summary line.
double game_seconds(const std::string& scenario, const std::string& scene) {
    std::ostringstream out, err;
    std::vector<std::string> args{"run",     "--content", kContent, "--scenario", kScenarios + scenario,
                                  "--prefs", ":memory:"};
    if (!scene.empty()) args.insert(args.end(), {"--scene", scene});
    if (app::run_cli(args, app::default_hooks(), out, err) != 0) {
        std::cerr << "bench: " << scenario << " failed:\n" << err.str();
        std::exit(1);
    }
    std::string s = out.str();
    auto at = s.find(" s of game time");
    auto from = s.rfind(' ', at - 1);
    return std::stod(s.substr(from + 1, at - from - 1));
}

void remove_store(const fs::path& store) {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(store.string() + suffix);
}

// Each run starts from a fresh `store` (when given), as a first launch does.
void process(benchmark::State& state, const std::string& exe, const std::vector<std::string>& args,
             double seconds_of_game, const fs::path& store = {}) {
    for (auto _ : state) {
        if (!store.empty()) remove_store(store);
        if (int rc = spawn_morsel(exe, args); rc != 0) {
            state.SkipWithError(("morsel exited with " + std::to_string(rc)).c_str());
            return;
        }
    }
    if (seconds_of_game > 0) {
        // Game seconds per wall second of the whole process: launch, load, play and exit.
        state.counters["x_real_time"] =
            benchmark::Counter(seconds_of_game * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
}

// With `file_store`, a store file as the player has: every set is synced to the disk, which on a
// busy disk outweighs everything else. Without, an in-memory store, as the scenario tests run.
void scenario_process(benchmark::State& state, const std::string& exe, const std::string& scn, const std::string& scene,
                      bool file_store) {
    static std::map<std::string, double> seconds;
    if (!seconds.count(scn)) seconds[scn] = game_seconds(scn, scene);
    fs::path store = fs::temp_directory_path() / ("morsel-bench-" + std::to_string(getpid()) + ".sqlite");
    std::vector<std::string> args{"run",
                                  "--content",
                                  kContent,
                                  "--scenario",
                                  kScenarios + scn,
                                  "--prefs",
                                  file_store ? store.string() : ":memory:"};
    if (!scene.empty()) args.insert(args.end(), {"--scene", scene});
    process(state, exe, args, seconds[scn], file_store ? store : fs::path());
    remove_store(store);
}

// The whole-process benchmarks for one morsel binary, named NAME/LABEL.
void register_processes(const std::string& exe, const std::string& label) {
    auto add = [&](const std::string& name, auto fn, double min_time) {
        benchmark::RegisterBenchmark((name + "/" + label).c_str(), fn)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(min_time);
    };
    add(
        "BM_Process_Version", [exe](benchmark::State& s) { process(s, exe, {"--version"}, 0); }, 1);
    add(
        "BM_Process_RunSecondsZero",
        [exe](benchmark::State& s) {
            process(s, exe, {"run", "--content", kContent, "--seconds", "0", "--prefs", ":memory:"}, 0);
        },
        1);
    for (bool file : {false, true}) {
        std::string suffix = file ? "FileStore" : "";
        add(
            "BM_Process_MealDay" + suffix,
            [exe, file](benchmark::State& s) {
                scenario_process(s, exe, "day_meal_sandwich.scn", "decorationscene", file);
            },
            2);
        add(
            "BM_Process_SandwichDay" + suffix,
            [exe, file](benchmark::State& s) { scenario_process(s, exe, "day_cycle_sandwich.scn", "", file); }, 2);
    }
}

// ---- in-process: the meal's frames with a file store, and allocations per frame ----

void BM_MealInProcess(benchmark::State& state) {
    static double seconds = game_seconds("day_meal_sandwich.scn", "decorationscene");
    fs::path store = fs::temp_directory_path() / ("morsel-bench-in-" + std::to_string(getpid()) + ".sqlite");
    std::vector<std::string> args{
        "run",     "--content",    kContent,  "--scenario",     kScenarios + "day_meal_sandwich.scn",
        "--prefs", store.string(), "--scene", "decorationscene"};
    uint64_t allocs = 0;
    for (auto _ : state) {
        remove_store(store);
        std::ostringstream out, err;
        uint64_t before = bench::allocations();
        if (app::run_cli(args, app::default_hooks(), out, err) != 0) {
            state.SkipWithError(err.str().c_str());
            return;
        }
        allocs += bench::allocations() - before;
    }
    remove_store(store);
    double frames = seconds * 60 * static_cast<double>(state.iterations());
    state.counters["frames_per_s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    // Whole run, load included: an upper bound on what a steady frame allocates.
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / frames;
}
BENCHMARK(BM_MealInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Passes everything to the real host and counts the heap allocations of each frame (services,
// then the World's step). Frames are sorted into steady ones, event ones (a trace event: a pref
// set, a sound, a haptic, ...; or a pointer press or release) and those that load a scene.
// Statements run between frames and are counted in none.
class CountingHost final : public app::RunnerHost {
public:
    explicit CountingHost(std::unique_ptr<app::RunnerHost> inner) : inner_(std::move(inner)) {
        inner_->observe_trace([this](std::string_view e, std::string_view l) { seen(e, l); });
        for (auto* v : {&steady, &event, &load}) v->reserve(1 << 14);
    }
    ~CountingHost() override { inner_->observe_trace(nullptr); }

    std::vector<uint64_t> steady, event, load;

    World& world() override { return inner_->world(); }
    void before_frame() override {
        events_ = 0;
        loaded_ = false;
        start_ = bench::allocations();
        inner_->before_frame();
    }
    void after_frame() override {
        uint64_t n = bench::allocations() - start_;
        const Input& in = inner_->world().input();
        if (loaded_)
            load.push_back(n);
        else if (events_ > 0 || in.pressed_this_frame() || in.released_this_frame())
            event.push_back(n);
        else
            steady.push_back(n);
    }
    ServiceScript script() const override { return inner_->script(); }
    void set_script(const ServiceScript& s) override { inner_->set_script(s); }
    std::optional<app::ScreenPoint> screen_point(Object& o) override { return inner_->screen_point(o); }
    bool has_collision_volume(const Object& o) override { return inner_->has_collision_volume(o); }
    std::optional<std::vector<Binding>> button_clicks(Object& o) override { return inner_->button_clicks(o); }
    std::optional<std::vector<Binding>> button_pointer_downs(Object& o) override {
        return inner_->button_pointer_downs(o);
    }
    void click(Object& button) override { inner_->click(button); }
    std::optional<std::string> label_text(Object& o) override { return inner_->label_text(o); }
    PrefStore& prefs() override { return inner_->prefs(); }
    bool log_written(std::string_view text) override { return inner_->log_written(text); }
    void observe_trace(std::function<void(std::string_view, std::string_view)> observer) override {
        observer_ = std::move(observer);
    }
    void trace_expect(int line, bool ok) override { inner_->trace_expect(line, ok); }
    std::string screenshot(const std::string& path) override { return inner_->screenshot(path); }
    std::string describe_scene() override { return inner_->describe_scene(); }
    std::string finish() override { return inner_->finish(); }
    std::string failure() const override { return inner_->failure(); }
    bool progress_unsaved() const override { return inner_->progress_unsaved(); }
    StandInServices* stand_ins() override { return inner_->stand_ins(); }

private:
    void seen(std::string_view event, std::string_view line) {
        ++events_;
        if (event == "scene_loaded") loaded_ = true;
        if (observer_) observer_(event, line);
    }
    std::unique_ptr<app::RunnerHost> inner_;
    std::function<void(std::string_view, std::string_view)> observer_;
    uint64_t start_ = 0;
    int events_ = 0;
    bool loaded_ = false;
};

double median(std::vector<uint64_t> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? static_cast<double>(v[m]) : (static_cast<double>(v[m - 1]) + static_cast<double>(v[m])) / 2;
}

double largest(const std::vector<uint64_t>& v) {
    return v.empty() ? 0 : static_cast<double>(*std::max_element(v.begin(), v.end()));
}

// The meal day from the decoration scene, frame by frame. The aim: no allocation in a steady
// frame, a small bounded number in an event frame. Counts are exact, so one run is enough.
void BM_MealFrameAllocations(benchmark::State& state) {
    game_seconds("day_meal_sandwich.scn", "decorationscene");  // registers the types, checks the run
    fs::path store = fs::temp_directory_path() / ("morsel-bench-alloc-" + std::to_string(getpid()) + ".sqlite");
    app::Scenario sc = app::load_scenario(kScenarios + "day_meal_sandwich.scn");
    std::vector<uint64_t> steady, event, load;
    for (auto _ : state) {
        remove_store(store);
        app::HostOptions o;
        o.content_dir = kContent;
        o.prefs_path = store.string();
        std::string error;
        auto inner = app::default_hooks().make_host(o, error);
        if (!inner) {
            state.SkipWithError(error.c_str());
            return;
        }
        CountingHost host(std::move(inner));
        std::ostringstream diag;
        app::Runner runner(host, {.first_scene = "decorationscene"}, diag);
        app::RunResult r = runner.start(&sc);
        if (r.status == 0) r = runner.run(sc);
        if (r.status != 0) {
            state.SkipWithError(r.message.c_str());
            return;
        }
        steady = std::move(host.steady);
        event = std::move(host.event);
        load = std::move(host.load);
    }
    remove_store(store);
    auto& c = state.counters;
    c["steady_frames"] = static_cast<double>(steady.size());
    c["steady_allocs_median"] = median(steady);
    c["steady_allocs_max"] = largest(steady);
    // How many steady frames allocate at all.
    c["steady_frames_allocating"] =
        static_cast<double>(std::count_if(steady.begin(), steady.end(), [](uint64_t n) { return n > 0; }));
    c["event_frames"] = static_cast<double>(event.size());
    c["event_allocs_median"] = median(event);
    c["event_allocs_max"] = largest(event);
    c["load_frames"] = static_cast<double>(load.size());
    c["load_allocs_max"] = largest(load);
}
BENCHMARK(BM_MealFrameAllocations)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ---- one scene load: the largest shipped scene file, parse and build ----

// The largest shipped scene file, which the load and parse benchmarks read.
fs::path largest_scene() {
    fs::path biggest;
    uintmax_t size = 0;
    for (const auto& f : fs::directory_iterator(kContent + "/scenes"))
        if (f.path().extension() == ".json" && f.file_size() > size) size = f.file_size(), biggest = f.path();
    return biggest;
}

// Sends std::cerr nowhere while it lives.
struct QuietErrors {
    std::ostringstream sink;
    std::streambuf* old = std::cerr.rdbuf(sink.rdbuf());
    ~QuietErrors() { std::cerr.rdbuf(old); }
};

// A headless host on the shipped content with preferences in memory; null, with the benchmark
// skipped for the reason, when it cannot be made.
auto memory_store_host(benchmark::State& state) {
    app::HostOptions o;
    o.content_dir = kContent;
    o.prefs_path = ":memory:";
    std::string error;
    auto host = app::default_hooks().make_host(o, error);
    if (!host) state.SkipWithError(error.c_str());
    return host;
}

void BM_SceneLoad(benchmark::State& state) {
    QuietErrors quiet;  // a load's warnings are not what is timed
    auto host = memory_store_host(state);
    if (!host) return;
    const std::string biggest = largest_scene().stem();
    World& w = host->world();
    uint64_t before = bench::allocations();
    for (auto _ : state) benchmark::DoNotOptimize(w.load_scene_now(biggest));
    // Heap allocations of a load, the unload of the one before included. The file is parsed
    // once: later loads find its bytes unchanged (BM_SceneLoadFirst parses every time).
    state.counters["allocs_per_load"] = static_cast<double>(bench::allocations() - before) / state.iterations();
    state.SetLabel(biggest);
}
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond);

// The same load with nothing read before, as a process's first load of that scene: a fresh content
// source each time (made outside the timing), so no parse is kept from the last load.
void BM_SceneLoadFirst(benchmark::State& state) {
    // Declared before the host: the world points at the last of them until the host is gone.
    std::unique_ptr<ContentSource> last, current;
    QuietErrors quiet;  // a load's warnings are not what is timed
    auto host = memory_store_host(state);
    if (!host) return;
    const std::string biggest = largest_scene().stem();
    World& w = host->world();
    uint64_t allocs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        last = std::move(current);  // its scene goes with this load
        current = std::make_unique<ContentSource>(kContent);
        w.set_scene_source(current.get());
        uint64_t before = bench::allocations();
        state.ResumeTiming();
        benchmark::DoNotOptimize(w.load_scene_now(biggest));
        allocs += bench::allocations() - before;
    }
    state.counters["allocs_per_load"] = static_cast<double>(allocs) / state.iterations();
    state.SetLabel(biggest);
}
BENCHMARK(BM_SceneLoadFirst)->Unit(benchmark::kMillisecond);

// The look book, every kind of built shape in one scene, loaded over and over: its meshes come
// from the cache after the first load, as a scene's do on every later visit.
void BM_LookBookLoad(benchmark::State& state) {
    QuietErrors quiet;
    auto host = memory_store_host(state);
    if (!host) return;
    World& w = host->world();
    if (!w.load_scene_now("LookBook")) return state.SkipWithError("no LookBook scene");
    for (auto _ : state) benchmark::DoNotOptimize(w.load_scene_now("LookBook"));
}
BENCHMARK(BM_LookBookLoad)->Unit(benchmark::kMillisecond);

void BM_ParseSceneJson(benchmark::State& state) {
    const std::string biggest = largest_scene().filename();
    // The reader scene loads use.
    uint64_t before = bench::allocations();
    for (auto _ : state) {
        ContentProblems problems;
        benchmark::DoNotOptimize(content::read_doc_file(kContent + "/scenes", biggest, problems));
    }
    state.counters["allocs_per_parse"] = static_cast<double>(bench::allocations() - before) / state.iterations();
    state.SetLabel(biggest);
}
BENCHMARK(BM_ParseSceneJson)->Unit(benchmark::kMicrosecond);

}  // namespace

// MORSEL_BENCH_BEFORE=path/to/older/morsel times that build's processes too, in the same run.
int main(int argc, char** argv) {
    register_processes(morsel_binary().string(), "this");
    if (const char* before = std::getenv("MORSEL_BENCH_BEFORE")) register_processes(before, "before");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
