// RunnerHost: what the headless runner and the command line need from the modules around the
// engine core (content, platform stand-ins, trace, camera, user interface). The runner talks only
// to this; app/host.cpp wires it to the real modules, tests supply a fake. Nothing here runs per
// frame by itself: the runner calls before_frame() once per frame, before the World steps, and
// after_frame() once it has stepped.
#pragma once
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/services/script.hpp"
#include "engine/services/services.hpp"
#include "engine/value.hpp"
#include "engine/world.hpp"

namespace morsel {
class StandInServices;
}

namespace morsel::app {

// Screen pixels, origin top-left, in the project's screen size (as PointerEvent uses).
struct ScreenPoint {
    float x = 0, y = 0;
};

// What a host is opened with.
struct HostOptions {
    std::string content_dir;
    std::string prefs_path;  // ":memory:" for an in-memory store
    bool reset_progress = false;
    std::string trace_path;                 // empty: no trace; "-": `stdout`
    std::ostream* stdout_stream = nullptr;  // where "-" writes
    std::string services_path;              // the stand-ins' settings file; empty: the defaults
    // At exit, values the store refused are tried again this often, with this pause between
    // (tests pass a pause that only counts).
    int exit_save_attempts = 8;
    std::function<void()> exit_save_pause;  // empty: a quarter of a second
};

class RunnerHost {
public:
    virtual ~RunnerHost() = default;

    // The world to drive: project settings, scene source and services attached, no scene loaded.
    virtual World& world() = 0;
    // Once per frame, before the World steps: delivers due service completions (Services::update).
    virtual void before_frame() = 0;
    // Once per frame, after the World has stepped; nothing by default (benchmarks measure frames here).
    virtual void after_frame() {}

    // The stand-in services' behaviour; changes apply from then on.
    virtual ServiceScript script() const = 0;
    virtual void set_script(const ServiceScript& s) = 0;

    // Where a pointer must go to hit this object: a user-interface element's centre, or the
    // object's position through the main camera. nullopt when it has no point on screen.
    virtual std::optional<ScreenPoint> screen_point(Object& o) = 0;
    // Whether the object has a switched-on collision volume (tag targets need one).
    virtual bool has_collision_volume(const Object& o);
    // The click bindings of a clickable button on this object; nullopt when it is no button.
    virtual std::optional<std::vector<Binding>> button_clicks(Object& o) = 0;
    // The pointer-down bindings of an active, interactable button on this object; nullopt otherwise.
    virtual std::optional<std::vector<Binding>> button_pointer_downs(Object& o) = 0;
    // Clicks the button as the user interface would.
    virtual void click(Object& button) = 0;
    // The text of a label on this object; nullopt when it has none.
    virtual std::optional<std::string> label_text(Object& o) = 0;

    virtual PrefStore& prefs() = 0;
    // What the store holds on disk, without values that wait in memory for the disk to take them.
    virtual std::vector<PrefEntry> stored_prefs() { return prefs().entries(); }
    // Whether a diagnostic log line containing `text` has been written since launch.
    virtual bool log_written(std::string_view text) = 0;
    // Calls `observer` with each trace event from now on (event name, JSON line); null: stop.
    virtual void observe_trace(std::function<void(std::string_view event, std::string_view line)> observer) = 0;
    // An `expect` trace event for the scenario line, stamped with the world's clock and frame.
    virtual void trace_expect(int line, bool ok) = 0;
    // Writes the current frame as the player would see it (the window's drawing size, with the
    // user interface and the stand-ins' overlays) to a PNG at `path`. Empty when written, else why not.
    virtual std::string screenshot(const std::string& path) = 0;
    // The hierarchy and components of the loaded scene, for `morsel inspect`.
    virtual std::string describe_scene() = 0;
    // Flushes the trace and anything else buffered, and tries once more, for a bounded time, to
    // save progress the store refused; called once when the run ends. Returns what was lost (the
    // keys not saved, a trace that could not be written); empty when nothing was.
    virtual std::string finish() { return {}; }
    // A problem found while frames ran (a scene that failed to load); empty while all is well.
    virtual std::string failure() const { return {}; }
    // Whether some progress lives only in memory because the store refused to save it.
    virtual bool progress_unsaved() const { return false; }
    // The stand-in services behind world().services(), for the window's overlays; null in fakes.
    virtual StandInServices* stand_ins() { return nullptr; }
};

using HostFactory = std::function<std::unique_ptr<RunnerHost>(const HostOptions&, std::string& error)>;

struct PlayOptions;

// Everything the command line reaches outside the engine core; default_hooks() wires the real
// modules (app/host.cpp), tests pass their own.
struct AppHooks {
    HostFactory make_host;
    // Opens the preference store at `path` (":memory:" for a fresh in-memory one).
    std::function<std::unique_ptr<PrefStore>(const std::string& path, std::string& error)> open_store;
    // Checks all content without running it; prints problems to `err`; returns the exit status.
    std::function<int(const std::string& content_dir, std::ostream& out, std::ostream& err)> validate;
    std::function<int(const PlayOptions&)> play;
    // What is wrong with the files a command names before anything opens (the content folder's
    // project and assets, the --services file); empty when they are fine. Unset: not checked.
    std::function<std::string(const std::string& content_dir, const std::string& services_path)> check_inputs;
};

AppHooks default_hooks();

// Tells the gesture hints today's date by the machine's clock, so they come back after a long
// break. Only a front-end a player plays in calls it: headless runs must repeat.
void note_today(World& w);

}  // namespace morsel::app
