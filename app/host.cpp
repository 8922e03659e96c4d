// The one place where the command line meets the real modules: content loader, platform
// stand-ins, preference store, trace, camera and user interface. Everything else in app/ talks
// to RunnerHost and AppHooks only. Runs at start-up; before_frame() once per frame.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <ostream>
#include <thread>

#include "app/frame.hpp"
#include "app/host.hpp"
#include "app/sdl/play.hpp"
#include "app/window_overlays.hpp"
#include "engine/camera.hpp"
#include "engine/components.hpp"
#include "engine/content/content_source.hpp"
#include "engine/content/inspect.hpp"
#include "engine/content/validate.hpp"
#include "engine/physics.hpp"
#include "engine/render/scene_renderer.hpp"
#include "engine/services/pref_text.hpp"
#include "engine/services/standins.hpp"
#include "engine/services/store.hpp"
#include "engine/trace.hpp"
#include "engine/ui.hpp"
#include "game/feedback/gesture_hint.hpp"
#include "game/register.hpp"

namespace morsel::app {

namespace {

// Joins the errors in order, as in "first; second"; an empty list gives an empty string.
std::string content_problems(const std::vector<ContentError>& list) {
    std::string s;
    for (auto& e : list) s += (s.empty() ? "" : "; ") + e.to_string();
    return s;
}

// Owns one running game with its store, trace, services and world, and wires them together by
// pointers and callbacks that capture this. Members are built in the order declared and destroyed
// in reverse, so that order is part of the design: what another member points at or reads while
// being built stands above it.
class EngineHost final : public RunnerHost {
public:
    // safe_prefs_ is declared before stand_ins_, so the raw pointer is taken before prefs is moved
    // away. In the same way trace_ reads the member trace_file_, already filled, and not the
    // emptied parameter.
    EngineHost(const HostOptions& o, std::unique_ptr<SafePrefStore> prefs, std::unique_ptr<std::ofstream> trace_file,
               const std::filesystem::path& photo_folder, const ServiceScript& script)
        : safe_prefs_(prefs.get()),
          exit_save_attempts_(o.exit_save_attempts),
          exit_save_pause_(o.exit_save_pause),
          trace_path_(o.trace_path),
          trace_stdout_(o.stdout_stream),
          content_(o.content_dir),
          script_(script),
          trace_file_(std::move(trace_file)),
          trace_(trace_file_ ? trace_file_.get() : (o.trace_path == "-" ? o.stdout_stream : nullptr)),
          stand_ins_({.script = &script_, .trace = &trace_, .prefs = std::move(prefs)}),
          world_(content_.settings()),
          overlays_(world_.settings().screen_width, world_.settings().screen_height) {
        trace_.set_time(&world_.time());
        trace_.keep_lines(false);  // the file, standard output or an observer sees each line; none is kept
        stand_ins_.set_time(&world_.time());
        world_.set_services(&stand_ins_.services());
        world_.set_scene_source(&content_);
        world_.on_scene_loaded = [this](const std::string& name, int index) { trace_.scene_loaded(name, index); };
        // Later errors do not replace the first; failure() reports that one from then on.
        content_.on_error = [this](const ContentError& e) {
            if (failure_.empty()) failure_ = e.to_string();
        };
        // A full or failing disk never stops the game: the value stays in memory, the trace names
        // the key, and the log warns once until the store takes values again.
        safe_prefs_->on_failure([this](std::string_view key, const std::string& reason) {
            trace_.pref_unsaved(key, reason);
            if (warned_) return;
            warned_ = true;
            stand_ins_.services().log->warning("progress cannot be saved: " + reason + "; \"" + std::string(key) +
                                               "\" is kept in memory and saved at the next change");
        });
        safe_prefs_->on_healed([this] {
            warned_ = false;
            stand_ins_.services().log->info("progress is saved again");
        });
        world_.on_audio_play = [this](AudioSource& a, const AudioClip& c) { trace_.audio(a.object().name(), c.name); };
        // Photos are the camera's own render, with or without a window.
        stand_ins_.capture().set_renderer(
            [this](Object* cam, int w, int h) { return composer_.photo(world_, cam, w, h); });
        if (!photo_folder.empty()) stand_ins_.capture().set_photo_folder(photo_folder);
        // Screenshots show the ads and forms over the game; a window replaces these hooks with its own.
        stand_ins_.set_hooks({
            .overlay_shown = [this](OverlayKind k, double s) { overlays_.shown(k, s, world_.time().clock); },
            .haptic = [this](std::string_view) { overlays_.haptic(world_.time().clock); },
        });
    }

    World& world() override { return world_; }
    void before_frame() override {
        stand_ins_.update();
        overlays_.update(world_.time().clock, stand_ins_.mobile_ads().app_open_showing());
    }
    ServiceScript script() const override { return script_; }
    void set_script(const ServiceScript& s) override { script_ = s; }

    // The user interface is asked first; an object it does not place is projected through the main
    // camera. No main camera, or a point behind it, gives nullopt.
    std::optional<ScreenPoint> screen_point(Object& o) override {
        if (auto p = world_.ui().screen_point(o)) return ScreenPoint{p->first, p->second};
        Camera* cam = Camera::main(world_);
        if (!cam) return std::nullopt;
        Vec3 s = cam->world_to_screen_point(o.position());
        if (s.z <= 0) return std::nullopt;  // behind the camera
        return ScreenPoint{s.x, s.y};
    }

    // nullopt means the object cannot be pressed now: no button, not interactable, or inactive. An
    // empty list means it can be pressed but nothing is bound to it.
    std::optional<std::vector<Binding>> button_clicks(Object& o) override {
        auto* b = o.get_component<Button>();
        if (!b || !b->interactable || !b->active_and_enabled()) return std::nullopt;
        return b->on_click;
    }

    std::optional<std::vector<Binding>> button_pointer_downs(Object& o) override {
        auto* b = o.get_component<Button>();
        if (!b || !b->interactable || !b->active_and_enabled()) return std::nullopt;
        return b->on_pointer_down;
    }

    // Runs the bindings without asking whether the button can be pressed; button_clicks answers
    // that, so ask it first. An object without a button is ignored.
    void click(Object& button) override {
        auto* b = button.get_component<Button>();
        if (!b) return;
        std::vector<Binding> bindings = b->on_click;  // a binding may destroy the button
        for (auto& bind : bindings) invoke_binding(world_, bind);
    }

    // nullopt means there is no label; a label without text gives an empty string.
    std::optional<std::string> label_text(Object& o) override {
        auto* l = o.get_component<Label>();
        if (!l) return std::nullopt;
        return l->text;
    }

    PrefStore& prefs() override { return *stand_ins_.services().prefs; }
    bool log_written(std::string_view text) override { return trace_.has_log(text); }
    void observe_trace(std::function<void(std::string_view, std::string_view)> observer) override {
        trace_.set_observer(std::move(observer));
    }
    void trace_expect(int line, bool ok) override { trace_.expect(line, ok); }
    std::string screenshot(const std::string& path) override {
        // As the window draws it.
        auto [w, h] = frame_size(world_.settings());
        render::Framebuffer fb(w, h);
        // may_keep stays false: this framebuffer is new, so the frame must be drawn even if its
        // key equals the last one.
        composer_.compose(world_, fb,
                          {.overlays = &overlays_, .stand_ins = &stand_ins_, .progress_unsaved = progress_unsaved()});
        // An empty return means the picture was written; a failure that gives no reason still
        // returns a message naming the path.
        std::string why;
        if (render::write_png(path, fb.image(), &why)) return "";
        return why.empty() ? "cannot write " + path : why;
    }
    std::string describe_scene() override { return morsel::describe_scene(world_); }
    // Returns an empty string when all is kept, else what was lost. Progress is saved before the
    // flush, so lines traced during the retries still reach the output.
    std::string finish() override {
        std::string lost = save_progress();
        // The same choice as for trace_ in the constructor: the file, standard output for "-", or
        // no sink at all.
        std::ostream* out = trace_file_ ? trace_file_.get() : trace_path_ == "-" ? trace_stdout_ : nullptr;
        if (!out) return lost;
        out->flush();
        // A stream's error state stays set, so a write that failed earlier in the run is noticed
        // here too, not just a failing flush.
        if (*out) return lost;
        std::string why = errno ? std::string(" (") + std::strerror(errno) + ")" : "";
        std::string trace = trace_file_ ? "cannot write the trace file " + trace_path_ + why
                                        : "cannot write the trace to standard output" + why;
        // Both failures are told in one line, progress first, joined with "; ".
        return lost.empty() ? trace : lost + "; " + trace;
    }
    std::vector<PrefEntry> stored_prefs() override { return safe_prefs_->stored_entries(); }
    std::string failure() const override { return failure_; }
    StandInServices* stand_ins() override { return &stand_ins_; }
    bool progress_unsaved() const override { return safe_prefs_->unsaved(); }

    const ContentSource& content() const { return content_; }
    void hold(std::unique_ptr<StoreLock> lock) { lock_ = std::move(lock); }

private:
    // The values the store refused, tried again for a bounded time; names the keys still lost.
    std::string save_progress() {
        if (!safe_prefs_->unsaved()) return {};
        // The options may supply their own pause, for example one that does not wait; otherwise
        // the retries are spaced by 250 ms.
        auto pause =
            exit_save_pause_ ? exit_save_pause_ : [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); };
        std::vector<std::string> keys = safe_prefs_->save_waiting(exit_save_attempts_, pause);
        if (keys.empty()) return {};
        std::string names;
        for (auto& k : keys) names += (names.empty() ? "" : ", ") + escaped(k);
        // With keys a and b and the reason "disk full" this reads: progress lost: a, b were not
        // saved (disk full). One key takes "was".
        return "progress lost: " + names + (keys.size() == 1 ? " was" : " were") + " not saved (" +
               safe_prefs_->last_reason() + ")";
    }

    std::unique_ptr<StoreLock> lock_;  // first member: released only after the store has closed
    SafePrefStore* safe_prefs_;        // owned by the stand-ins, which outlive every call here
    int exit_save_attempts_;
    std::function<void()> exit_save_pause_;
    std::string trace_path_;
    std::ostream* trace_stdout_;
    bool warned_ = false;
    // Declared before world_, which is built from its settings and keeps a pointer to it as the
    // scene source.
    ContentSource content_;
    ServiceScript script_;
    std::unique_ptr<std::ofstream> trace_file_;
    Trace trace_;
    StandInServices stand_ins_;
    World world_;
    FrameComposer composer_;
    WindowOverlays overlays_;  // only drawn into screenshots
    std::string failure_;
};

// Turns a thrown error into null plus a message, so callers need no try of their own. ":memory:"
// gives a store without a file; an empty path means the default one.
std::unique_ptr<PrefStore> open_store(const std::string& path, std::string& error) {
    try {
        if (path == ":memory:") return memory_store();
        return open_sqlite_store(path.empty() ? default_store_path() : std::filesystem::path(path));
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

// Goes from checks that change nothing to steps that do: script and content are read first, then
// the store is locked, perhaps reset, and opened, and last the trace file is created. A failing
// step returns null with its message in error.
std::unique_ptr<RunnerHost> make_engine_host(const HostOptions& options, std::string& error) {
    game::register_all();
    ServiceScript script;
    if (!options.services_path.empty()) {
        try {
            script = load_service_script(options.services_path);
        } catch (const std::exception& e) {
            error = e.what();
            return nullptr;
        }
    }
    {
        // Only a trial load, dropped at the end of the block; the host loads the content again for
        // itself. It lets broken content be refused before the store is locked or reset.
        ContentSource probe(options.content_dir);
        if (!probe.ok()) {
            error = content_problems(probe.setup_errors());
            return nullptr;
        }
    }
    std::string path = options.prefs_path;
    // One game per store, decided before anything of it is touched.
    std::unique_ptr<StoreLock> lock;
    // A store in memory cannot be shared, so it takes no lock and the host later holds a null one.
    if (path != ":memory:") {
        try {
            lock = lock_store(path.empty() ? default_store_path() : std::filesystem::path(path));
        } catch (const std::exception& e) {
            error = e.what();
            return nullptr;
        }
    }
    // Must come after the lock, or another running game could lose its store, and before the
    // opening below, so the game starts on the fresh one.
    if (options.reset_progress && path != ":memory:") {
        try {
            std::filesystem::path p = path.empty() ? default_store_path() : std::filesystem::path(path);
            auto kept = reset_store(p);
            // An empty path means there was nothing to keep, so nothing is said.
            if (!kept.empty()) std::cerr << "morsel: earlier progress kept as " << kept.string() << "\n";
        } catch (const std::exception& e) {
            error = e.what();
            return nullptr;
        }
    }
    auto prefs = open_store(path, error);
    if (!prefs) return nullptr;
    // Photos go beside the store ($XDG_DATA_HOME/morsel/photos by default); a store in memory
    // keeps them in memory too.
    std::filesystem::path photos;
    // A store at /data/game/prefs.sqlite puts photos in /data/game/photos. For a store in memory
    // the path stays empty and the host sets no folder.
    if (path != ":memory:")
        photos = (path.empty() ? default_store_path() : std::filesystem::path(path)).parent_path() / "photos";
    std::unique_ptr<std::ofstream> trace_file;
    // "-" is standard output and opens no file; EngineHost handles it. Any other name is opened
    // now, replacing an older trace, so a bad path stops the start and not the end of a run.
    if (!options.trace_path.empty() && options.trace_path != "-") {
        trace_file = std::make_unique<std::ofstream>(options.trace_path, std::ios::binary | std::ios::trunc);
        if (!*trace_file) {
            error = "cannot write the trace file " + options.trace_path;
            return nullptr;
        }
    }
    auto host = std::make_unique<EngineHost>(options, std::make_unique<SafePrefStore>(std::move(prefs)),
                                             std::move(trace_file), photos, script);
    // Until here the lock is a local declared before prefs, so an early return closes the store
    // first and then frees the lock. From here the host keeps that same order.
    host->hold(std::move(lock));
    return host;
}

// Warnings are printed but do not change the result: content with warnings alone still returns 0.
int validate(const std::string& content_dir, std::ostream& out, std::ostream& err) {
    game::register_all();
    ContentReport r = validate_content(content_dir);
    for (auto& e : r.errors) err << e.to_string() << "\n";
    for (auto& w : r.warnings) err << "warning: " << w.to_string() << "\n";
    if (!r.ok()) {
        out << "morsel validate: " << content_dir << ": " << r.errors.size() << " problem"
            << (r.errors.size() == 1 ? "" : "s") << "\n";
        return 2;  // content that does not validate is bad input, as for every command
    }
    out << "morsel validate: " << content_dir << ": no problems" << (r.warnings.empty() ? "" : " (warnings above)")
        << "\n";
    return 0;
}

}  // namespace

// Counts whole days since 1970 in UTC, dropping the rest: 2 days and 23 hours give 2. The day
// therefore changes at midnight UTC, not at the player's own midnight.
void note_today(World& w) {
    using days = std::chrono::duration<int, std::ratio<86400>>;
    game::GestureHint::note_day(
        w, std::chrono::duration_cast<days>(std::chrono::system_clock::now().time_since_epoch()).count());
}

AppHooks default_hooks() {
    AppHooks h;
    h.make_host = make_engine_host;
    h.open_store = open_store;
    h.validate = validate;
    // Makes the same script and content checks as make_engine_host without touching a store, and
    // returns the problem or an empty string. The loaded script is thrown away; only whether it
    // loads matters.
    h.check_inputs = [](const std::string& content_dir, const std::string& services_path) -> std::string {
        if (!services_path.empty()) {
            try {
                load_service_script(services_path);
            } catch (const std::exception& e) { return e.what(); }
        }
        ContentSource probe(content_dir);
        return probe.ok() ? std::string() : content_problems(probe.setup_errors());
    };
    // The window lives in morsel-play (app/sdl/play_main.cpp), which sets its own; this program has none.
    h.play = [](const PlayOptions&) {
        std::cerr << "morsel play: this program has no window; use morsel-play\n";
        return 1;
    };
    return h;
}

}  // namespace morsel::app
