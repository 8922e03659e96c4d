// `morsel play`: the game in a window, in real time from the boot scene. Each window frame: the
// window's pointer events (through the overlays) into the input queue, the services' due steps,
// one World step of the real frame time (at most 0.1 s), then the scene, the overlays and the
// window. The same host and runner set-up as `morsel run`; only the clock and the pixels differ.
#include "app/sdl/play.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

#include "app/cli.hpp"
#include "app/frame.hpp"
#include "app/game_sound.hpp"
#include "app/host.hpp"
#include "app/pause_overlay.hpp"
#include "app/runner.hpp"
#include "app/sdl/window.hpp"
#include "app/sdl/window_audio.hpp"
#include "app/window_overlays.hpp"
#include "engine/components.hpp"
#include "engine/render/scene_renderer.hpp"
#include "engine/services/standins.hpp"

namespace morsel::app {

#ifdef MORSEL_HAVE_SDL2
namespace {

constexpr double kMaxFrameSeconds = 0.1;  // a stalled frame (a drag of the window) cannot leap ahead
constexpr double kFrameBudget = 1.0 / 60;
constexpr double kDrawBudget = 0.5 / 60;  // the drawing's share: the rest is the step and the present

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Hooks that the window sets for the length of a game and takes back on every way out.
struct Hooked {
    StandInServices* stand_ins = nullptr;
    World* world = nullptr;
    ~Hooked() {
        if (stand_ins) stand_ins->set_hooks({});
    }
};

}  // namespace
#endif

int run_play(const PlayOptions& options) {
#ifndef MORSEL_HAVE_SDL2
    (void)options;
    std::cerr << "morsel play: this build has no window (SDL2 was not found when it was configured); "
                 "use 'morsel run'\n";
    return 1;
#else
    HostOptions ho;
    ho.content_dir = options.content_dir;
    ho.prefs_path = options.prefs_path;
    ho.services_path = options.services_path;
    std::string error;
    std::unique_ptr<RunnerHost> host = default_hooks().make_host(ho, error);
    if (!host) {
        std::cerr << "morsel play: " << error << "\n";
        return 1;
    }
    World& world = host->world();
    StandInServices* stand_ins = host->stand_ins();
    // A player is there to answer the consent form: it stays until Accept unless the settings
    // file times it.
    if (ServiceScript script = host->script(); !script.consent_form_close_after) {
        script.consent_form_close_after = -1;
        host->set_script(script);
    }
    const ProjectSettings& ps = world.settings();
    auto [frame_w, frame_h] = frame_size(ps);

    std::unique_ptr<Window> window = Window::open("Morsel", ps.screen_width, ps.screen_height, frame_w, frame_h, error);
    if (!window) {
        std::cerr << "morsel play: " << error << "\n";
        return 1;
    }
    // Sharper on a dense display, within what a frame can afford: drawn at the project's size
    // where the density is 1 or unknown, and again once frames at the denser size run over budget.
    const std::pair<int, int> project_size{frame_w, frame_h};
    if (options.draw_size) {
        if (options.draw_size->first > 0) std::tie(frame_w, frame_h) = *options.draw_size;
    } else {
        auto [px, py] = window->pixel_size();
        std::tie(frame_w, frame_h) = density_draw_size(frame_w, frame_h, window->pixel_density(), px, py);
    }
    if (std::pair(frame_w, frame_h) != project_size) {
        if (!window->set_frame_size(frame_w, frame_h, error)) {
            std::cerr << "morsel play: " << error << "\n";
            return 1;
        }
        std::cerr << "morsel play: drawing at " << frame_w << " x " << frame_h << "\n";
    }
    // Made even when muted, so the settings panel's mute and --mute behave alike; --mute also
    // never opens the device.
    GameSound sound(world, options.content_dir.empty() ? default_content_dir() : options.content_dir, options.mute);
    if (!sound.problem().empty()) std::cerr << "morsel play: no sound: " << sound.problem() << "\n";
    std::unique_ptr<WindowAudio> audio = options.mute ? nullptr : WindowAudio::open(sound);

    uint64_t seed = options.seed ? *options.seed
                                 : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    if (!options.seed) std::cerr << "morsel play: seed " << seed << "\n";

    WindowOverlays overlays(ps.screen_width, ps.screen_height);
    Hooked hooked;
    hooked.world = &world;
    if (stand_ins) {
        hooked.stand_ins = stand_ins;
        stand_ins->set_hooks({
            .overlay_shown = [&](OverlayKind k, double s) { overlays.shown(k, s, world.time().clock); },
            .haptic = [&](std::string_view) { overlays.haptic(world.time().clock); },
        });
        overlays.set_closer([stand_ins](OverlayKind k) { return stand_ins->close_overlay(k); });
    }

    Runner runner(*host, RunOptions{.seed = seed, .offline = options.offline, .first_scene = options.first_scene},
                  std::cerr);
    RunResult started = runner.start();
    if (started.status != 0) {
        std::cerr << started.message << "\n";
        return 1;
    }
    note_today(world);

    FrameComposer composer;
    PauseOverlay pause(ps.screen_width, ps.screen_height);
    render::Framebuffer fb(frame_w, frame_h);
    std::vector<PointerEvent> events;
    int status = 0;
    bool pause_drawn = false;         // the pause menu is over the last frame
    int judged = 0, over_budget = 0;  // drawn frames in this count of 60, and those over budget
    bool warm = false;                // the first count (meshes, caches) is not judged
    auto last = std::chrono::steady_clock::now();
    double dt = kFrameBudget;
    for (;;) {
        auto frame_start = std::chrono::steady_clock::now();
        events.clear();
        if (!window->poll(events)) break;
        const bool back = window->take_back();
        if (back) {
            bool was_open = pause.open();
            pause.back();
            // A finger the game had must not stay down while its time stands still.
            if (!was_open && pause.open() && world.input().held())
                world.input().release(world.input().x(), world.input().y());
        }
        if (pause.open()) {
            // Paused: the World and the services' clock stand still; the menu takes every event.
            bool quit = false;
            for (const PointerEvent& e : events) quit = pause.pointer(e, world) == PauseOverlay::Action::Quit || quit;
            if (quit) break;
        } else {
            // The services deliver first, so an overlay leaves in the frame the game hears it closed.
            host->before_frame();
            overlays.update(world.time().clock, stand_ins && stand_ins->mobile_ads().app_open_showing());
            for (const PointerEvent& e : events)
                if (!overlays.pointer(e)) world.input().push(e);
            world.step(static_cast<float>(dt));
        }
        if (std::string f = host->failure(); !f.empty()) {
            std::cerr << "morsel play: " << f << "\n";
            status = 1;
            break;
        }
        sound.after_frame();
        sound.set_hidden(window->minimised() || pause.open());

        // A frame in which nothing shown changed is neither drawn nor shown again. The pause menu
        // changes only by its own input (the World stands still under it): drawn over a frame that
        // was drawn, else kept with it.
        const bool pause_touched = pause.open() != pause_drawn || (pause.open() && (back || !events.empty()));
        auto draw_start = std::chrono::steady_clock::now();
        FrameCover cover{.overlays = &overlays,
                         .stand_ins = stand_ins,
                         .progress_unsaved = host->progress_unsaved(),
                         .may_keep = !pause_touched};
        bool drew = composer.compose(world, fb, cover);
        // A denser drawing than the project's that keeps missing its budget (three frames in four)
        // goes back to the project's size for good. One asked for by --draw-size is kept.
        if (drew && !options.draw_size && std::pair(fb.width(), fb.height()) != project_size) {
            over_budget += seconds_since(draw_start) > kDrawBudget;
            if (++judged == 60) {
                bool slow = warm && over_budget >= 45;
                warm = true;
                judged = over_budget = 0;
                if (slow && window->set_frame_size(project_size.first, project_size.second, error)) {
                    fb.resize(project_size.first, project_size.second);
                    cover.may_keep = false;
                    composer.compose(world, fb, cover);
                    std::cerr << "morsel play: drawing at " << fb.width() << " x " << fb.height()
                              << ": the denser frames took too long\n";
                }
            }
        }
        if (drew) pause.draw(fb, world);
        pause_drawn = pause.open();
        window->present(fb.image(), !drew);

        if (options.seconds && world.time().clock >= *options.seconds) break;
        // Vsync usually paces the loop; where there is none, sleep out the rest of the frame.
        double spent = seconds_since(frame_start);
        if (spent < kFrameBudget) std::this_thread::sleep_for(std::chrono::duration<double>(kFrameBudget - spent));
        auto now = std::chrono::steady_clock::now();
        dt = std::min(std::chrono::duration<double>(now - last).count(), kMaxFrameSeconds);
        last = now;
    }
    if (host->progress_unsaved()) {
        // The bounded retry below can take a moment; the player sees why.
        draw_unsaved_notice(fb, "Saving your progress...");
        window->present(fb.image());
    }
    if (std::string lost = host->finish(); !lost.empty()) {
        std::cerr << "morsel play: " << lost << "\n";
        status = 1;
        draw_unsaved_notice(fb, "Progress was lost: the disk refused it");
        auto shown = std::chrono::steady_clock::now();
        window->present(fb.image());
        while (seconds_since(shown) < 3) {
            window->poll(events);  // the window stays until the player has read it, even once closed
            std::this_thread::sleep_for(std::chrono::duration<double>(kFrameBudget));
        }
    }

    if (!options.screenshot.empty()) {
        std::string why;
        if (!render::write_png(options.screenshot, fb.image(), &why)) {
            std::cerr << "morsel play: cannot write the screenshot " << options.screenshot << ": " << why << "\n";
            status = 1;
        }
    }
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.2f", world.time().clock);
    std::cout << "morsel play: played " << secs << " s; " << runner.where() << "\n";
    return status;
#endif
}

}  // namespace morsel::app
