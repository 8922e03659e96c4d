// The hierarchy dump (see inspect.hpp). Reads objects and registered fields only, never changes
// them; called from tools and tests between frames.
#include "engine/content/inspect.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/content/content_source.hpp"

namespace morsel {

namespace {

// Turns live objects, components and field values into indented text. inspect_scene loads a scene
// into a temporary World and passes it to describe_scene, which walks the roots through
// describe_object; that recurses into children and prints registered fields with describe_value.
// The small helpers format numbers, vectors, references and assets so that they read alike
// wherever they appear.
std::string num(float f) {
    if (std::fabs(f) < 5e-5f) f = 0;  // no "-0" or "1e-07" from rotation round trips
    char buf[32];
    // %g keeps six significant digits and drops trailing zeros, so 0.1f prints as 0.1 and 2.0f as
    // 2.
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
    return buf;
}

std::string vec(Vec3 v) { return "[" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + "]"; }

// Joins the names from the root down, as in Canvas/PlayButton. The topmost ancestor is then looked
// up among the world's roots, and an object whose ancestor isn't there gets the "template" prefix.
std::string path_of(const Object& o) {
    std::string p = o.name();
    for (const Object* q = o.parent(); q; q = q->parent()) p = q->name() + "/" + p;
    const Object* root = &o;
    while (root->parent()) root = root->parent();
    const auto& roots = root->world().roots();
    // Prototypes sit outside the hierarchy.
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) p = "template " + p;
    return p;
}

// Tries the id as an object first, then as a component, which prints its object's path and type
// name. Zero means nothing was set, while a nonzero id that resolves to neither is shown as
// destroyed.
std::string ref(HandleId id) {
    if (!id) return "none";
    if (auto* o = static_cast<Object*>(Slots::resolve(id, true))) return path_of(*o);
    if (auto* c = static_cast<Component*>(Slots::resolve(id, false)))
        return path_of(c->object()) + " " + (c->type() ? c->type()->name : std::string("?"));
    return "(destroyed)";
}

template <class P>
std::string asset(const char* kind, const P& p) {
    return p ? std::string(kind) + " \"" + p->name + "\"" : "none";
}

}  // namespace

std::string describe_value(const Value& v) {
    struct Visit {
        std::string operator()(std::monostate) const { return "none"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(int i) const { return std::to_string(i); }
        std::string operator()(float f) const { return num(f); }
        // Dumping through JSON adds the quotes and escapes line breaks, so a string value stays on
        // one line.
        std::string operator()(const std::string& s) const { return nlohmann::json(s).dump(); }
        std::string operator()(Vec3 x) const { return vec(x); }
        std::string operator()(Color c) const {
            return "[" + num(c.r) + ", " + num(c.g) + ", " + num(c.b) + ", " + num(c.a) + "]";
        }
        std::string operator()(const RefValue& r) const { return ref(r.id); }
        std::string operator()(const MaterialRef& m) const { return asset("material", m); }
        std::string operator()(const MeshRef& m) const { return asset("mesh", m); }
        std::string operator()(const ClipRef& m) const { return asset("clip", m); }
        std::string operator()(const SpriteRef& m) const { return asset("sprite", m); }
        std::string operator()(const TextureRef& t) const {
            return t ? "texture " + std::to_string(t->width) + "x" + std::to_string(t->height) : "none";
        }
        std::string operator()(const BindingValue& b) const {
            // A binding counts as empty when it has neither target nor operation; with only one of
            // them it is still printed.
            if (!b.b || (!b.b->target && b.b->op.empty())) return "none";
            std::string arg = b.b->arg.empty() ? "" : describe_value(b.b->arg);
            // Several arguments read as a call: op(2, A, "x"), not op([2, A, "x"]).
            if (b.b->arg.get<ValueList>()) arg = arg.substr(1, arg.size() - 2);
            return ref(b.b->target) + " " + b.b->component + "." + b.b->op + "(" + arg + ")";
        }
        std::string operator()(const JsonValue& j) const {
            if (!j.j) return "null";
            std::string s = j.j->dump();
            // The cut text is 157 characters plus three dots, exactly the 160 that would have been
            // allowed whole.
            return s.size() > 160 ? s.substr(0, 157) + "..." : s;
        }
        std::string operator()(const ValueList& l) const {
            std::string s = "[";
            for (size_t i = 0; i < l.size(); ++i) s += (i ? ", " : "") + describe_value(l[i]);
            return s + "]";
        }
    };
    return std::visit(Visit{}, v.v);
}

// Position, rotation and scale appear only when they differ from zero, identity and one.
// Components come before children, and each depth adds two spaces: at depth 2 the name is indented
// by 4, its components' plus signs by 6 and their fields by 10.
std::string describe_object(const Object& o, int depth) {
    std::string pad(static_cast<size_t>(depth) * 2, ' ');
    std::string s = pad + o.name() + "  tag=" + o.tag() + (o.active_self() ? "  active" : "  inactive");
    if (o.kept_across_loads()) s += "  kept";
    if (o.local_position() != Vec3{}) s += "  position=" + vec(o.local_position());
    if (!(o.local_rotation() == Quat{})) s += "  rotation=" + vec(o.local_euler_angles());
    if (o.local_scale() != Vec3{1, 1, 1}) s += "  scale=" + vec(o.local_scale());
    s += "\n";
    for (auto& c : o.components()) {
        s +=
            pad + "  + " + (c->type() ? c->type()->name : std::string("?")) + (c->enabled() ? "" : "  disabled") + "\n";
        // Without a type there is no field list to read, so such a component shows only its "?"
        // line.
        if (!c->type()) continue;
        for (auto& f : c->type()->fields)
            s += pad + "      " + f.name + " = " + describe_value(f.get(*c)) + (f.state ? "  (state)" : "") + "\n";
    }
    for (auto* ch : o.children()) s += describe_object(*ch, depth + 1);
    return s;
}

std::string describe_scene(const World& w) {
    std::string s;
    if (!w.scene_name().empty())
        s += "scene \"" + w.scene_name() + "\" (build index " + std::to_string(w.scene_index()) + ")\n";
    for (auto* r : w.roots()) s += describe_object(*r);
    return s;
}

// On failure out holds the error lines, one per problem, and the result is false; on success it
// holds the dump.
bool inspect_scene(const std::filesystem::path& dir, const std::string& name, std::string& out) {
    ContentSource src(dir);
    out.clear();
    // Broken settings or assets end the run here, before a World is made from them.
    if (!src.ok()) {
        for (auto& e : src.setup_errors()) out += e.to_string() + "\n";
        return false;
    }
    World w(src.settings());
    w.begin_build();  // never ended: the dump shows the authored state, nothing has run
    ContentProblems p;
    // Collects the scene's problems instead of stopping at the first, so one run can list several.
    p.stop_at_first = false;
    if (!src.build_scene_into(w, name, p)) {
        for (auto& e : p.errors) out += e.to_string() + "\n";
        return false;
    }
    // Stays -1 for a scene that exists as a file but isn't in the build list; it can still be
    // inspected.
    int index = -1;
    for (size_t i = 0; i < src.settings().build_list.size(); ++i)
        if (src.settings().build_list[i] == name) index = static_cast<int>(i);
    out = "scene \"" + name + "\" (build index " + std::to_string(index) + ")\n" + describe_scene(w);
    return true;
}

}  // namespace morsel
