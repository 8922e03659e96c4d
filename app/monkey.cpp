// The seeded monkey (see monkey.hpp). Each step picks an event from the seed alone and from what
// the scene holds at that moment, runs it as one scenario statement, then checks the invariants:
// no money key below zero, no scene load that fails or names no scene, no pile-up of objects.
// Between steps only.
#include "app/monkey.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <vector>

#include "app/runner.hpp"
#include "app/scenario.hpp"
#include "engine/object.hpp"
#include "game/keys.hpp"

namespace morsel::app {

namespace {

// splitmix64: the same numbers on every machine and standard library, unlike <random>'s
// distributions.
struct Dice {
    uint64_t s;
    // The state moves by a fixed odd step that wraps modulo 2^64, and only the copy in z is mixed,
    // so the sequence depends on the starting seed and the number of draws alone.
    uint64_t next() {
        uint64_t z = (s += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. With n of 0 it returns 0 without drawing, so the sequence does not
    // advance.
    uint64_t below(uint64_t n) { return n ? next() % n : 0; }
};

// Hashes what the trace writes (FNV-1a), so a long run needs no memory for it.
class HashBuf : public std::streambuf {
public:
    // The running hash. run_monkey keeps one HashBuf for all its scenes, so this covers their
    // traces end to end.
    uint64_t hash = 0xcbf29ce484222325ull;

protected:
    // No put area is ever set up, so each single character written to the stream arrives here at
    // once.
    int overflow(int c) override {
        if (c != traits_type::eof()) add(static_cast<char>(c));
        return c;
    }
    // Feeds the same bytes through add as overflow would, so the hash does not depend on how a
    // writer splits its output. Returning n reports everything as taken; a smaller count would put
    // the stream in a failed state.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i) add(s[i]);
        return n;
    }

private:
    void add(char c) {
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise
        // sign-extend and flip the upper bits too, giving another hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
};

// Wraps a name for a scenario statement, escaping quotes and backslashes: a"b becomes "a\"b".
std::string quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A name a scenario can hold: plain printable text (content may hold anything).
bool writable_name(const std::string& s) {
    // An empty name is refused, as are control characters: a line break would split a one-line
    // statement. Bytes from 0x80 up pass because of the unsigned cast, so UTF-8 names are kept.
    if (s.empty()) return false;
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

// Objects a scene may hold beyond twice what it held when play reached it (bubbles, sparks,
// pieces in flight), before the monkey calls it a pile-up.
constexpr int64_t kObjectSlack = 1000;

// One scene's share of the run; zero shares are dropped before they get here, so events is at
// least 1.
struct Segment {
    std::string scene;
    int64_t events;
};

}  // namespace

MonkeyResult run_monkey(const MonkeyOptions& o, const AppHooks& hooks, std::ostream& out, std::ostream& err) {
    MonkeyResult result;
    HashBuf hash_buf;
    std::ostream trace(&hash_buf);
    Dice dice{o.seed};

    // Which scenes, and how many events each.
    std::vector<Segment> segments;
    std::vector<std::string> scenes;
    {
        HostOptions probe;
        probe.content_dir = o.content_dir;
        probe.prefs_path = ":memory:";
        std::string error;
        auto host = hooks.make_host(probe, error);
        if (!host) {
            err << "morsel monkey: " << error << "\n";
            result.status = 1;
            return result;
        }
        scenes = o.scene.empty() ? host->world().settings().build_list : std::vector<std::string>{o.scene};
    }
    if (scenes.empty()) {
        err << "morsel monkey: the project's build list is empty\n";
        result.status = 1;
        return result;
    }
    for (size_t i = 0; i < scenes.size(); ++i) {
        int64_t share = o.events / static_cast<int64_t>(scenes.size()) +
                        (static_cast<int64_t>(i) < o.events % static_cast<int64_t>(scenes.size()) ? 1 : 0);
        if (share > 0) segments.push_back({scenes[i], share});
    }

    for (const Segment& seg : segments) {
        HostOptions ho;
        ho.content_dir = o.content_dir;
        ho.prefs_path = ":memory:";
        ho.trace_path = "-";
        ho.stdout_stream = &trace;
        std::string error;
        auto host = hooks.make_host(ho, error);
        if (!host) {
            err << "morsel monkey: " << error << "\n";
            result.status = 1;
            return result;
        }
        std::ostringstream diag;
        uint64_t run_seed = dice.next() >> 1;
        Runner runner(*host, RunOptions{.seed = run_seed, .first_scene = seg.scene}, diag);
        std::vector<std::string> lines = {
            "# Written by 'morsel monkey --seed " + std::to_string(o.seed) + "': replays the steps up to the failure.",
            "# scene: " + seg.scene, "seed " + std::to_string(run_seed)};

        std::string broken;
        RunResult started = runner.start();
        if (started.status != 0) broken = started.message;
        const ProjectSettings& ps = host->world().settings();

        std::vector<std::string> named, buttons;
        std::string looked_in;
        int64_t loaded_with = 0;  // objects alive at the first look in the current scene
        for (int64_t step = 0; step < seg.events && broken.empty(); ++step) {
            // What the scene holds: objects with a point on screen, and live buttons. Looked up
            // again every few steps and after each scene change (a stale name is skipped by
            // `maybe`, in the replay too), since a big scene has thousands of objects.
            if (step % 8 == 0 || looked_in != host->world().scene_name()) {
                named.clear();
                buttons.clear();
                bool arrived = looked_in != host->world().scene_name();
                looked_in = host->world().scene_name();
                int64_t alive = 0;
                host->world().for_each_object(
                    [&](Object& obj) {
                        ++alive;
                        if (!obj.active_in_hierarchy() || !writable_name(obj.name())) return;
                        if (host->button_clicks(obj)) buttons.push_back(obj.name());
                        if (host->screen_point(obj)) named.push_back(obj.name());
                    },
                    /*include_inactive=*/true);
                if (arrived) loaded_with = alive;
                result.most_objects = std::max(result.most_objects, alive);
                // Play makes and destroys objects, but a scene that keeps what it makes grows without end.
                if (alive > 2 * loaded_with + kObjectSlack) {
                    broken = "objects pile up: " + std::to_string(alive) + " alive in scene " + quote(looked_in) +
                             ", which held " + std::to_string(loaded_with) + " when play reached it";
                    break;
                }
            }
            auto pick = [&](const std::vector<std::string>& from) { return from[dice.below(from.size())]; };
            auto seconds = [&](uint64_t tenths_max) {
                uint64_t t = 1 + dice.below(tenths_max);
                return std::to_string(t / 10) + "." + std::to_string(t % 10) + "s";
            };
            std::string line;
            uint64_t roll = dice.below(100);
            if (roll < 20 && !buttons.empty()) {
                line = "maybe click " + quote(pick(buttons));
            } else if (roll < 40 && !named.empty()) {
                line = "maybe tap " + quote(pick(named));
            } else if (roll < 50 && named.size() >= 2) {
                line = "maybe drag " + quote(pick(named)) + " to " + quote(pick(named)) + " over " + seconds(10);
            } else if (roll < 58 && !named.empty()) {
                line = "maybe hold " + quote(pick(named)) + " " + seconds(15);
            } else if (roll < 75) {
                line = "tap at " + std::to_string(dice.below(static_cast<uint64_t>(std::max(1, ps.screen_width)))) +
                       " " + std::to_string(dice.below(static_cast<uint64_t>(std::max(1, ps.screen_height))));
            } else {
                line = "wait " + std::to_string(1 + dice.below(90)) + " frames";
            }
            Scenario one;
            try {
                one = parse_scenario(line, "monkey");
            } catch (const ScenarioError& e) {
                broken = "the monkey wrote a statement the parser refuses: " + std::string(e.what());
                break;
            }
            uint64_t frames_before = runner.frames();
            RunResult r = runner.run(one);
            result.frames += static_cast<int64_t>(runner.frames() - frames_before);
            ++result.events;
            if (r.status != 0) {
                if (std::string f = host->failure(); !f.empty()) {
                    lines.push_back(line);
                    broken = "a scene failed to load: " + f;
                    break;
                }
                // A statement whose target went away does nothing; the replay skips it too.
                lines.push_back("# skipped: " + line);
                ++result.skipped;
                continue;
            }
            lines.push_back(line);
            // The invariants.
            for (const game::IntKey& k :
                 {game::keys::totalbalance, game::keys::counter, game::keys::coin, game::keys::totalcoin}) {
                int v = host->prefs().get_int(k.name, 0);
                if (v < 0) broken = std::string("the money key \"") + k.name + "\" is " + std::to_string(v);
            }
            if (std::string f = host->failure(); !f.empty() && broken.empty()) broken = "a scene failed to load: " + f;
            if (broken.empty() && host->world().scene_name().empty()) broken = "no scene is loaded";
        }
        host->finish();
        if (!broken.empty()) {
            std::string file = o.out.empty() ? "monkey-" + std::to_string(o.seed) + ".scn" : o.out;
            std::ofstream f(file, std::ios::trunc);
            for (auto& l : lines) f << l << "\n";
            err << "morsel monkey: seed " << o.seed << ", scene \"" << seg.scene << "\", event " << result.events
                << ": " << broken << "\n"
                << "morsel monkey: replay it with: morsel run --scenario " << file << " --scene " << quote(seg.scene)
                << " --prefs :memory:\n";
            result.status = 1;
            break;
        }
    }
    trace.flush();
    result.trace_hash = hash_buf.hash;
    char hex[20];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(result.trace_hash));
    out << "morsel monkey: seed " << o.seed << ": " << result.events << " events (" << result.skipped
        << " skipped) over " << segments.size() << " scene" << (segments.size() == 1 ? "" : "s") << ", "
        << result.frames << " frames, at most " << result.most_objects << " objects alive; "
        << (result.status == 0 ? "every invariant held" : "FAILED") << "; trace " << hex << "\n";
    return result;
}

}  // namespace morsel::app
