// `morsel monkey`: random taps, drags, holds, clicks and waits on what the loaded scenes hold,
// from a seed, with the game's invariants checked after every step. It drives the runner with one
// generated scenario statement at a time, so a failure is written out as a scenario that replays
// it. Runs before and between frames, like the scenario runner; it never runs inside the game.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>

#include "app/host.hpp"

namespace morsel::app {

struct MonkeyOptions {
    uint64_t seed = 1;
    int64_t events = 1000;
    std::string scene;        // empty: the events are shared among every scene of the build list
    std::string content_dir;  // the content folder
    std::string out;          // where a failing run's scenario goes; empty: monkey-SEED.scn
};

struct MonkeyResult {
    int status = 0;           // 0 every invariant held, 1 one broke
    uint64_t trace_hash = 0;  // of every trace line, in order: the same seed gives the same hash
    int64_t events = 0, frames = 0, skipped = 0;
    int64_t most_objects = 0;  // the most objects alive at any look: growth would be a leak
};

// Prints a summary line to `out` and any failure (seed, step, invariant, scenario file) to `err`.
MonkeyResult run_monkey(const MonkeyOptions& o, const AppHooks& hooks, std::ostream& out, std::ostream& err);

}  // namespace morsel::app
