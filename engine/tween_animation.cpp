// TweenAnimation: turns authored fields into one tween of the TweenService. Its operations run
// wherever they are called (buttons, delayed calls, the first enable); the tween steps in the
// tween phase.
#include "engine/tween_animation.hpp"
#include "engine/graphic.hpp"
#include "engine/world.hpp"

namespace morsel {

namespace {
// Drives one authored property of a scene object by name. The property string is parsed again on
// each use, and the result picks both the service call in play and the branch in read_value and
// write_value. The first play saves the current value in start_. A restart ends the tween, writes
// that saved value back and goes through play again, so play is the one place where a tween is
// created. The by-id operations and the first enable lead to the same two methods.
enum class Prop { Move, LocalMove, LocalX, LocalY, LocalZ, Rotate, LocalRotate, Scale, Color, Fade, Unknown };

// Exact, case-sensitive match, unlike ease names: "Move" gives Unknown, and play then does
// nothing.
Prop parse_property(const std::string& s) {
    static const std::pair<const char*, Prop> kProps[] = {{"move", Prop::Move},
                                                          {"local_move", Prop::LocalMove},
                                                          {"local_move_x", Prop::LocalX},
                                                          {"local_move_y", Prop::LocalY},
                                                          {"local_move_z", Prop::LocalZ},
                                                          {"rotate", Prop::Rotate},
                                                          {"local_rotate", Prop::LocalRotate},
                                                          {"scale", Prop::Scale},
                                                          {"color", Prop::Color},
                                                          {"fade", Prop::Fade}};
    for (auto& [name, p] : kProps)
        if (s == name) return p;
    return Prop::Unknown;
}
}  // namespace

// The tween handle, the autoplay flag and the saved start value are left at their defaults, so a
// copy autoplays by itself and saves its own start. A new authored field must be added to this
// list, or copies will lose it.
TweenAnimation::TweenAnimation(const TweenAnimation& o)
    : Behaviour(o),
      property(o.property),
      end_vec(o.end_vec),
      end_color(o.end_color),
      end_float(o.end_float),
      duration(o.duration),
      ease(o.ease),
      loops(o.loops),
      loop_type(o.loop_type),
      delay(o.delay),
      id(o.id),
      autoplay(o.autoplay) {}

// Fills three floats for transforms and four for colours; false means there was nothing to read.
// Single-axis and fade cases still store the whole position or colour, so write_value can pick its
// component by the usual index.
bool TweenAnimation::read_value(float out[4]) const {
    const Object& o = object();
    auto put3 = [out](Vec3 v) { out[0] = v.x, out[1] = v.y, out[2] = v.z; };
    const Graphic* g = o.get_component<Graphic>();
    switch (parse_property(property)) {
        case Prop::Move: put3(o.position()); return true;
        case Prop::LocalMove:
        case Prop::LocalX:
        case Prop::LocalY:
        case Prop::LocalZ: put3(o.local_position()); return true;
        case Prop::Rotate: put3(o.euler_angles()); return true;
        case Prop::LocalRotate: put3(o.local_euler_angles()); return true;
        case Prop::Scale: put3(o.local_scale()); return true;
        case Prop::Color:
        case Prop::Fade:
            if (!g) return false;
            out[0] = g->color.r, out[1] = g->color.g, out[2] = g->color.b, out[3] = g->color.a;
            return true;
        case Prop::Unknown: return false;
    }
    return false;
}

// Expects the layout read_value fills. Single-axis and fade cases write only their own component
// and keep the others as they are now: with saved (1, 2, 3) and the object at (5, 9, 7),
// local_move_y gives (5, 2, 7).
void TweenAnimation::write_value(const float v[4]) {
    Object& o = object();
    Vec3 p{v[0], v[1], v[2]};
    Graphic* g = o.get_component<Graphic>();
    switch (parse_property(property)) {
        case Prop::Move: o.set_position(p); break;
        case Prop::LocalMove: o.set_local_position(p); break;
        case Prop::LocalX: o.set_local_position({v[0], o.local_position().y, o.local_position().z}); break;
        case Prop::LocalY: o.set_local_position({o.local_position().x, v[1], o.local_position().z}); break;
        case Prop::LocalZ: o.set_local_position({o.local_position().x, o.local_position().y, v[2]}); break;
        case Prop::Rotate: o.set_euler_angles(p); break;
        case Prop::LocalRotate: o.set_local_euler_angles(p); break;
        case Prop::Scale: o.set_local_scale(p); break;
        case Prop::Color:
            if (g) g->color = {v[0], v[1], v[2], v[3]};
            break;
        case Prop::Fade:
            if (g) g->color.a = v[3];
            break;
        case Prop::Unknown: break;
    }
}

void TweenAnimation::play() {
    if (!attached() || tween_.active()) return;
    Prop prop = parse_property(property);
    if (prop == Prop::Unknown) return;
    // Saved once, before the tween changes anything, so later plays don't replace it with an end
    // value. Without a Graphic the read fails for color and fade, the flag stays false and the
    // next play tries again.
    if (!has_start_) has_start_ = read_value(start_);
    TweenOptions opt;
    parse_ease(ease, opt.ease);  // an unknown name keeps the default (validation reports it)
    opt.loops = loops;
    // Any string other than "yoyo" plays as restart; problem() reports the wrong ones.
    opt.loop_type = loop_type == "yoyo" ? LoopType::Yoyo : LoopType::Restart;
    opt.delay = delay;
    opt.id = id;
    TweenService& tw = world().tweens();
    Ref<Object> self = object().ref();
    Ref<Graphic> g(object().get_component<Graphic>());
    switch (prop) {
        case Prop::Move: tween_ = tw.move(self, end_vec, duration, std::move(opt)); break;
        case Prop::LocalMove: tween_ = tw.local_move(self, end_vec, duration, std::move(opt)); break;
        case Prop::LocalX: tween_ = tw.local_move_x(self, end_float, duration, std::move(opt)); break;
        case Prop::LocalY: tween_ = tw.local_move_y(self, end_float, duration, std::move(opt)); break;
        case Prop::LocalZ: tween_ = tw.local_move_z(self, end_float, duration, std::move(opt)); break;
        case Prop::Rotate: tween_ = tw.rotate(self, end_vec, duration, std::move(opt)); break;
        case Prop::LocalRotate: tween_ = tw.local_rotate(self, end_vec, duration, std::move(opt)); break;
        case Prop::Scale: tween_ = tw.scale(self, end_vec, duration, std::move(opt)); break;
        case Prop::Color:
            // With no Graphic no tween is made, so tween_ stays inactive and a later play can try
            // again.
            if (g) tween_ = tw.color(g, end_color, duration, std::move(opt));
            break;
        case Prop::Fade:
            if (g) tween_ = tw.fade(g, end_float, duration, std::move(opt));
            break;
        case Prop::Unknown: break;
    }
}

// The value stays where the last step left it. The saved start is kept, so play continues from
// here while restart goes back.
void TweenAnimation::kill() { tween_.kill(false); }

void TweenAnimation::restart() {
    // The kill must come first, since play returns early while a tween is active. The start value
    // must be written before play, because the new tween begins from the current value. For x
    // going from 0 to 10 and stopped at 6, restart runs 0 to 10, where play alone would run 6 to
    // 10. Before any start is saved, this is a plain play.
    tween_.kill(false);
    if (attached() && has_start_) write_value(start_);
    play();
}

// This component is among those searched, so it starts too if its id matches. Matches already
// running carry on undisturbed.
void TweenAnimation::play_by_id(std::string which) {
    if (!attached()) return;
    for (auto& c : object().components())
        if (auto* a = dynamic_cast<TweenAnimation*>(c.get()); a && a->id == which) a->play();
}

// Each match goes back to its own saved start, running or not.
void TweenAnimation::restart_by_id(std::string which) {
    if (!attached()) return;
    for (auto& c : object().components())
        if (auto* a = dynamic_cast<TweenAnimation*>(c.get()); a && a->id == which) a->restart();
}

void TweenAnimation::on_enable() {
    if (!autoplay || autoplayed_) return;
    // Set even if play ends up starting nothing, so enabling again never retries the autoplay.
    autoplayed_ = true;
    play();
}

// Returns only the first problem found, in the order property, ease, loop type. It looks at the
// strings alone, so it works on a component that isn't attached to an object.
std::string TweenAnimation::problem() const {
    Ease e;
    if (parse_property(property) == Prop::Unknown) return "unknown property \"" + property + "\"";
    if (!parse_ease(ease, e)) return "unknown ease \"" + ease + "\"";
    if (loop_type != "restart" && loop_type != "yoyo") return "loop_type must be \"restart\" or \"yoyo\"";
    return "";
}

void register_tween_types() {
    // Keeps a repeated call from adding the type to the registry a second time.
    static bool done = false;
    if (done) return;
    done = true;
    registry()
        .add<TweenAnimation>("TweenAnimation")
        .field("property", &TweenAnimation::property)
        .field("end_vec", &TweenAnimation::end_vec)
        .field("end_color", &TweenAnimation::end_color)
        .field("end_float", &TweenAnimation::end_float)
        .field("duration", &TweenAnimation::duration)
        .field("ease", &TweenAnimation::ease)
        .field("loops", &TweenAnimation::loops)
        .field("loop_type", &TweenAnimation::loop_type)
        .field("delay", &TweenAnimation::delay)
        .field("id", &TweenAnimation::id)
        .field("autoplay", &TweenAnimation::autoplay)
        .op("play", &TweenAnimation::play)
        .op("kill", &TweenAnimation::kill)
        .op("restart", &TweenAnimation::restart)
        .op("play_by_id", &TweenAnimation::play_by_id)
        .op("restart_by_id", &TweenAnimation::restart_by_id)
        .check([](const TweenAnimation& a, std::vector<std::string>& warnings) {
            // Adds at most one warning per component, since problem() stops at the first fault.
            if (auto p = a.problem(); !p.empty()) warnings.push_back(p);
        });
}

}  // namespace morsel
