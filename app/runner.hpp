// The headless runner: drives a World frame by frame at the project's frame rate, running a
// parsed scenario statement by statement between frames (or just running for a bound). It never
// reads the wall clock: the player's clock advances exactly one frame time per frame, so the same
// scenario, seed and store replay the same run. Pointer statements feed world.input(), the same
// queue the window uses; everything outside the engine core goes through RunnerHost.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/host.hpp"
#include "app/scenario.hpp"

namespace morsel::app {

struct RunOptions {
    uint64_t seed = 1;
    bool offline = false;
    std::string first_scene = "";  // empty: build index 0
    bool verbose = false;          // each statement to the diagnostic stream as it runs
    // Bounds of a run without a scenario (player's clock seconds; scene name, empty: none).
    double seconds = 60;
    std::string until_scene = "";
    // Bounds of a whole scenario run, far above any shipped scenario (the longest plays about six
    // minutes in a few hundred statements): a run that passes one fails at the line it reached.
    double time_limit = 3600;           // seconds of the player's clock
    int64_t statement_limit = 1000000;  // statements run, each pass of a repeat counted again
    // Where a scenario's screenshots go: paths are relative to it and may not leave it.
    std::string screenshot_dir = ".";
};

struct RunResult {
    int status = 0;       // 0 passed, 1 failed
    std::string message;  // why it failed, one line naming the file and line
};

// Checks what a scenario names against the type registry (types, fields, comparable field
// types), so a misspelt type fails before the first frame. Empty when all is well.
std::string check_scenario(const Scenario& sc);

class Runner {
public:
    Runner(RunnerHost& host, RunOptions options, std::ostream& diag);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Seeds the generator, applies --offline and the scenario's leading set-up statements
    // (reachability, seed, ads, consent: what holds "from launch"), then loads the first scene.
    RunResult start(const Scenario* sc = nullptr);
    // Runs the statements in order, repeat blocks as often as they say; stops at the first failure.
    // Trace events an `expect event` names are watched from start(sc), or from here when start
    // was not given the scenario.
    RunResult run(const Scenario& sc);
    // Without a scenario: runs for `seconds`, or until `until_scene` is loaded within them.
    RunResult run_unscripted();

    // One frame: services first, then the World steps one frame time.
    void frame();
    uint64_t frames() const { return frames_; }
    // The player's clock in seconds, counted in whole frames so it never drifts.
    double clock() const;
    // `scene "MainMenu" (index 1)`
    std::string where() const;

    // For drivers that play through real input (the browser's tests): where a finger must go for
    // a pointer statement (tap, press, hold: the target; drag: the target, or target2 when
    // `second`; click and the op forms: the element), without acting. nullopt and `why` if none.
    std::optional<ScreenPoint> locate(const Statement& s, std::string& why, bool second = false);
    // Whether an expect statement holds now; empty when it does, else what was found.
    std::string check(const Statement& s);
    static bool is_expect(Cmd c);

private:
    enum class Scope { Active, All };
    struct Outcome {
        enum Kind { Ok, Skipped, Failed } kind = Ok;
        std::string why;
    };

    size_t prelude_ = 0;  // leading set-up statements already applied by start()
    struct LimitReached {};
    int64_t frame_limit_ = INT64_MAX;  // frame() throws LimitReached at it; set while run() runs
    RunResult past_limit(const Scenario& sc, const Statement& s, bool time) const;
    // The file a `screenshot` statement may write, or why it may not (empty `path`).
    std::string screenshot_path(const std::string& name, std::string& path) const;
    Outcome execute(const Statement& s);
    Outcome expect(const Statement& s);
    Outcome missing(const Statement& s, const Target& t, Scope scope) const;
    Object* resolve(const Target& t, Scope scope);
    std::optional<ScreenPoint> point_of(const Target& t, const Statement& s, Outcome& out);
    enum class Bound { Click, PointerDown, Either };
    Object* find_bound(const std::string& op, const Literal& arg, Bound which);
    std::string unbound(const Statement& s, Bound which) const;
    Outcome field_target(const Target& t, Scope scope, Object*& found) const;
    Outcome expect_event(const Statement& s);
    void watch_events(const Scenario& sc);
    void pointer_press(ScreenPoint p);
    void pointer_release();
    void run_frames(int64_t n);
    int64_t frames_for(double seconds) const;
    bool scene_is(const std::string& name, int index) const;

    RunnerHost& host_;
    World& world_;
    RunOptions options_;
    std::ostream& diag_;
    float frame_time_;
    double frame_rate_;
    uint64_t frames_ = 0;
    ScreenPoint pointer_{};
    // Lines of the trace events an `expect event` asks about, kept from when they were watched.
    std::map<std::string, std::vector<std::string>, std::less<>> events_;
    bool observing_ = false;
};

}  // namespace morsel::app
