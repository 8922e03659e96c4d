// The one place where the command line meets the real modules: content loader, platform
// stand-ins, preference store, trace, camera and user interface. Everything else in app/ talks
// to RunnerHost and AppHooks only. Runs at start-up; before_frame() once per frame.
//
// WIRING STATUS: these modules are written on other branches. Until they are merged, every hook
// below that needs one reports "not wired" instead of pretending. Each TODO(integrator) names the
// call to make; nothing outside this file needs to change when they land.
#include <ostream>

#include "app/host.hpp"
#include "app/play.hpp"

namespace morsel::app {

namespace {

const char* kNotWired =
    "not wired in this build: app/host.cpp still waits for the content loader and the platform stand-ins";

class EngineHost final : public RunnerHost {
public:
    explicit EngineHost(ProjectSettings settings) : world_(std::move(settings)) { world_.set_services(&services_); }

    World& world() override { return world_; }

    void before_frame() override {
        // Services::update, filled by StandInServices, delivers due completions on this thread.
        if (services_.update) services_.update();
    }

    ServiceScript script() const override { return script_; }
    void set_script(const ServiceScript& s) override {
        script_ = s;
        // TODO(integrator): hand the script to the stand-ins: stand_ins_.set_script(s) (or however
        // StandInServices takes its ServiceScript), so reachability, fill and consent follow it.
    }

    std::optional<ScreenPoint> screen_point(Object& o) override {
        // TODO(integrator): a user-interface element: the centre of its screen rectangle (engine/ui.hpp;
        // the same rectangle Ui::element_at tests). Otherwise the main camera (the object tagged
        // "MainCamera", its Camera component): Camera::world_to_screen_point(o.position()), turned to
        // top-left pixels (y = screen_height - y) if it returns bottom-left ones, as Input::position
        // suggests. nullopt when behind the camera or off screen.
        (void)o;
        return std::nullopt;
    }

    // has_collision_volume: the default (any enabled Collider) is right unless physics adds
    // volumes that are not Collider subclasses.

    std::optional<std::vector<Binding>> button_clicks(Object& o) override {
        // TODO(integrator): if o holds a ui Button that is interactable and enabled, return its
        // on_click bindings (Button::on_click); else nullopt.
        (void)o;
        return std::nullopt;
    }

    void click(Object& button) override {
        // TODO(integrator): click it the way the ui does on a pointer click (so a Button's own
        // checks and sounds run): for each binding in Button::on_click, invoke_binding(world_, b).
        (void)button;
    }

    std::optional<std::string> label_text(Object& o) override {
        // TODO(integrator): Text::text or RichText::text of the label on o; nullopt without one.
        (void)o;
        return std::nullopt;
    }

    PrefStore& prefs() override { return *prefs_; }

    bool log_written(std::string_view text) override {
        // TODO(integrator): return trace_.has_log(text);
        (void)text;
        return false;
    }

    void trace_expect(int line, bool ok) override {
        // TODO(integrator): trace_.record an `expect` event {line, ok}, stamped by the Trace with
        // world_.time().clock and world_.time().frame like every other event.
        (void)line, (void)ok;
    }

    std::string describe_scene() override {
        // TODO(integrator): return describe_scene(world_);  (engine/content)
        return std::string("morsel inspect: ") + kNotWired + "\n";
    }

    void finish() override {
        // TODO(integrator): flush the trace file (or standard output for "-").
    }

private:
    World world_;
    Services services_;
    ServiceScript script_;
    std::unique_ptr<PrefStore> prefs_;
    // TODO(integrator): members, in this order so the world dies before what it points at is gone
    // (declare them above world_):
    //   ContentSource content_;      the SceneSource, built from options.content_dir
    //   std::unique_ptr<PrefStore>   from open_store(options.prefs_path)
    //   Trace trace_;                JSON Lines to options.trace_path ("-": *options.stdout_stream)
    //   StandInServices stand_ins_;  fills services_ (prefs, log, ads, ..., trace, update)
};

std::unique_ptr<RunnerHost> make_engine_host(const HostOptions& options, std::string& error) {
    // TODO(integrator), in this order:
    //  1. ContentSource content(options.content_dir); read project.json into ProjectSettings
    //     (build list, frame rate, physics rate, screen size); on a problem set `error` to the
    //     loader's message and return nullptr.
    //  2. prefs = open_store(options.prefs_path, error) (the hook below); when
    //     options.reset_progress, clear every key first (the platform store's reset, since
    //     PrefStore has no delete). Never reset on any earlier error.
    //  3. Trace on options.trace_path; "-" writes to *options.stdout_stream. A file that cannot be
    //     opened is an error here, before any frame runs.
    //  4. StandInServices over prefs and trace, filling services_; set_script(ServiceScript{}).
    //  5. world_.set_scene_source(&content_); world_.on_scene_loaded -> a `scene_loaded` trace
    //     event (unless the Trace hooks the World itself).
    //  Then return the EngineHost. Until then:
    (void)options;
    error = kNotWired;
    return nullptr;
}

std::unique_ptr<PrefStore> open_store(const std::string& path, std::string& error) {
    // TODO(integrator): path == ":memory:" ? memory_store() : open_sqlite_store(path), passing its
    // error text through. It must never create a fresh file over a damaged one.
    (void)path;
    error = std::string("the preference store is ") + kNotWired;
    return nullptr;
}

int validate(const std::string& content_dir, std::ostream& out, std::ostream& err) {
    // TODO(integrator): run validate_content(content_dir); print each problem (file, object path,
    // field) to err, a one-line summary to out; return 0 when clean, 1 otherwise.
    (void)out;
    err << "morsel validate: " << content_dir << ": " << kNotWired << "\n";
    return 1;
}

}  // namespace

AppHooks default_hooks() {
    AppHooks h;
    h.make_host = make_engine_host;
    h.open_store = open_store;
    h.validate = validate;
    h.play = run_play;
    return h;
}

}  // namespace morsel::app
