// The game in the browser page: the same host, runner set-up, world and renderer as the window,
// driven by the page's animation frames, touch and mouse (html5.h), drawn into the canvas with
// putImageData. The page's script (app/web/page.js) loads the store, starts the game through
// morsel_start and pulls the sound through morsel_audio_pull.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/frame.hpp"
#include "app/game_sound.hpp"
#include "app/host.hpp"
#include "app/pause_overlay.hpp"
#include "app/runner.hpp"
#include "app/scenario.hpp"
#include "app/window_overlays.hpp"
#include "engine/components.hpp"
#include "engine/render/overlay.hpp"
#include "engine/render/scene_renderer.hpp"
#include "engine/render/text.hpp"
#include "engine/services/standins.hpp"

// The page's side of the boundary (app/web/page.js).
EM_JS(void, js_put_frame, (const uint8_t* rgba, int w, int h), { Module.morselPutFrame(rgba, w, h); });
EM_JS(void, js_after_frame, (), { Module.morselAfterFrame(); });
EM_JS(void, js_fail, (const char* text), { Module.morselFail(UTF8ToString(text)); });
EM_JS(void, js_quit, (), { Module.morselQuit(); });
EM_JS(void, js_vibrate, (int ms), {
    if (navigator.vibrate) navigator.vibrate(ms);
});

namespace morsel::app {
namespace {

constexpr double kMaxFrameSeconds = 0.1;  // a stalled tab cannot leap ahead
constexpr int kMaxStepsPerFrame = 6;
// Half of a 60 Hz frame for drawing it: the rest is the game's step, the upload and the browser.
constexpr double kDrawBudgetMs = 8;
// Each drawing level has this much of the one above's width, down to a quarter of the screen's
// (below that the lettering blurs away).
constexpr double kLevelScale = 0.8;
constexpr int kMinDrawDivisor = 4;

struct Page {
    std::unique_ptr<RunnerHost> host;
    std::unique_ptr<Runner> runner;
    std::unique_ptr<WindowOverlays> overlays;
    std::unique_ptr<PauseOverlay> pause;  // the back gesture's menu; the World stands still under it
    std::unique_ptr<GameSound> sound;     // made at the first touch, which lets the page play sound
    FrameComposer composer;
    render::Framebuffer fb{1, 1};
    std::vector<uint8_t> shown;  // the last frame put on the canvas
    std::vector<PointerEvent> events;
    float frame_time = 1.f / 60;
    double last_ms = -1, owed = 0;
    int judged = 0, over_budget = 0, well_under = 0;  // composes in this second, by cost
    double judging_since = 0;                         // when this second's first compose was
    bool warm = false;                                // the first second (meshes, caches) is not judged
    int asked_w = 0, asked_h = 0;                     // the device's pixels (up to the window's size), from the layout
    int level = 0;                                    // how many steps below them the drawing is
    int calm_seconds = 0;                             // seconds in a row drawn in well under the budget
    bool costs_from_test = false;                     // the tests give the costs the drawing size follows
    bool keep_resolution = false;                     // ?draw=device: the device's pixels whatever a frame costs
    bool hidden = false, mute = false, storage_failed = false, stopped = false, redraw = true;
    // The finger that is the pointer; -1 none. Other fingers wait until it lifts.
    long finger = -1;
    bool mouse_down = false;
    // The canvas in CSS pixels within the page.
    double left = 0, top = 0, css_w = 1, css_h = 1;
};
Page* page = nullptr;
std::string last_error;

void fail(const std::string& why) {
    last_error = why;
    if (page) page->stopped = true;
    js_fail(why.c_str());
}

PointerEvent last_pointer{PointerEvent::Release, -1, -1};

PointerEvent to_screen(PointerEvent::Kind kind, double client_x, double client_y) {
    const ProjectSettings& ps = page->host->world().settings();
    double x = (client_x - page->left) * ps.screen_width / page->css_w;
    double y = (client_y - page->top) * ps.screen_height / page->css_h;
    return last_pointer = {kind, static_cast<float>(x), static_cast<float>(y)};
}

// The frame the player sees: the scene with its user interface, the stand-ins' overlays, and
// the unsaved-progress strip. The same layers, in the same order, as the window's frame.
bool compose(render::Framebuffer& fb, bool may_keep = false) {
    RunnerHost& host = *page->host;
    World& world = host.world();
    bool drew = page->composer.compose(world, fb,
                                       {.overlays = page->overlays.get(),
                                        .stand_ins = host.stand_ins(),
                                        .progress_unsaved = host.progress_unsaved() || page->storage_failed,
                                        .may_keep = may_keep});
    // The pause menu lies over a fresh frame only: a kept one has it already.
    if (drew) page->pause->draw(fb, world);
    return drew;
}

// The drawing size at a level: the asked size scaled down, never below the floor.
std::pair<int, int> size_at(int level) {
    const ProjectSettings& ps = page->host->world().settings();
    int floor_w = std::min(page->asked_w, std::max(1, ps.screen_width / kMinDrawDivisor));
    double w = page->asked_w;
    for (int i = 0; i < level; ++i) w *= kLevelScale;
    int dw = std::max(floor_w, static_cast<int>(w + 0.5));
    return {dw, std::max(1, static_cast<int>(static_cast<double>(dw) * page->asked_h / page->asked_w + 0.5))};
}

void resize_drawing() {
    auto [w, h] = size_at(page->level);
    if (w == page->fb.width() && h == page->fb.height()) return;
    page->fb.resize(w, h);
    page->shown.clear();
    page->redraw = true;
}

// The drawing size follows what a frame costs: a second (or 60 frames, if sooner) with three
// frames in four over the budget, after the first one's warm-up, steps a level down; three in a
// row with nearly every frame under half of it step one back up (a level costs about two thirds
// of the one above, so that does not swing back).
void judge_draw(double ms) {
    double now = emscripten_get_now();
    if (page->judged == 0) page->judging_since = now;
    page->over_budget += ms > kDrawBudgetMs;
    page->well_under += ms < kDrawBudgetMs / 2;
    if (++page->judged < 60 && now - page->judging_since < 1000) return;
    bool slow = page->over_budget * 4 >= page->judged * 3, fast = page->well_under * 20 >= page->judged * 19;
    bool judge = page->warm && !page->keep_resolution && page->asked_w > 0;
    page->warm = true;
    page->judged = page->over_budget = page->well_under = 0;
    page->calm_seconds = fast ? page->calm_seconds + 1 : 0;
    if (!judge) return;
    if (slow && size_at(page->level + 1) != size_at(page->level)) {
        ++page->level;
    } else if (page->calm_seconds >= 3 && page->level > 0) {
        --page->level;
        page->calm_seconds = 0;
    } else {
        return;
    }
    resize_drawing();
}

void step_once() {
    RunnerHost& host = *page->host;
    World& world = host.world();
    StandInServices* stand_ins = host.stand_ins();
    // The services deliver first, so an overlay leaves in the frame the game hears it closed.
    host.before_frame();
    page->overlays->update(world.time().clock, stand_ins && stand_ins->mobile_ads().app_open_showing());
    for (const PointerEvent& e : page->events)
        if (!page->overlays->pointer(e)) world.input().push(e);
    page->events.clear();
    world.step(page->frame_time);
    if (page->sound) page->sound->after_frame();
}

EM_BOOL tick(double now_ms, void*) {
    if (!page || page->stopped) return EM_FALSE;
    double dt = page->last_ms < 0 ? page->frame_time : (now_ms - page->last_ms) / 1000;
    page->last_ms = now_ms;
    if (page->hidden) return EM_TRUE;
    // Fixed steps of the project's frame time, as the headless runner takes: the same game at
    // any display rate. Half a step of slack absorbs the jitter of the page's frame clock.
    page->owed = std::min(page->owed + std::min(dt, kMaxFrameSeconds), kMaxFrameSeconds);
    if (page->pause->open()) {
        // Paused: nothing steps and nothing is owed; the menu takes every event.
        page->owed = 0;
        bool quit = false;
        for (const PointerEvent& e : page->events)
            quit = page->pause->pointer(e, page->host->world()) == PauseOverlay::Action::Quit || quit;
        page->redraw = page->redraw || !page->events.empty();
        page->events.clear();
        if (quit) {
            page->stopped = true;
            js_quit();
            return EM_FALSE;
        }
    }
    int steps = 0;
    while (!page->pause->open() && page->owed >= page->frame_time * 0.5 && steps < kMaxStepsPerFrame) {
        step_once();
        page->owed -= page->frame_time;
        ++steps;
        if (std::string f = page->host->failure(); !f.empty()) {
            fail(f);
            return EM_FALSE;
        }
    }
    if (steps == 0 && !page->redraw) return EM_TRUE;
    // A frame in which nothing shown changed is neither drawn nor put on the canvas again; a
    // resize (redraw) always draws.
    bool may_keep = !page->redraw;
    page->redraw = false;
    double t0 = emscripten_get_now();
    if (!compose(page->fb, may_keep)) {
        js_after_frame();
        return EM_TRUE;
    }
    if (!page->costs_from_test) judge_draw(emscripten_get_now() - t0);
    if (page->redraw) {
        page->redraw = false;
        compose(page->fb);  // at the new size
    }
    // A frame identical to the one on the canvas is not uploaded again.
    const auto& px = page->fb.image().rgba;
    if (page->shown.size() != px.size() || std::memcmp(page->shown.data(), px.data(), px.size()) != 0) {
        page->shown.assign(px.begin(), px.end());
        js_put_frame(px.data(), page->fb.width(), page->fb.height());
    }
    js_after_frame();
    return EM_TRUE;
}

EM_BOOL on_touch(int type, const EmscriptenTouchEvent* e, void*) {
    if (!page || page->stopped) return EM_TRUE;
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
            if (page->finger >= 0) continue;
            page->finger = t.identifier;
            page->events.push_back(to_screen(PointerEvent::Press, t.clientX, t.clientY));
        } else if (t.identifier == page->finger) {
            bool end = type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL;
            page->events.push_back(to_screen(end ? PointerEvent::Release : PointerEvent::Move, t.clientX, t.clientY));
            if (end) page->finger = -1;
        }
    }
    return EM_TRUE;  // no scrolling, zooming, long-press menu or emulated mouse events
}

EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* e, void*) {
    if (!page || page->stopped || page->finger >= 0 || e->button != 0) return EM_FALSE;
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
        page->mouse_down = true;
        page->events.push_back(to_screen(PointerEvent::Press, e->clientX, e->clientY));
    } else if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
        if (!page->mouse_down) return EM_FALSE;
        page->events.push_back(to_screen(PointerEvent::Move, e->clientX, e->clientY));
    } else if (type == EMSCRIPTEN_EVENT_MOUSEUP) {
        if (!page->mouse_down) return EM_FALSE;
        page->mouse_down = false;
        page->events.push_back(to_screen(PointerEvent::Release, e->clientX, e->clientY));
    }
    return EM_TRUE;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    if (!page) return EM_FALSE;
    // Time stops while hidden: the frame clock restarts on return, nothing is owed.
    page->hidden = e->hidden;
    if (page->sound) page->sound->set_hidden(e->hidden || page->pause->open());
    page->last_ms = -1;
    page->owed = 0;
    return EM_FALSE;
}

}  // namespace
}  // namespace morsel::app

using namespace morsel;
using namespace morsel::app;

extern "C" {

// Starts the game from the page's settings, a JSON object: offline (bool), seed (number), scene
// (name), memory (bool: a throw-away store), services (the stand-ins' settings as JSON text),
// mute (bool), store (the store's path), storage_failed (bool). 0 when it runs; otherwise
// morsel_error() says why.
EMSCRIPTEN_KEEPALIVE int morsel_start(const char* settings_json) {
    if (page) return 0;
    nlohmann::json s = nlohmann::json::parse(settings_json ? settings_json : "{}", nullptr, false);
    if (!s.is_object()) {
        fail("the page's settings are not a JSON object");
        return 1;
    }
    auto page_owned = std::make_unique<Page>();
    page = page_owned.get();
    HostOptions ho;
    ho.content_dir = MORSEL_PAGE_CONTENT;
    ho.prefs_path = s.value("memory", false) ? ":memory:" : s.value("store", std::string("/store/morsel.db"));
    std::string services = s.value("services", std::string());
    if (!services.empty()) {
        ho.services_path = "/tmp/services.json";
        std::ofstream(ho.services_path, std::ios::binary | std::ios::trunc) << services;
    }
    std::string error;
    page->host = default_hooks().make_host(ho, error);
    if (!page->host) {
        page = nullptr;
        // The settings came from the address, not from a file: say so.
        if (size_t at = ho.services_path.empty() ? std::string::npos : error.find(ho.services_path);
            at != std::string::npos)
            error.replace(at, ho.services_path.size(), "the services setting");
        fail(error);
        return 1;
    }
    World& world = page->host->world();
    StandInServices* stand_ins = page->host->stand_ins();
    const ProjectSettings& ps = world.settings();
    page->frame_time = 1.f / ps.frame_rate;
    page->storage_failed = s.value("storage_failed", false);
    page->keep_resolution = s.value("keep_resolution", false);
    page->mute = s.value("mute", false);
    page->overlays = std::make_unique<WindowOverlays>(ps.screen_width, ps.screen_height);
    page->pause = std::make_unique<PauseOverlay>(ps.screen_width, ps.screen_height);
    page->fb.resize(std::max(1, ps.screen_width / 2), std::max(1, ps.screen_height / 2));

    if (stand_ins) {
        stand_ins->set_hooks({
            .overlay_shown = [](OverlayKind k,
                                double secs) { page->overlays->shown(k, secs, page->host->world().time().clock); },
            .haptic =
                [](std::string_view preset) {
                    page->overlays->haptic(page->host->world().time().clock);
                    js_vibrate(preset.find("heavy") != std::string_view::npos ? 40 : 15);
                },
        });
        page->overlays->set_closer([stand_ins](OverlayKind k) { return stand_ins->close_overlay(k); });
    }

    RunOptions ro;
    ro.seed = s.contains("seed") && s["seed"].is_number_unsigned() ? s["seed"].get<uint64_t>() : 1;
    ro.offline = s.value("offline", false);
    ro.first_scene = s.value("scene", std::string());
    page->runner = std::make_unique<Runner>(*page->host, ro, std::cerr);
    RunResult started = page->runner->start();
    if (started.status != 0) {
        page = nullptr;
        // The runner speaks as the command line; the page is not `morsel run`.
        std::string why = started.message.rfind("morsel run: ", 0) == 0 ? started.message.substr(12) : started.message;
        fail(why);
        return 1;
    }
    page_owned.release();
    note_today(world);

    const char* canvas = "#canvas";
    emscripten_set_touchstart_callback(canvas, nullptr, EM_FALSE, on_touch);
    emscripten_set_touchmove_callback(canvas, nullptr, EM_FALSE, on_touch);
    emscripten_set_touchend_callback(canvas, nullptr, EM_FALSE, on_touch);
    emscripten_set_touchcancel_callback(canvas, nullptr, EM_FALSE, on_touch);
    emscripten_set_mousedown_callback(canvas, nullptr, EM_FALSE, on_mouse);
    // Moves and the release are heard anywhere, so a drag that leaves the canvas still ends.
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_mouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_mouse);
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, on_visibility);
    emscripten_request_animation_frame_loop(tick, nullptr);
    return 0;
}

EMSCRIPTEN_KEEPALIVE const char* morsel_error() { return last_error.c_str(); }

// The browser's back (gesture, button or Escape): opens the pause menu, goes back a page in it,
// or resumes from its first page, as Escape does in the window.
EMSCRIPTEN_KEEPALIVE void morsel_back() {
    if (!page || page->stopped) return;
    World& world = page->host->world();
    bool was_open = page->pause->open();
    page->pause->back();
    // A finger the game had must not stay down while its time stands still.
    if (!was_open && page->pause->open() && world.input().held())
        world.input().release(world.input().x(), world.input().y());
    if (page->sound) page->sound->set_hidden(page->hidden || page->pause->open());
    page->redraw = true;
}
EMSCRIPTEN_KEEPALIVE int morsel_paused() { return page && page->pause->open() ? 1 : 0; }
// For the tests: `frames` frames that each took `ms` to draw, judged instead of the real ones
// from now on (starting over at level 0); the drawing size follows them at the next frame.
EMSCRIPTEN_KEEPALIVE void morsel_judge_draw(double ms, int frames) {
    if (!page) return;
    if (!page->costs_from_test) {
        // From the device's pixels, past the warm-up, whatever the real frames did so far.
        page->costs_from_test = page->warm = true;
        page->level = page->judged = page->over_budget = page->well_under = page->calm_seconds = 0;
        resize_drawing();
    }
    for (int i = 0; i < frames; ++i) judge_draw(ms);
}
// For the tests: the pause menu's buttons, {"label": {"x":..,"y":..}} at their centres, 0..1.
EMSCRIPTEN_KEEPALIVE const char* morsel_pause_buttons() {
    static std::string answer;
    nlohmann::json a = nlohmann::json::object();
    if (page && page->pause->open()) {
        const ProjectSettings& ps = page->host->world().settings();
        for (const auto& b : page->pause->buttons(page->host->world()))
            a[b.label] = {{"x", (b.rect.x + b.rect.w / 2) / ps.screen_width},
                          {"y", (b.rect.y + b.rect.h / 2) / ps.screen_height}};
    }
    answer = a.dump();
    return answer.c_str();
}

// Where the canvas sits in the page (CSS pixels) and the drawing size chosen for it.
EMSCRIPTEN_KEEPALIVE void morsel_layout(double left, double top, double css_w, double css_h, int draw_w, int draw_h) {
    if (!page) return;
    page->left = left;
    page->top = top;
    page->css_w = std::max(1.0, css_w);
    page->css_h = std::max(1.0, css_h);
    if (draw_w <= 0 || draw_h <= 0) return;
    page->asked_w = draw_w;
    page->asked_h = draw_h;
    resize_drawing();
}

// The store could not be kept (IndexedDB refused or full): the game plays on and says so.
EMSCRIPTEN_KEEPALIVE void morsel_storage_failed(int failed) {
    if (!page || page->storage_failed == (failed != 0)) return;
    page->storage_failed = failed != 0;
    page->redraw = true;
}

// Sound: the page's audio callback asks for the next `frames` frames of interleaved stereo at
// morsel_audio_rate(). The clips are made at the first touch (the page may play sound only from
// then on); silence until then, while hidden or muted.
EMSCRIPTEN_KEEPALIVE int morsel_audio_rate() { return GameSound::sample_rate(); }
EMSCRIPTEN_KEEPALIVE void morsel_audio_open() {
    if (page && !page->sound && !page->mute) {
        page->sound = std::make_unique<GameSound>(page->host->world(), MORSEL_PAGE_CONTENT, false);
        page->sound->set_hidden(page->hidden || page->pause->open());
    }
}
EMSCRIPTEN_KEEPALIVE int morsel_audio_pull(float* out, int frames) {
    frames = std::max(0, frames);
    if (!page || !page->sound || page->hidden) {
        std::fill(out, out + 2 * frames, 0.f);
        return 0;
    }
    page->sound->pull(out, frames, 2);
    return frames;
}

// For the tests and the benchmark: milliseconds of the last compose, and the scene's name.
EMSCRIPTEN_KEEPALIVE double morsel_draw_ms(int repeats) {
    if (!page) return -1;
    double t0 = emscripten_get_now();
    for (int i = 0; i < repeats; ++i) compose(page->fb);
    return (emscripten_get_now() - t0) / std::max(1, repeats);
}
// The last pointer event as the game got it: "press|move|release x y" in screen pixels.
EMSCRIPTEN_KEEPALIVE const char* morsel_last_pointer() {
    static std::string w;
    const char* kinds[] = {"press", "move", "release"};
    w = std::string(kinds[last_pointer.kind]) + " " + std::to_string(last_pointer.x) + " " +
        std::to_string(last_pointer.y);
    return w.c_str();
}
EMSCRIPTEN_KEEPALIVE double morsel_clock() { return page ? page->host->world().time().clock : -1; }
EMSCRIPTEN_KEEPALIVE const char* morsel_where() {
    static std::string w;
    w = page && page->runner ? page->runner->where() : "";
    return w.c_str();
}

// For the browser tests, which play by real touches: one scenario statement, answered as JSON.
// A pointer statement gives where its target is in the canvas, 0..1 ({"x":..,"y":..}; a drag
// also "x2","y2"); an expect statement {"ok":true} or {"ok":false,"why":..}. Nothing acts.
EMSCRIPTEN_KEEPALIVE const char* morsel_probe(const char* line) {
    static std::string answer;
    nlohmann::json a = nlohmann::json::object();
    try {
        if (!page) throw std::runtime_error("the game has not started");
        Scenario sc = parse_scenario(line ? line : "", "probe");
        if (sc.statements.empty()) throw std::runtime_error("no statement");
        const Statement& st = sc.statements.front();
        const ProjectSettings& ps = page->host->world().settings();
        std::string why;
        if (Runner::is_expect(st.cmd)) {
            why = page->runner->check(st);
            a["ok"] = why.empty();
            if (!why.empty()) a["why"] = why;
        } else if (auto p = page->runner->locate(st, why)) {
            a["x"] = p->x / ps.screen_width;
            a["y"] = p->y / ps.screen_height;
            if (st.cmd == Cmd::Drag) {
                auto q = page->runner->locate(st, why, true);
                if (!q) throw std::runtime_error(why);
                a["x2"] = q->x / ps.screen_width;
                a["y2"] = q->y / ps.screen_height;
            }
        } else {
            throw std::runtime_error(why);
        }
    } catch (const std::exception& e) { a = {{"error", e.what()}}; }
    answer = a.dump();
    return answer.c_str();
}

}  // extern "C"

int main() { return 0; }
