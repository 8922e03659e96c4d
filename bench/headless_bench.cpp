// Headless speed as the player's machine sees it: whole `morsel` processes (launch, a meal day, a
// sandwich day) against real time, the meal in-process with a file store, and one scene load.
// Not a test: numbers only. Run the release build through scripts/bench.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/host.hpp"
#include "bench/alloc_counter.hpp"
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

// ---- one scene load: the largest shipped scene file, parse and build ----

void BM_SceneLoad(benchmark::State& state) {
    app::HostOptions o;
    o.content_dir = kContent;
    o.prefs_path = ":memory:";
    std::string error;
    std::ostringstream quiet;
    auto* old = std::cerr.rdbuf(quiet.rdbuf());
    auto host = app::default_hooks().make_host(o, error);
    if (!host) {
        std::cerr.rdbuf(old);
        state.SkipWithError(error.c_str());
        return;
    }
    std::string biggest;
    uintmax_t size = 0;
    for (const auto& f : fs::directory_iterator(kContent + "/scenes"))
        if (f.path().extension() == ".json" && f.file_size() > size) size = f.file_size(), biggest = f.path().stem();
    World& w = host->world();
    for (auto _ : state) benchmark::DoNotOptimize(w.load_scene_now(biggest));
    std::cerr.rdbuf(old);
    state.SetLabel(biggest);
}
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond);

void BM_ParseSceneJson(benchmark::State& state) {
    std::string biggest;
    uintmax_t size = 0;
    for (const auto& f : fs::directory_iterator(kContent + "/scenes"))
        if (f.path().extension() == ".json" && f.file_size() > size)
            size = f.file_size(), biggest = f.path().filename();
    for (auto _ : state) {
        ContentProblems problems;
        benchmark::DoNotOptimize(content::read_json_file(kContent + "/scenes", biggest, problems));
    }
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
