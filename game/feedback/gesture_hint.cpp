// The hint's hand: placed over its target each frame (a screen element's centre, or a 3D
// object seen through the main camera) and moved by a short loop of its own, so it follows
// targets that move and needs no tween to clean up when it goes.
#include "game/feedback/gesture_hint.hpp"

#include <cmath>

#include "engine/camera.hpp"
#include "engine/physics.hpp"
#include "engine/services/services.hpp"
#include "engine/ui.hpp"
#include "game/feedback/screen_point.hpp"
#include "game/keys.hpp"

namespace morsel::game {

namespace {

constexpr const char* kHandTemplate = "gesturehand";
constexpr const char* kLastDayKey = "morsel.hints.lastday";

// 0..1..0 over one loop: how far the finger is pressed in.
float press_curve(float t) { return 0.5f - 0.5f * std::cos(t * 6.2831853f); }

}  // namespace

std::string GestureHint::store_key(std::string_view name) { return "morsel.hint." + std::string(name); }

void GestureHint::reset_all(World& w) {
    if (!w.has_services() || !w.services().prefs) return;
    PrefStore& p = *w.services().prefs;
    for (const PrefEntry& e : p.entries())
        if (e.key.rfind("morsel.hint.", 0) == 0 && e.is_int && e.int_value != 0) p.set_int(e.key, 0);
}

void GestureHint::note_day(World& w, int today) {
    if (!w.has_services() || !w.services().prefs) return;
    int last = read_named_int(w, kLastDayKey);
    if (last > 0 && today - last >= kHintAbsenceDays) reset_all(w);
    if (today != last) write_named_int(w, kLastDayKey, today);
}

Object* GestureHint::find_target(const Ref<Object>& ref, const std::string& tag, const std::string& name) const {
    Object* o = ref.get();
    if (!o && (!tag.empty() || !name.empty()))
        o = world().find_first(
            [&](Object& c) {
                return !c.destroying() && c.active_in_hierarchy() && (tag.empty() || c.tag() == tag) &&
                       (name.empty() || c.name() == name);
            },
            false);
    if (!o || o->destroying() || !o->active_in_hierarchy()) return nullptr;
    // Not yet its step: the station switches a thing's collider or button on when it may be used.
    if (auto* c = o->get_component<Collider>(); c && !c->enabled()) return nullptr;
    if (auto* b = o->get_component<Button>(); b && (!b->enabled() || !b->interactable)) return nullptr;
    return o;
}

int GestureHint::count_tagged() const {
    int n = 0;
    world().for_each_object(
        [&](Object& o) {
            if (o.tag() == targetTag && find_target(o.ref(), "", "")) ++n;
        },
        false);
    return n;
}

bool GestureHint::read_watch(float& out) const {
    const TypeInfo* type = registry().find(watchType);
    const FieldInfo* fi = type ? type->field(watchField) : nullptr;
    if (!fi) return false;
    const Component* holder = nullptr;
    world().find_first(
        [&](Object& o) {
            for (auto& c : o.components())
                if (type->is_instance_of_me(*c) && c->active_and_enabled()) return holder = c.get(), true;
            return false;
        },
        false);
    if (!holder) return false;
    Value v = fi->get(*holder);
    if (auto p = v.get<int>()) return out = static_cast<float>(*p), true;
    if (auto p = v.get<float>()) return out = *p, true;
    if (auto p = v.get<bool>()) return out = *p ? 1.f : 0.f, true;
    return false;
}

void GestureHint::on_start() {
    done = key.empty() || read_named_int(world(), store_key(key)) != 0;
    // Made even when done, so the hand can be named (and found inactive) either way.
    Object* h = world().instantiate_template(kHandTemplate, &object());
    if (!h) return;
    h->set_name("hint_" + key);
    h->set_active(false);
    hand = h->ref();
}

void GestureHint::finish() {
    done = true;
    shown = false;
    if (Object* h = hand.get()) h->set_active(false);
    write_named_int(world(), store_key(key), 1);
}

void GestureHint::on_frame_tick() {
    if (done) return;
    // Success is a change from the value seen when the hint was first armed, whether or not the
    // hand was already up: a player who does it unprompted needs no hint.
    float now = 0;
    bool readable = read_watch(now);
    if (readable && !armed) armed = true, watched_start = now;
    if (armed && readable && now != watched_start) return finish();
    // The next step's object counts only once it was seen hidden, so one left on from an
    // earlier step does not end the hint before it was shown.
    if (Object* next = doneWhenActive.get()) {
        if (!next->active_in_hierarchy())
            armed = armed || watchType.empty();
        else if (armed)
            return finish();
    } else if (watchType.empty()) {
        armed = true;
    }

    Object* h = hand.get();
    Object* from = find_target(target, targetTag, targetName);
    Object* to = gesture == "drag" ? find_target(dragTo, dragToTag, dragToName) : nullptr;
    auto a = from ? screen_of(world(), *from) : std::nullopt;
    auto b = to ? screen_of(world(), *to) : std::nullopt;
    bool ready = armed && a && (gesture != "drag" || b);
    // A station switches a tapped thing's collider off (or retags it) as it takes the tap; with
    // a tag, any one of them taken counts.
    int takers = doneWhenTaken && !targetTag.empty() ? count_tagged() : 0;
    if (doneWhenTaken && shown && (targetTag.empty() ? from != shownOn.get() : takers < shownTakers)) return finish();
    if (!ready) {
        waited = 0;
        if (h && shown) h->set_active(false);
        shown = false;
        return;
    }
    float dt = world().time().delta;
    waited += dt;
    if (!h || waited < delay) return;
    if (!shown) {
        // Another hint of the same gesture may have been done since this one started.
        if (read_named_int(world(), store_key(key)) != 0) return void(done = true);
        shown = true, phase = 0, h->set_active(true);
    }
    phase += dt;
    shownOn = from->ref();
    shownTakers = takers;

    float x = a->first, y = a->second, press = 0, ring = 0;
    if (gesture == "drag") {
        // Press at the start, carry to the end, lift, and come back: 2.4 s a loop.
        float t = std::fmod(phase, 2.4f);
        float k = t < 0.4f ? 0.f : t < 1.8f ? (t - 0.4f) / 1.4f : 1.f;
        k = k * k * (3 - 2 * k);
        x += (b->first - x) * k;
        y += (b->second - y) * k;
        press = t < 0.3f ? t / 0.3f : t < 1.9f ? 1.f : std::max(0.f, 1 - (t - 1.9f) / 0.3f);
        ring = press;
    } else if (gesture == "hold") {
        // Press and stay down while the ring grows: the finger must not lift.
        float t = std::fmod(phase, 2.2f);
        press = t < 0.3f ? t / 0.3f : t < 1.9f ? 1.f : std::max(0.f, 1 - (t - 1.9f) / 0.3f);
        ring = t < 0.3f ? 0.f : std::min(1.f, (t - 0.3f) / 1.6f);
    } else {
        float t = std::fmod(phase, 1.1f) / 1.1f;
        press = press_curve(t);
        ring = t > 0.4f && t < 0.8f ? (t - 0.4f) / 0.4f : 0.f;
    }
    // The finger tip sits on the point; pressing lowers the hand a little and shrinks it, as if
    // it went into the screen.
    float lift = (1 - press) * 36;
    h->set_position({x + lift * 0.4f, -(y + lift), 0});
    float s = 1 - 0.08f * press;
    h->set_local_scale({s, s, 1});
    if (Object* r = h->find_child("ring")) {
        float rs = 0.4f + 1.4f * ring;
        r->set_local_scale({rs, rs, 1});
        r->set_position({x, -y, 0});
        if (auto* img = r->get_component<Image>()) img->color.a = ring > 0 ? 0.7f * (1 - ring) + 0.15f : 0.f;
    }
}

void HintSettings::showHintsAgain() {
    GestureHint::reset_all(world());
    if (Object* n = doneNote.get()) n->set_active(true);
}

void register_GestureHint() {
    using G = GestureHint;
    registry()
        .add<G>("GestureHint")
        .field("key", &G::key)
        .field("gesture", &G::gesture)
        .field("target", &G::target)
        .field("targetTag", &G::targetTag)
        .field("targetName", &G::targetName)
        .field("dragTo", &G::dragTo)
        .field("dragToTag", &G::dragToTag)
        .field("dragToName", &G::dragToName)
        .field("watchType", &G::watchType)
        .field("watchField", &G::watchField)
        .field("doneWhenActive", &G::doneWhenActive)
        .field("doneWhenTaken", &G::doneWhenTaken)
        .field("delay", &G::delay)
        .state("hand", &G::hand)
        .state("shown", &G::shown)
        .state("done", &G::done)
        .needs_template(kHandTemplate)
        .error_check([](const G& g, std::vector<std::string>& e) {
            if (g.key.empty()) e.push_back("key: a hint needs a name to be remembered by");
            if (g.gesture != "tap" && g.gesture != "hold" && g.gesture != "drag")
                e.push_back("gesture: \"" + g.gesture + "\" is not one of \"tap\", \"hold\", \"drag\"");
            if (!g.target && g.targetTag.empty() && g.targetName.empty())
                e.push_back("target: none of target, targetTag, targetName is set");
            if (g.gesture == "drag" && !g.dragTo && g.dragToTag.empty() && g.dragToName.empty())
                e.push_back("dragTo: a drag needs an end (dragTo, dragToTag or dragToName)");
            if (g.watchType.empty() && g.watchField.empty()) {
                if (!g.doneWhenActive && !g.doneWhenTaken)
                    e.push_back("watchType: none of a watched field, doneWhenActive, doneWhenTaken is set");
                return;
            }
            const TypeInfo* t = registry().find(g.watchType);
            if (!t) {
                e.push_back("watchType: no behaviour type named \"" + g.watchType + "\"");
            } else if (const FieldInfo* f = t->field(g.watchField); !f) {
                e.push_back("watchField: \"" + g.watchType + "\" has no field \"" + g.watchField + "\"");
            } else if (f->type != FieldType::Int && f->type != FieldType::Float && f->type != FieldType::Bool) {
                e.push_back("watchField: \"" + g.watchField + "\" is not a number or true/false");
            }
        });
    registry()
        .add<HintSettings>("HintSettings")
        .field("doneNote", &HintSettings::doneNote)
        .op("showHintsAgain", &HintSettings::showHintsAgain);
}

}  // namespace morsel::game
