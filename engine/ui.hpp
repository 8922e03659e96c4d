// User-interface elements (images, labels, buttons) and the pointer events they receive.
// Elements only hold what content and the renderer need; drawing lives in the renderer.
// Ui::dispatch runs in the pointer phase, after presses on collision volumes.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/graphic.hpp"

namespace morsel {

class World;
class Input;

// An axis-aligned rectangle in the project's screen pixels, origin top-left, y down.
struct ScreenRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    float center_x() const { return x + w * 0.5f; }
    float center_y() const { return y + h * 0.5f; }
};

// A graphic with a place on screen. Draw order is hierarchy order: later elements are on top.
class UiElement : public Graphic {
public:
    // Authored rectangle, screen pixels. Identity transforms leave it where it is authored.
    float rect_x = 0, rect_y = 0, rect_w = 100, rect_h = 100;

    // The authored rectangle scaled about its centre by the object's scale (x, y) and moved by the
    // object's world position (pixels, y up as transforms are), so tweens of position or scale
    // move and shrink what is drawn and what catches the pointer.
    ScreenRect screen_rect() const;
    // Active in the hierarchy, enabled, a ray target and not collapsed to nothing.
    bool catches_rays() const;
};

// A value from 0 to 1: setting it from content or code keeps it in range.
struct Fraction {
    float value = 1;
};

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial };

class Image : public UiElement {
public:
    SpriteRef sprite;
    ImageType image_type = ImageType::Simple;
    FillMethod fill_method = FillMethod::Horizontal;

    float fill_amount() const { return fill_.value; }
    // Clamped into 0..1; NaN reads as 0.
    void set_fill_amount(float v);

private:
    friend void register_ui_types();
    Fraction fill_;
};

class RawImage : public UiElement {
public:
    TextureRef texture;
    // Nine-slice: corners of `slice` texels stay `slice_px` screen pixels while the rest stretches.
    float slice = 0, slice_px = 0;
    // A small picture of this object (and what it holds), drawn by the renderer, in place of the
    // texture: a choice tile showing what it chooses. Drawn once, even while the object is hidden.
    Ref<Object> picture_of;
};

enum class TextAlign {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

// What plain and rich-text labels share. Scenarios read `text` through this base.
class Label : public UiElement {
public:
    std::string text;
    int font_size = 32;  // pixels
    TextAlign alignment = TextAlign::UpperLeft;
    // For labels over the 3D scene: a dark ring round the letters, a shadow below them.
    float outline = 0;  // pixels
    Color outline_color{0.17f, 0.11f, 0.08f, 1};
    float shadow_x = 0, shadow_y = 0;
    Color shadow_color{0, 0, 0, 0};
    // A smaller size (down to half) until the text fits its rect, instead of cutting it.
    bool shrink_to_fit = true;
};

// A plain label: the string is shown as it is.
class Text : public Label {};

// A label whose string may carry simple tags (<b>, <i>, <color=#ff0000>, <size=40>, ...).
// Typing effects work on the raw string, so the tags stay in `text`.
class RichText : public Label {
public:
    // The text without its tags: what a reader sees.
    std::string plain_text() const;
};
// Removes <tag>, </tag> and <tag=value>; a '<' that does not open such a tag stays.
std::string strip_rich_text_tags(const std::string& s);

// A clickable element. It catches the pointer through the graphic on its own object (usually an
// Image); presses on graphics below it in the hierarchy (its label) count as presses on it.
class Button : public Component {
public:
    bool interactable = true;
    // Run in order. A non-interactable or disabled button runs none of them.
    std::vector<Binding> on_click;
    std::vector<Binding> on_pointer_down;
    std::vector<Binding> on_pointer_up;
};

// Calls a binding: the first component of `target` whose type is (or derives from) the registered
// type `component`, its registered operation `op`, with `arg`. Every component also answers
// "set_enabled" (a boolean) unless it registers its own. Component "Object" (or empty) reaches
// the object itself: op "set_active" with a boolean. A target, component or operation that is
// missing does nothing. Returns whether an operation ran.
bool invoke_binding(World& w, const Binding& b);

class Ui {
public:
    explicit Ui(World& w) : world_(w) {}

    // Pointer down, up and click on the top-most element that catches rays.
    // Press: on_ui_pointer_down to the behaviours of the element's handler object (the nearest
    // object from the element upwards with a Button, else the element's own object) and that
    // button's on_pointer_down bindings. Release: on_ui_pointer_up and on_pointer_up to the
    // pressed handler wherever the pointer is, then a click (on_ui_click, on_click) when the
    // release is over the same handler. A non-interactable or disabled button swallows the
    // click and runs no bindings; behaviours still see down and up.
    void dispatch(Input& in);

    // The top-most element under a screen point (pixels, top-left) that catches rays.
    UiElement* element_at(float x, float y) const;
    // Whether the pointer, while down or in the frame it went up, is over such an element.
    bool pointer_over_ui() const;
    // Active, enabled elements in draw order (back to front), for the renderer.
    std::vector<UiElement*> draw_list() const;
    // The centre of the first element on `o` (screen pixels), for tools that click by name.
    std::optional<std::pair<float, float>> screen_point(const Object& o) const;
    // The handler object that the current press went to, if it is still alive.
    Object* pressed() const;

    // The nearest object from `o` upwards that carries a Button, else `o`.
    static Object* handler_for(Object& o);

private:
    void send(Object& handler, int event);

    World& world_;
    HandleId pressed_{};
};

// Called by register_engine_types().
void register_ui_types();

// Tween of an image's fill amount: left for the integrator until the tween service lands. It is
// a generic float tween on Ref<Image> with getter fill_amount() and setter set_fill_amount(), so
// the image keeps the value within 0..1 while it runs:
//   Tween fill_amount(Image& img, float end, float seconds);

}  // namespace morsel
