// User-interface hit tests, pointer-event dispatch, bindings and the registration of the
// element types. Dispatch runs in the pointer phase; nothing here draws.
#include "engine/ui.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <utility>

#include "engine/behaviour.hpp"
#include "engine/input.hpp"
#include "engine/world.hpp"

namespace morsel {

// ---- elements ----

ScreenRect UiElement::screen_rect() const {
    // The size scales about the centre, so the centre is found first and half the new size taken
    // off. Transforms have y up and the screen y down, hence `- p.y`. A 100x40 rect at (10, 20)
    // with scale 0.5 and position (5, 8) has centre (65, 32) and becomes x 40, y 22, w 50, h 20.
    // `fabs` keeps a mirrored object's size positive.
    Vec3 p = object().position();
    Vec3 s = object().lossy_scale();
    float w = rect_w * std::fabs(s.x), h = rect_h * std::fabs(s.y);
    float cx = rect_x + rect_w * 0.5f + p.x, cy = rect_y + rect_h * 0.5f - p.y;
    return {cx - w * 0.5f, cy - h * 0.5f, w, h};
}

bool UiElement::catches_rays() const {
    if (!raycast_target || !active_and_enabled()) return false;
    ScreenRect r = screen_rect();
    return r.w > 0 && r.h > 0;
}

// NaN is tested apart because it compares false with both limits.
void Image::set_fill_amount(float v) { fill_.value = std::isnan(v) ? 0.f : clamp(v, 0.f, 1.f); }

// One pass that either skips a whole tag or copies one character: "<b>Hi</b> 1<2" gives "Hi 1<2".
std::string strip_rich_text_tags(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '<') {
            size_t j = i + 1;
            if (j < s.size() && s[j] == '/') ++j;
            size_t name = j;
            while (j < s.size() && std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
            // At least one letter must follow the '<' or "</", so "<>" and "<3" are kept as text.
            bool named = j > name;
            // The value also ends at a '<', so an unclosed tag cannot swallow the next one:
            // "<color=<b>x" gives "<color=x".
            if (named && j < s.size() && s[j] == '=')
                while (j < s.size() && s[j] != '>' && s[j] != '<') ++j;
            if (named && j < s.size() && s[j] == '>') {
                i = j + 1;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

std::string RichText::plain_text() const { return strip_rich_text_tags(text); }

// ---- bindings ----

bool invoke_binding(World&, const Binding& b) {
    Object* target = Ref<Object>::from_id(b.target).get();
    if (!target) return false;
    if (b.component.empty() || b.component == "Object") {
        if (b.op != "set_active") return false;
        // An argument that does not hold a bool, such as an empty one or the integer 1, counts as
        // false and still reports that the operation ran.
        auto on = b.arg.get<bool>();
        target->set_active(on ? *on : false);
        return true;
    }
    const TypeInfo* type = registry().find(b.component);
    if (!type) return false;
    // The first component of a matching type decides the result. If it lacks the operation the
    // call fails, and later matches are not tried.
    for (size_t i = 0; i < target->components().size(); ++i) {
        Component* c = target->components()[i].get();
        if (!type->is_instance_of_me(*c)) continue;
        // A subclass registers its own operations; a base type's apply to it as well.
        const OpInfo* op = c->type() ? c->type()->op(b.op) : nullptr;
        if (!op) op = type->op(b.op);
        // Tried after both lookups, so an operation registered under this name wins over the
        // built-in one.
        if (!op && b.op == "set_enabled") {
            auto on = b.arg.get<bool>();
            c->set_enabled(on ? *on : false);
            return true;
        }
        if (!op) return false;
        op->call(*c, b.arg);
        return true;
    }
    return false;
}

// ---- dispatch ----

namespace {
enum Event { Down, Up, Click };
}

// The walk visits a parent before its children and siblings in order, so the last hit is the one
// drawn on top. Where a panel and its child button overlap, the button overwrites the panel in
// `top`.
UiElement* Ui::element_at(float x, float y) const {
    // One captured reference fits the callback in std::function's own storage: a press allocates nothing.
    struct Search {
        float x, y;
        UiElement* top = nullptr;
    } s{x, y};
    world_.for_each_object(
        [&s](Object& o) {
            for (auto& c : o.components())
                if (auto* e = dynamic_cast<UiElement*>(c.get());
                    e && e->catches_rays() && e->screen_rect().contains(s.x, s.y))
                    s.top = e;
        },
        false);
    return s.top;
}

bool Ui::pointer_over_ui() const {
    const Input& in = world_.input();
    if (!in.held() && !in.pressed_this_frame() && !in.released_this_frame()) return false;
    return element_at(in.x(), in.y()) != nullptr;
}

// Same walk as `element_at`, so the last entry is the top-most. Elements that are not ray targets
// or have no size are listed too.
std::vector<UiElement*> Ui::draw_list() const {
    std::vector<UiElement*> out;
    world_.for_each_object(
        [&](Object& o) {
            for (auto& c : o.components())
                if (auto* e = dynamic_cast<UiElement*>(c.get()); e && e->active_and_enabled()) out.push_back(e);
        },
        false);
    return out;
}

std::optional<std::pair<float, float>> Ui::screen_point(const Object& o) const {
    // Neither the active state nor ray catching is checked, so a hidden element still yields a
    // point.
    if (auto* e = o.get_component<UiElement>()) {
        ScreenRect r = e->screen_rect();
        return std::pair{r.center_x(), r.center_y()};
    }
    return std::nullopt;
}

// The press is held as a handle, so a handler destroyed while the pointer is down reads as null
// here.
Object* Ui::pressed() const { return Ref<Object>::from_id(pressed_).get(); }

// A disabled or non-interactable Button still ends the search, so its press does not pass on to a
// Button further up.
Object* Ui::handler_for(Object& o) {
    for (Object* p = &o; p; p = p->parent())
        if (p->get_component<Button>()) return p;
    return &o;
}

void Ui::send(Object& handler, int event) {
    // `keep` tells whether the handler is still alive and is tested before each access, since any
    // call below may run content code.
    Ref<Object> keep(&handler);
    // Bindings and hooks may add or remove components: index, and re-check the object each time.
    for (size_t i = 0; keep && i < handler.components().size(); ++i) {
        Component* c = handler.components()[i].get();
        if (auto* b = dynamic_cast<Behaviour*>(c)) {
            if (!b->active_and_enabled()) continue;
            if (event == Down) b->on_ui_pointer_down();
            if (event == Up) b->on_ui_pointer_up();
            if (event == Click) b->on_ui_click();
        } else if (auto* btn = dynamic_cast<Button*>(c)) {
            if (!btn->interactable || !btn->active_and_enabled()) continue;
            // Copy: a binding may edit the list it came from.
            std::vector<Binding> list = event == Down ? btn->on_pointer_down
                                        : event == Up ? btn->on_pointer_up
                                                      : btn->on_click;
            // Results are ignored: a binding that finds no target does not stop the ones after it.
            // The whole copied list runs even if an early binding disables the button.
            for (auto& bind : list) invoke_binding(world_, bind);
        }
    }
}

// Press and release are handled in turn, so a tap that does both within one frame gets down, up
// and click in that order.
void Ui::dispatch(Input& in) {
    if (in.pressed_this_frame()) {
        UiElement* e = element_at(in.x(), in.y());
        Object* h = e ? handler_for(e->object()) : nullptr;
        // A press that hits no element clears the handle, so its release sends nothing.
        pressed_ = h ? h->id() : HandleId{};
        if (h) send(*h, Down);
    }
    if (!in.released_this_frame()) return;
    Object* h = pressed();
    // Cleared before the up and click calls, so `pressed()` is already null inside them.
    pressed_ = {};
    if (!h) return;
    Ref<Object> keep(h);
    send(*h, Up);
    if (!keep) return;
    // Hit-tested afresh after the up calls, which may have moved or hidden elements. Handlers are
    // compared, not elements, so pressing a button's label and releasing on its image is still a
    // click.
    UiElement* e = element_at(in.x(), in.y());
    if (!e || handler_for(e->object()) != h) return;
    // `send` would skip only the button's own bindings; returning here also keeps `on_ui_click`
    // from the behaviours on the same object.
    if (auto* btn = h->get_component<Button>(); btn && (!btn->interactable || !btn->active_and_enabled())) return;
    send(*h, Click);
}

// ---- registration ----

namespace detail {

// Enumerations are written in content as snake_case names.
template <class E, size_t N>
std::string enum_from(const Value& v, E& m, const std::array<std::pair<E, const char*>, N>& names) {
    // An empty string means success. On failure `m` keeps its old value and the result lists the
    // accepted names, such as "expected one of simple, filled".
    if (auto s = v.get<std::string>())
        for (auto& [e, n] : names)
            if (*s == n) return m = e, "";
    std::string all;
    for (auto& [e, n] : names) all += std::string(all.empty() ? "" : ", ") + n;
    return "expected one of " + all;
}
template <class E, size_t N>
Value enum_to(const E& m, const std::array<std::pair<E, const char*>, N>& names) {
    for (auto& [e, n] : names)
        if (e == m) return std::string(n);
    // A value missing from the table is written as the first name, so each enumerator needs an
    // entry in its table.
    return std::string(names[0].second);
}

constexpr std::array<std::pair<ImageType, const char*>, 2> kImageTypes{{
    {ImageType::Simple, "simple"},
    {ImageType::Filled, "filled"},
}};
constexpr std::array<std::pair<FillMethod, const char*>, 3> kFillMethods{{
    {FillMethod::Horizontal, "horizontal"},
    {FillMethod::Vertical, "vertical"},
    {FillMethod::Radial, "radial"},
}};
constexpr std::array<std::pair<TextAlign, const char*>, 9> kAligns{{
    {TextAlign::UpperLeft, "upper_left"},
    {TextAlign::UpperCenter, "upper_center"},
    {TextAlign::UpperRight, "upper_right"},
    {TextAlign::MiddleLeft, "middle_left"},
    {TextAlign::MiddleCenter, "middle_center"},
    {TextAlign::MiddleRight, "middle_right"},
    {TextAlign::LowerLeft, "lower_left"},
    {TextAlign::LowerCenter, "lower_center"},
    {TextAlign::LowerRight, "lower_right"},
}};

// These specialisations must come before `register_ui_types`, because a specialisation has to be
// declared before the first use that would instantiate it.
#define MORSEL_ENUM_TRAITS(E, table)                                                     \
    template <>                                                                          \
    struct FieldTraits<E> {                                                              \
        static constexpr FieldType type = FieldType::String;                             \
        static std::string from(const Value& v, E& m) { return enum_from(v, m, table); } \
        static Value to(const E& m) { return enum_to(m, table); }                        \
    };
MORSEL_ENUM_TRAITS(ImageType, kImageTypes)
MORSEL_ENUM_TRAITS(FillMethod, kFillMethods)
MORSEL_ENUM_TRAITS(TextAlign, kAligns)
#undef MORSEL_ENUM_TRAITS

template <>
struct FieldTraits<Fraction> {
    static constexpr FieldType type = FieldType::Float;
    // Parsing and its error text come from the float traits; only the range rule is added. Content
    // that writes 1.4 stores 1, and a failed read leaves `m` as it was.
    static std::string from(const Value& v, Fraction& m) {
        float f = 0;
        if (auto err = FieldTraits<float>::from(v, f); !err.empty()) return err;
        m.value = std::isnan(f) ? 0.f : clamp(f, 0.f, 1.f);
        return "";
    }
    static Value to(const Fraction& m) { return m.value; }
};

}  // namespace detail

namespace {
template <class T>
Registry::Builder<T>& element_fields(Registry::Builder<T>& b) {
    // `&T::color` has the type of a pointer to a member of the base class that declares it. The
    // casts turn it into a pointer to a member of `T`, the type this builder registers.
    return b.field("color", static_cast<Color T::*>(&T::color))
        .field("raycast_target", static_cast<bool T::*>(&T::raycast_target))
        .field("rect_x", static_cast<float T::*>(&T::rect_x))
        .field("rect_y", static_cast<float T::*>(&T::rect_y))
        .field("rect_w", static_cast<float T::*>(&T::rect_w))
        .field("rect_h", static_cast<float T::*>(&T::rect_h));
}
template <class T>
Registry::Builder<T>& label_fields(Registry::Builder<T>& b) {
    return element_fields(b)
        .field("text", static_cast<std::string T::*>(&T::text))
        .field("font_size", static_cast<int T::*>(&T::font_size))
        .field("alignment", static_cast<TextAlign T::*>(&T::alignment))
        .field("outline", static_cast<float T::*>(&T::outline))
        .field("outline_color", static_cast<Color T::*>(&T::outline_color))
        .field("shadow_x", static_cast<float T::*>(&T::shadow_x))
        .field("shadow_y", static_cast<float T::*>(&T::shadow_y))
        .field("shadow_color", static_cast<Color T::*>(&T::shadow_color))
        .field("shrink_to_fit", static_cast<bool T::*>(&T::shrink_to_fit));
}
}  // namespace

void register_ui_types() {
    // Repeated calls return early, so the types are added once.
    static bool done = false;
    if (done) return;
    done = true;
    Registry& r = registry();

    auto image = r.add<Image>("Image");
    // `fill_` is private and reachable here because this function is a friend of Image. As a
    // Fraction field it is clamped when content writes it, just as the setter does.
    element_fields(image)
        .field("sprite", &Image::sprite)
        .field("image_type", &Image::image_type)
        .field("fill_method", &Image::fill_method)
        .field("fill_amount", &Image::fill_)
        .op("set_fill_amount", &Image::set_fill_amount);

    auto raw = r.add<RawImage>("RawImage");
    element_fields(raw)
        .field("texture", &RawImage::texture)
        .field("slice", &RawImage::slice)
        .field("slice_px", &RawImage::slice_px)
        .field("picture_of", &RawImage::picture_of);

    auto text = r.add<Text>("Text");
    label_fields(text);
    auto rich = r.add<RichText>("RichText");
    label_fields(rich);

    // Button derives from Component, not UiElement, so it has no rectangle or colour fields to
    // add.
    r.add<Button>("Button")
        .field("interactable", &Button::interactable)
        .field("on_click", &Button::on_click)
        .field("on_pointer_down", &Button::on_pointer_down)
        .field("on_pointer_up", &Button::on_pointer_up);
}

}  // namespace morsel
