// SDL2 window, renderer and mouse input for `morsel play`. The frame is uploaded to a streaming
// texture and scaled by SDL's renderer (the GPU's, or SDL's own software one where the GL driver
// is itself a CPU rasteriser), letterboxed to keep the portrait shape when the window is resized.
// A frame identical to the last one shown is neither uploaded nor presented. Main thread only.
#include "app/sdl/window.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <utility>

#ifdef MORSEL_HAVE_SDL2
#include <SDL.h>
#endif

namespace morsel::app {

float window_scale(int screen_w, int screen_h, int display_w, int display_h) {
    if (screen_w <= 0 || screen_h <= 0 || display_w <= 0 || display_h <= 0) return 1.f;
    // Room for the title bar and the desktop's panels.
    float s = std::min(0.92f * static_cast<float>(display_w) / static_cast<float>(screen_w),
                       0.92f * static_cast<float>(display_h) / static_cast<float>(screen_h));
    return std::min(s, 1.f);
}

std::pair<int, int> density_draw_size(int frame_w, int frame_h, float density, int pixels_w, int pixels_h) {
    if (frame_w <= 0 || frame_h <= 0 || !(density > 1)) return {frame_w, frame_h};
    constexpr float kMaxScale = 2;
    float s = std::min({density, kMaxScale, static_cast<float>(pixels_w) / static_cast<float>(frame_w),
                        static_cast<float>(pixels_h) / static_cast<float>(frame_h)});
    if (!(s > 1)) return {frame_w, frame_h};
    return {static_cast<int>(std::lround(static_cast<float>(frame_w) * s)),
            static_cast<int>(std::lround(static_cast<float>(frame_h) * s))};
}

QuietStderr::QuietStderr() {
    std::cerr.flush();
    saved_ = dup(STDERR_FILENO);
    int null = ::open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
}

QuietStderr::~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
}

#ifdef MORSEL_HAVE_SDL2

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int screen_w = 0, screen_h = 0;
    int frame_w = 0, frame_h = 0;
    float to_screen_x = 1, to_screen_y = 1;  // frame pixels -> screen pixels
    bool held = false;
    bool back = false;           // Escape (or a phone's back key) since the last take_back()
    std::vector<uint8_t> shown;  // the frame on screen, to skip showing it again
    bool stale = true;           // the window lost its picture (exposed, resized): show again

    ~Impl() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        // The window is the last of SDL in use (sound closes first): all of it goes.
        SDL_Quit();
    }
};

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

namespace {

// True when the renderer draws through a GL driver that rasterises on the CPU (Mesa's llvmpipe
// and softpipe, as under Xvfb or in a VM without a GPU). Scaling one texture through it costs
// more than a core; SDL's own software renderer does the same for a fraction.
bool gl_without_gpu(SDL_Renderer* r) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name = get_string ? reinterpret_cast<const char*>(get_string(0x1F01 /* GL_RENDERER */)) : nullptr;
    if (!name) return false;
    for (const char* cpu : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (std::strstr(name, cpu)) return true;
    return false;
}

// A GPU shows up as a DRM render node. Without one, any GL driver would rasterise on the CPU, so
// the software renderer is taken without loading GL at all (Mesa and LLVM: tens of megabytes and
// tens of milliseconds before the first frame).
bool gpu_present() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev/dri", ec))
        if (e.path().filename().string().starts_with("renderD")) return true;
    return false;
}

SDL_Renderer* software_renderer(SDL_Window* w) {
    // Straight to the X server's shared memory, not through a GL framebuffer behind its back.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
}

}  // namespace

std::unique_ptr<Window> Window::open(const std::string& title, int screen_w, int screen_h, int frame_w, int frame_h,
                                     std::string& error) {
    // The first click on a window that is not focused still counts, as a tap would.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    int init;
    {
        QuietStderr quiet;
        init = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    if (init != 0) {
        error = std::string("no display to open a window on (") + SDL_GetError() + ")";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    // SDL falls back to drawing into memory when there is no display; a player would see nothing,
    // so that needs asking for by name (SDL_VIDEODRIVER=offscreen).
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) && !(asked && *asked)) {
        error =
            "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set); 'morsel run' plays "
            "headless";
        return nullptr;
    }
    impl->screen_w = screen_w;
    impl->screen_h = screen_h;

    SDL_Rect usable{0, 0, screen_w, screen_h};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    float s = window_scale(screen_w, screen_h, usable.w, usable.h);
    int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(screen_w) * s)));
    int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(screen_h) * s)));
    const char* driver_asked = std::getenv("SDL_RENDER_DRIVER");
    const bool software = (driver_asked && !std::strcmp(driver_asked, "software")) ||
                          (!(driver_asked && *driver_asked) && !gpu_present());
    // Drawn on the CPU, a present that scales costs more than one that copies (540 x 960 into
    // 559 x 994: 1.5 ms against 0.5): a window within a quarter of the frame's size takes the
    // frame's own. A player can still resize it.
    if (software && std::abs(w - frame_w) * 4 <= frame_w && std::abs(h - frame_h) * 4 <= frame_h) {
        w = frame_w;
        h = frame_h;
    }
    impl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!impl->window) {
        error = std::string("cannot open a window (") + SDL_GetError() + ")";
        return nullptr;
    }
    if (software) {
        impl->renderer = software_renderer(impl->window);
    } else {
        impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_PRESENTVSYNC);
        // A renderer asked for by name is kept, whatever draws it.
        if (impl->renderer && !(driver_asked && *driver_asked) && gl_without_gpu(impl->renderer)) {
            SDL_DestroyRenderer(impl->renderer);
            impl->renderer = nullptr;
        }
    }
    if (!impl->renderer) impl->renderer = software_renderer(impl->window);
    if (!impl->renderer) {
        error = std::string("cannot draw in the window (") + SDL_GetError() + ")";
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    std::unique_ptr<Window> made(new Window(std::move(impl)));
    if (!made->set_frame_size(frame_w, frame_h, error)) return nullptr;
    return made;
}

bool Window::set_frame_size(int frame_w, int frame_h, std::string& error) {
    Impl& m = *impl_;
    SDL_Texture* texture =
        SDL_CreateTexture(m.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, frame_w, frame_h);
    if (!texture) {
        error = std::string("cannot make the window's picture (") + SDL_GetError() + ")";
        return false;
    }
    if (m.texture) SDL_DestroyTexture(m.texture);
    m.texture = texture;
    m.frame_w = frame_w;
    m.frame_h = frame_h;
    m.to_screen_x = static_cast<float>(m.screen_w) / static_cast<float>(frame_w);
    m.to_screen_y = static_cast<float>(m.screen_h) / static_cast<float>(frame_h);
    // Mouse positions then arrive in frame pixels, whatever the window's size.
    SDL_RenderSetLogicalSize(m.renderer, frame_w, frame_h);
    m.shown.clear();
    m.stale = true;
    return true;
}

std::pair<int, int> Window::pixel_size() const {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(impl_->renderer, &w, &h) != 0) SDL_GetWindowSize(impl_->window, &w, &h);
    return {w, h};
}

float Window::pixel_density() const {
    auto [px, py] = pixel_size();
    auto [w, h] = size();
    if (w > 0 && h > 0 && px > w * 21 / 20) return static_cast<float>(px) / static_cast<float>(w);
    // X11 scales nothing itself; the display's DPI says how dense it is, where it is set.
    float ddpi = 0;
    int display = SDL_GetWindowDisplayIndex(impl_->window);
    if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi >= 144) return ddpi / 96;
    return 1;
}

bool Window::poll(std::vector<PointerEvent>& out) {
    Impl& m = *impl_;
    auto at = [&](PointerEvent::Kind kind, int x, int y) {
        out.push_back({kind, static_cast<float>(x) * m.to_screen_x, static_cast<float>(y) * m.to_screen_y});
    };
    bool open = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: open = false; break;
            // Escape asks for the pause menu; the close button still leaves at once (progress is
            // saved as it changes).
            case SDL_KEYDOWN:
                if ((e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) && !e.key.repeat)
                    m.back = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN)
                    m.stale = true;
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button != SDL_BUTTON_LEFT) break;
                m.held = true;
                SDL_CaptureMouse(SDL_TRUE);  // the release comes back even outside the window
                at(PointerEvent::Press, e.button.x, e.button.y);
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button != SDL_BUTTON_LEFT || !m.held) break;
                m.held = false;
                SDL_CaptureMouse(SDL_FALSE);
                at(PointerEvent::Release, e.button.x, e.button.y);
                break;
            case SDL_MOUSEMOTION: at(PointerEvent::Move, e.motion.x, e.motion.y); break;
            default: break;
        }
    }
    return open;
}

bool Window::take_back() { return std::exchange(impl_->back, false); }

bool Window::minimised() const {
    return (SDL_GetWindowFlags(impl_->window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

bool Window::present(const Texture& frame, bool unchanged) {
    Impl& m = *impl_;
    if (!m.stale && (unchanged || frame.rgba == m.shown)) return false;
    m.stale = false;
    m.shown = frame.rgba;
    if (frame.width == m.frame_w && frame.height == m.frame_h)
        SDL_UpdateTexture(m.texture, nullptr, frame.rgba.data(), frame.width * 4);
    SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
    SDL_RenderClear(m.renderer);
    SDL_RenderCopy(m.renderer, m.texture, nullptr, nullptr);
    SDL_RenderPresent(m.renderer);
    return true;
}

std::pair<int, int> Window::size() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(impl_->window, &w, &h);
    return {w, h};
}

#else

struct Window::Impl {};
Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;
std::unique_ptr<Window> Window::open(const std::string&, int, int, int, int, std::string& error) {
    error = "this build has no window (SDL2 was not found when it was configured)";
    return nullptr;
}
bool Window::poll(std::vector<PointerEvent>&) { return false; }
bool Window::take_back() { return false; }
bool Window::present(const Texture&, bool) { return false; }
std::pair<int, int> Window::size() const { return {0, 0}; }
float Window::pixel_density() const { return 1; }
std::pair<int, int> Window::pixel_size() const { return {0, 0}; }
bool Window::set_frame_size(int, int, std::string& error) {
    error = "this build has no window";
    return false;
}

#endif

}  // namespace morsel::app
