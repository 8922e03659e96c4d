// Turns UI elements into 2D draws (see ui_draw.hpp). Reads components, never writes them.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
#include "engine/render/ui_draw.hpp"

#include <algorithm>
#include <cmath>

#include "engine/render/frame_key.hpp"
#include "engine/render/scene_renderer.hpp"
#include "engine/render/text.hpp"
#include "engine/render/ui_kit.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace morsel::render {

namespace {

// Walks the UI's draw list and issues one draw per visible element, either as pixels or as words
// of a frame key. walk_ui scales rects from the project's screen size to the target, applies the
// look of a pressed or disabled button, and hands the finished arguments to an output object.
// ToPixels and ToKey offer the same calls, so a single walk serves both and the key describes the
// draws that would be made. A new draw argument therefore has to be added to ToKey too, or a
// change in it would leave the key the same.
Color mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
Color shade(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// The engine's alignment joins both axes in one value; this takes the horizontal half and v_align
// the vertical. MiddleRight gives right here and middle there; values not listed fall back to
// left.
TextAlign h_align(morsel::TextAlign a) {
    switch (a) {
        case morsel::TextAlign::UpperCenter:
        case morsel::TextAlign::MiddleCenter:
        case morsel::TextAlign::LowerCenter: return TextAlign::centre;
        case morsel::TextAlign::UpperRight:
        case morsel::TextAlign::MiddleRight:
        case morsel::TextAlign::LowerRight: return TextAlign::right;
        default: return TextAlign::left;
    }
}

TextVAlign v_align(morsel::TextAlign a) {
    switch (a) {
        case morsel::TextAlign::MiddleLeft:
        case morsel::TextAlign::MiddleCenter:
        case morsel::TextAlign::MiddleRight: return TextVAlign::middle;
        case morsel::TextAlign::LowerLeft:
        case morsel::TextAlign::LowerCenter:
        case morsel::TextAlign::LowerRight: return TextVAlign::bottom;
        default: return TextVAlign::top;
    }
}

// A value outside the three cases gives none.
FillMethod fill_method(morsel::FillMethod m) {
    switch (m) {
        case morsel::FillMethod::Horizontal: return FillMethod::horizontal;
        case morsel::FillMethod::Vertical: return FillMethod::vertical;
        case morsel::FillMethod::Radial: return FillMethod::radial;
    }
    return FillMethod::none;
}

// How the button that handles an element shows its state on it.
struct ButtonLook {
    bool pressed = false, disabled = false;
    Rect pivot{};  // the button's own rect, pixels: a press squashes towards its bottom centre
};

// The button may sit on another object than the element, as with a label on a button, so the
// handler is looked up first. Without an enabled button the element keeps its normal look.
ButtonLook button_look(const UiElement& e, const Object* pressed, float sx, float sy) {
    ButtonLook look;
    Object* handler = Ui::handler_for(e.object());
    auto* b = handler ? handler->get_component<Button>() : nullptr;
    if (!b || !b->enabled()) return look;
    look.disabled = !b->interactable;
    // A button that is not interactable never looks pressed.
    look.pressed = !look.disabled && pressed == handler;
    if (look.pressed) {
        auto* own = handler->get_component<UiElement>();
        // Elements of one button share its rect as pivot, so they squash as one piece. The
        // element's own rect stands in when the handler has no UiElement.
        ScreenRect r = own ? own->screen_rect() : e.screen_rect();
        look.pivot = {r.x * sx, r.y * sy, r.w * sx, r.h * sy};
    }
    return look;
}

// Widens by 4% about the pivot's centre and lowers by 10% towards its bottom edge, which stays
// put. A button at (0, 100), 100 x 40, becomes (-2, 104), 104 x 36, still ending at 140.
Rect squash(Rect r, const Rect& pivot) {
    constexpr float kWide = 1.04f, kLow = 0.9f;
    float cx = pivot.x + pivot.w * 0.5f, by = pivot.y + pivot.h;
    return {cx + (r.x - cx) * kWide, by + (r.y - by) * kLow, r.w * kWide, r.h * kLow};
}

// Moves 70% of the way to the weighted grey, darkens to 90% and cuts alpha to 60%. Pure red has
// grey 0.3 and ends as about (0.459, 0.189, 0.189).
Color disabled_color(Color c) {
    float grey = c.r * 0.3f + c.g * 0.59f + c.b * 0.11f;
    return {(c.r + (grey - c.r) * 0.7f) * 0.9f, (c.g + (grey - c.g) * 0.7f) * 0.9f, (c.b + (grey - c.b) * 0.7f) * 0.9f,
            c.a * 0.6f};
}

// Where the walk's draws go: into a framebuffer, or into a frame key (the same arguments, as words).
struct ToPixels {
    Framebuffer& fb;
    SceneRenderer* pictures;
    void icon(Icon icon, Rect rect, Color tint) { draw_icon(fb, icon, rect, tint); }
    void panel(const PanelDraw& p) { draw_panel(fb, p); }
    void image(const ImageDraw& d) { draw_image(fb, d); }
    void nine_slice(const Texture& t, Rect rect, float slice, float px, Color tint) {
        draw_nine_slice(fb, t, rect, slice, px, tint);
    }
    // Dereferences pictures, so the walk must run with its pictures flag off when the pointer is
    // null.
    void picture(const Object& target, int w, int h, Rect rect, Color color) {
        draw_image(fb, {.rect = rect, .color = color, .texture = &pictures->picture(target, w, h)});
    }
    void text(const TextDraw& t) { draw_text(fb, t); }
};

// Each call starts with a number of its own for the kind of draw, so two kinds with equal
// arguments still give different keys.
struct ToKey {
    FrameKey key;
    void icon(Icon icon, Rect rect, Color tint) { key.add(1).add(icon).add(rect).add(tint); }
    void panel(const PanelDraw& p) {
        key.add(2).add(p.rect).add(p.color).add(p.bottom_color).add(p.radius).add(p.border).add(p.border_color);
        key.add(p.edge).add(p.edge_color).add(p.shadow_blur).add(p.shadow_x).add(p.shadow_y).add(p.shadow_color);
        key.add(p.clip);
    }
    // A null texture adds just the pointer, which still tells it apart from a set one.
    void texture(const Texture* t) {
        // Pictures are replaced, never repainted in place: where its pixels live and how many.
        key.add(t);
        if (t) key.add(t->width).add(t->height).add(t->rgba.data()).add(t->rgba.size());
    }
    void image(const ImageDraw& d) {
        key.add(3).add(d.rect).add(d.color);
        texture(d.texture);
        key.add(d.fill.method).add(d.fill.amount).add(d.fill.origin).add(d.fill.clockwise).add(d.clip);
    }
    void nine_slice(const Texture& t, Rect rect, float slice, float px, Color tint) {
        key.add(4);
        texture(&t);
        key.add(rect).add(slice).add(px).add(tint);
    }
    // A picture is drawn once per object and size, and kept.
    void picture(const Object& target, int w, int h, Rect rect, Color color) {
        HandleId id = target.id();
        key.add(5).add(id.world).add(id.index).add(id.gen).add(w).add(h).add(rect).add(color);
    }
    void text(const TextDraw& t) {
        key.add(6).add(t.text).add(t.rect).add(t.color).add(t.scale).add(t.size).add(t.align).add(t.valign);
        key.add(t.wrap).add(t.clip).add(t.shrink).add(t.min_size).add(t.mask).add(t.outline).add(t.outline_color);
        key.add(t.shadow_x).add(t.shadow_y).add(t.shadow_color);
    }
};

// Draws a sprite that has a style: an icon if the style names one, otherwise a panel. k scales
// authored sizes to pixels, and pressed is for the button's own element only.
template <class Out>
void draw_styled(Out& out, const Image& img, const SpriteStyle& st, Rect rect, Color color, float k, bool pressed) {
    // A recognised icon replaces the panel altogether, so the other style fields have no effect on
    // it.
    if (auto icon = parse_icon(st.icon)) {
        // Icons with colours of their own (a gold coin) keep their hue; a tint only dims them.
        bool own = *icon == Icon::coin || *icon == Icon::star || *icon == Icon::lock || *icon == Icon::hand;
        // The strongest channel is the brightness: a tint of (0.5, 0.2, 0.1) dims such an icon to
        // half without colouring it.
        float v = std::max(color.r, std::max(color.g, color.b));
        out.icon(*icon, rect, own ? Color{v, v, v, color.a} : color);
        return;
    }
    // Filled panels (a progress bar) show the filled part of the whole shape.
    std::optional<Rect> clip;
    // The panel keeps its full rect and is only clipped, so corners and borders do not distort as
    // the bar fills. A radial fill gets no clip here.
    if (img.image_type == ImageType::Filled && img.fill_method != morsel::FillMethod::Radial) {
        float a = img.fill_amount();
        // Horizontal keeps the left part, otherwise the bottom part: y = 100, height 40 and amount
        // 0.25 leave y = 130, height 10.
        clip = img.fill_method == morsel::FillMethod::Horizontal
                   ? Rect{rect.x, rect.y, rect.w * a, rect.h}
                   : Rect{rect.x, rect.y + rect.h * (1 - a), rect.w, rect.h * a};
    }
    // The image's colour alone; color also holds the sprite's colour and the button's state.
    Color tint = img.color;
    // Without an edge colour the edge is the face at 78% brightness, so it follows the face's tint
    // and press shading.
    Color edge = st.edge_color ? mul(*st.edge_color, tint) : shade(color, 0.78f);
    // The edge takes the face's alpha, so both fade together, also when disabled.
    edge.a = color.a;
    // Border and shadow take only the alpha of the tint and keep their hue. A press leaves 40% of
    // the edge, 10 becoming 4 before scaling, so the button seems pushed in.
    out.panel({.rect = rect,
               .color = color,
               .bottom_color = st.bottom_color ? std::optional(mul(*st.bottom_color, tint)) : std::nullopt,
               .radius = st.radius * k,
               .border = st.border * k,
               .border_color = mul(st.border_color, {1, 1, 1, tint.a}),
               .edge = (pressed ? st.edge * 0.4f : st.edge) * k,
               .edge_color = edge,
               .shadow_blur = st.shadow * k,
               .shadow_x = st.shadow_x * k,
               .shadow_y = st.shadow_y * k,
               .shadow_color = st.shadow > 0 ? mul(st.shadow_color, {1, 1, 1, tint.a}) : Color{0, 0, 0, 0},
               .clip = clip});
}

}  // namespace

namespace {

// Returns the number of elements drawn. Draws are issued in the order of draw_list, so later
// elements cover earlier ones.
template <class Out>
int walk_ui(World& w, int width, int height, bool pictures, Out& out) {
    int drawn = 0;
    const ProjectSettings& ps = w.settings();
    // A design width of 1920 on a 960 pixel target gives 0.5; a design size that is not positive
    // means no scaling.
    float sx = ps.screen_width > 0 ? static_cast<float>(width) / static_cast<float>(ps.screen_width) : 1.f;
    float sy = ps.screen_height > 0 ? static_cast<float>(height) / static_cast<float>(ps.screen_height) : 1.f;
    float k = std::min(sx, sy);  // authored sizes (radii, outlines) keep their shape at any aspect
    // The pressed look lasts only while the input is held.
    Object* pressed = w.input().held() ? w.ui().pressed() : nullptr;
    for (UiElement* e : w.ui().draw_list()) {
        ScreenRect r = e->screen_rect();
        if (r.w <= 0 || r.h <= 0) continue;
        Rect rect{r.x * sx, r.y * sy, r.w * sx, r.h * sy};
        Color color = e->color;
        ButtonLook look = button_look(*e, pressed, sx, sy);
        // Applies to each element the button handles, so a label moves with its button.
        if (look.pressed) rect = squash(rect, look.pivot);
        bool own = e->object().get_component<Button>() != nullptr;
        // Only the button's own element is greyed; others on it just become more transparent and
        // keep their hue.
        if (look.disabled) color = own ? disabled_color(color) : Color{color.r, color.g, color.b, color.a * 0.6f};
        if (look.pressed && own) color = shade(color, 0.82f);
        if (auto* img = dynamic_cast<Image*>(e)) {
            if (img->sprite) color = mul(color, img->sprite->color);
            if (img->sprite && !img->sprite->style.plain()) {
                draw_styled(out, *img, img->sprite->style, rect, color, k, look.pressed && own);
            } else {
                Fill fill;
                if (img->image_type == ImageType::Filled)
                    fill = {fill_method(img->fill_method), img->fill_amount(), 0, true};
                out.image({.rect = rect, .color = color, .fill = fill});
            }
        } else if (auto* raw = dynamic_cast<RawImage*>(e)) {
            // Without a target, or with pictures off, the element falls through to its texture.
            if (Object* target = raw->picture_of.get(); target && pictures) {
                // Drawn at the tile's size on screen, so it is sharp and kept once per size.
                // Sizes step by 4 pixels, so a tile that grows in a tween reuses a few pictures.
                int pw = (int(std::floor(rect.w + 0.5f)) + 3) / 4 * 4,
                    ph = (int(std::floor(rect.h + 0.5f)) + 3) / 4 * 4;
                // Sizes are rounded to whole pixels, then up to a multiple of 4: 130.4 gives 132.
                // The picture is still drawn into the exact rect.
                out.picture(*target, pw, ph, rect, color);
            } else if (raw->texture && raw->slice > 0)
                out.nine_slice(*raw->texture, rect, raw->slice, raw->slice_px * k, color);
            else
                out.image({.rect = rect, .color = color, .texture = raw->texture.get()});
        } else if (auto* label = dynamic_cast<Label*>(e)) {
            auto* rich = dynamic_cast<RichText*>(e);
            // TextDraw only views the text, so this string must live until out.text returns.
            std::string text = rich ? rich->plain_text() : label->text;
            // Font size follows the vertical scale, while outline and shadow use k. A press
            // shrinks it by 5% to go with the squash.
            float size = static_cast<float>(label->font_size) * sy * (look.pressed ? 0.95f : 1.f);
            // Wrap and clip keep their defaults, both on. Shrinking may go down to half: a 40
            // pixel font at scale 0.5 starts at 20 and stops at 10.
            out.text({.text = text,
                      .rect = rect,
                      .color = color,
                      .size = size,
                      .align = h_align(label->alignment),
                      .valign = v_align(label->alignment),
                      .shrink = label->shrink_to_fit,
                      .min_size = size * 0.5f,
                      .outline = label->outline * k,
                      .outline_color = label->outline_color,
                      .shadow_x = label->shadow_x * k,
                      .shadow_y = label->shadow_y * k,
                      .shadow_color = label->shadow_color});
        } else {
            // Other element types draw nothing and are not counted.
            continue;
        }
        ++drawn;
    }
    return drawn;
}

}  // namespace

int draw_ui_elements(World& w, Framebuffer& fb, SceneRenderer* pictures) {
    ToPixels out{fb, pictures};
    // A null pictures pointer switches picture draws off, which keeps ToPixels from dereferencing
    // it.
    return walk_ui(w, fb.width(), fb.height(), pictures != nullptr, out);
}

// For the key to stand for a frame, width, height and pictures must match those of the draw:
// scaling, picture sizes and the choice between picture and texture depend on them.
void key_ui_elements(World& w, int width, int height, bool pictures, std::vector<uint64_t>& key) {
    ToKey out{FrameKey(key)};
    walk_ui(w, width, height, pictures, out);
}

}  // namespace morsel::render
