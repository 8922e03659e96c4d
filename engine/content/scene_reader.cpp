// Scene and template files into objects (see scene_reader.hpp). A file is read in three passes:
// objects and components first, then field values (every id and path now exists), then the counts
// and checks the component types declare. Runs at load time only.
#include "engine/content/scene_reader.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>

namespace morsel::content {

namespace {

// Content numbers are positions, sizes, times and amounts: the shipped content keeps under two
// thousand, and past a million a float position loses its precision (1e300 even turns infinite).
constexpr double kMaxContentNumber = 1e6;

// Empty when the number may be used, else the reason. Both limits are included, so 1000000 passes
// and 1000001 does not; infinity and NaN fail the isfinite test. The value must already be known
// to be a number, since get<double>() gives 0 for a string or list and that would pass.
std::string out_of_range(const Node& j) {
    double v = j.get<double>();
    if (std::isfinite(v) && std::fabs(v) <= kMaxContentNumber) return "";
    char text[48];
    // Whole numbers print in full, so 2000000 reads as written and not as 2e+06. The 1e18 bound
    // keeps that form short enough for the buffer: 1e300 would need 301 digits, so it goes through
    // %g and prints as 1e+300.
    std::snprintf(text, sizeof text, v == std::floor(v) && std::fabs(v) < 1e18 ? "%.0f" : "%g", v);
    return "the number " + std::string(text) + " is out of the range -1000000 to 1000000 that content numbers keep to";
}

// Call it after read_vec3 has accepted the value: this looks at the size of each number, not at
// how many there are or of what kind. The first element out of range is the one named, counted
// from 0.
std::string vec3_out_of_range(const Node& j) {
    for (size_t i = 0; i < j.size(); ++i)
        if (auto err = out_of_range(j[i]); !err.empty()) return "element " + std::to_string(i) + ": " + err;
    return "";
}

const std::vector<std::string> kFileKeys = {"objects", "assets", "parts"};
const std::vector<std::string> kObjectKeys = {"name",       "id",       "tag",     "active",
                                              "position",   "rotation", "scale",   "keep_across_loads",
                                              "components", "children", "template"};
// Places in kObjectKeys, kept in step with it.
enum ObjectKey : size_t {
    kName,
    kId,
    kTag,
    kActive,
    kPosition,
    kRotation,
    kScale,
    kKeep,
    kComponents,
    kChildren,
    kTemplate,
    kObjectKeyCount
};
// add_component reads its results by number: 0 is the type, 1 the enabled flag, 2 the fields.
// Reordering this list means changing those too.
const std::vector<std::string> kComponentKeys = {"type", "enabled", "fields"};  // in this order

// The values of object `j` under each of `keys`, found in one walk over its members (null where
// absent); true when it has a key that is none of them.
template <size_t N>
bool find_members(const Node& j, const std::vector<std::string>& keys, std::array<const Node*, N>& at) {
    // A name in `keys` past the N-th would write beyond the array, so a key added to a list needs
    // its place in the array as well. `at` must arrive filled with nulls, because absent keys are
    // left untouched.
    assert(keys.size() == N);
    bool unknown = false;
    for (auto it = j.begin(); it != j.end(); ++it) {
        size_t k = 0;
        while (k < keys.size() && keys[k] != it.key()) ++k;
        if (k == keys.size())
            unknown = true;
        else
            at[k] = &*it;
    }
    // Only the fact is returned, not the key. The caller runs check_keys for the messages, which
    // happens rarely and needs an object path that build_object does not have yet at this point.
    return unknown;
}
const std::vector<std::string> kBindingKeys = {"target", "component", "op", "arg"};

// Stricter than is_content_name: a space is refused, so "door_2" is an id and "door 2" is not. The
// ranges are spelled out because the library's isalnum depends on the locale and is undefined for
// negative char values, which UTF-8 bytes can be.
bool is_id(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// Gathered from the registry on each call, so use it only where an unknown type name is being
// reported.
std::vector<std::string> type_names() {
    std::vector<std::string> out;
    for (auto* t : registry().all()) out.push_back(t->name);
    return out;
}

const char* kRefForms = "an object reference (\"#id\", \"path:Root/Child\" or {\"template\": name})";

// Builds one scene with its parts, or one template. Pass 1 creates the objects and queues each
// component in pending_; passes 2 and 3 walk that queue. The queue holds plain pointers into the
// parsed documents, so the Doc given to build() must stay alive until it returns. One builder
// serves one file: ids, roots and paths gather here and are never cleared.
class FileBuilder {
public:
    FileBuilder(LoadContext& cx, std::string rel, bool is_template)
        : cx_(cx), rel_(std::move(rel)), files_{rel_}, is_template_(is_template), local_(&cx.assets) {}

    // Builds the file's objects. For a template, `on_root` receives the prototype as soon as its
    // objects exist, so its own fields may refer to it. False when anything was wrong.
    bool build(const Node& doc, const std::function<void(Object*)>& on_root = {}) {
        // The error list is shared with whatever was loaded before, so success is judged by
        // whether it grew during this build, not by whether it is empty. Warnings do not count.
        size_t errors_before = cx_.out.errors.size();
        if (!doc.is_object()) {
            error("", "", "expected an object with \"objects\", found " + json_kind(doc));
            return false;
        }
        check_keys(doc, kFileKeys, rel_, "", "", cx_.out);
        // Asset names must be in the table before pass 2, where fields look them up. Parts read
        // theirs into the same table, so a scene's field can name an asset that one of its parts
        // declares, and the other way round.
        if (auto it = doc.find("assets"); it != doc.end()) local_.read(*it, rel_, "assets.", cx_.out);
        auto objs = doc.find("objects");
        if (objs == doc.end() || !objs->is_array()) {
            error("", "objects",
                  "expected a list of objects, found " + (objs == doc.end() ? "nothing" : json_kind(*objs)));
            return false;
        }
        // get_template hands out a single prototype, roots_[0], so a second root would have no way
        // to be reached.
        if (is_template_ && objs->size() != 1) {
            error("", "objects", "a template holds exactly one root object, found " + std::to_string(objs->size()));
            return false;
        }
        for (size_t i = 0; i < objs->size() && !cx_.out.full(); ++i)
            build_object((*objs)[i], nullptr, "", "objects[" + std::to_string(i) + "]", is_template_);
        // Parts come after the scene's own objects but before any field is set. A reference in the
        // scene to an id in a part, or between two parts, therefore finds its object whatever the
        // order.
        if (!build_parts(doc)) return false;
        // Pass 1 is over here and the prototype has all its objects, but none of the field values
        // from this file. From this call on get_template may return it for references, though not
        // for copies.
        if (is_template_ && !roots_.empty() && on_root) on_root(roots_[0]);
        for (auto& p : pending_) {
            if (cx_.out.full()) break;
            set_fields(p);
        }
        // A loop of its own, not a step inside the one above: a type's check may look at other
        // components, so by now the fields of every queued component have been through set_fields.
        for (auto& p : pending_) {
            if (cx_.out.full()) break;
            run_checks(p);
        }
        // Objects already made are not removed on failure. They stay in roots(), and the caller
        // discards them.
        return cx_.out.errors.size() == errors_before;
    }

    const std::vector<Object*>& roots() const { return roots_; }

    // A scene may include parts, "parts": ["eatview"] reading parts/eatview.json: their objects join
    // the scene and share its ids, so references cross the files freely. Scenes may share a part.
    bool build_parts(const Node& doc) {
        // Creates the parts' objects only; their fields wait in pending_ with the scene's. A false
        // return makes build() stop before pass 2, so one unusable part is reported without a
        // string of unresolved references caused by the objects it would have brought.
        auto parts = doc.find("parts");
        if (parts == doc.end()) return true;
        if (is_template_ || !parts->is_array()) {
            error("", "parts", is_template_ ? "a template cannot have parts" : "expected a list of part names");
            return false;
        }
        // All names are checked before the first part is read, so a bad third entry is reported
        // without building the first two.
        std::vector<std::string> names;
        for (size_t i = 0; i < parts->size(); ++i) {
            const Node& p = (*parts)[i];
            std::string slot = "parts[" + std::to_string(i) + "]";
            if (!p.is_string() || !is_content_name(p.get<std::string>())) {
                error("", slot, "a part name is letters, digits, spaces, '_' and '-', found " + p.dump());
                return false;
            }
            // Reading a part twice would create its objects twice, and every id in it would then
            // clash with itself.
            if (std::find(names.begin(), names.end(), p.get<std::string>()) != names.end()) {
                error("", slot, "the part \"" + p.get<std::string>() + "\" is already included");
                return false;
            }
            names.push_back(p.get<std::string>());
        }
        const std::string scene_rel = rel_;
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string& name = names[i];
            std::string slot = "parts[" + std::to_string(i) + "]";
            // The previous turn left rel_ at its part. Problems with the list entry itself, such
            // as a part that does not exist, belong to the scene file that names it.
            rel_ = scene_rel;
            // Noted before the file is looked for, so a missing or malformed part is in the list
            // too.
            cx_.out.parts_read.push_back(name);
            std::string part_rel = "parts/" + name + ".json";
            std::error_code ec;
            if (!std::filesystem::is_regular_file(cx_.dir / part_rel, ec)) {
                error("", slot, "no part \"" + name + "\": " + part_rel + " does not exist");
                return false;
            }
            auto read = cx_.docs.read(cx_.dir, part_rel, cx_.out);
            if (!read) return false;
            part_docs_.push_back(read);  // pending fields point into it
            const Node& part = read->root();
            // rel_ takes a copy for the messages, while the deque entry stays put for the pending
            // components that point at it. This has to come before the part's objects are built,
            // because add_component takes files_.back() as the file of origin.
            rel_ = files_.emplace_back(part_rel);
            if (!part.is_object()) {
                error("", "", "expected an object with \"objects\", found " + json_kind(part));
                return false;
            }
            // "parts" is not among the allowed keys here, so a part that tries to include others
            // gets an unknown-key error and its list is not followed. Inclusion is one level deep.
            check_keys(part, {"objects", "assets"}, rel_, "", "", cx_.out);
            if (auto it = part.find("assets"); it != part.end()) local_.read(*it, rel_, "assets.", cx_.out);
            auto objs = part.find("objects");
            if (objs == part.end() || !objs->is_array()) {
                error("", "objects", "expected a list of objects");
                return false;
            }
            for (size_t k = 0; k < objs->size() && !cx_.out.full(); ++k)
                build_object((*objs)[k], nullptr, "", "objects[" + std::to_string(k) + "]", false);
        }
        rel_ = scene_rel;
        return true;
    }

private:
    // One component waiting for its fields and checks. `fields` is null when the file gave none or
    // gave something that is no object; the component is queued all the same, because its minimum
    // counts and checks still apply.
    struct Pending {
        Component* c;
        const TypeInfo* type;
        const Node* fields;
        const std::string* path;  // in paths_
        const std::string* rel;   // in files_: the file it came from (a scene may be split into parts)
    };

    // Reports against the file rel_ names at this moment. Passes 2 and 3 mix components of several
    // files, so they set rel_ from the pending entry before they call this.
    void error(const std::string& path, const std::string& field, std::string msg) {
        cx_.out.errors.push_back({rel_, path, field, std::move(msg)});
    }

    // ---- pass 1: objects and components ----

    void build_object(const Node& j, Object* parent, const std::string& parent_path, const std::string& slot,
                      bool template_root) {
        // Far deeper than any real scene; each level is a stack frame here and in the world.
        constexpr int kMaxObjectDepth = 200;
        // depth_ counts the objects being built around this one. A root enters with 0 and the
        // 200th level with 199; the 201st finds 200 and is refused along with everything below it.
        if (depth_ >= kMaxObjectDepth) {
            error(parent_path, slot, "objects nest more than " + std::to_string(kMaxObjectDepth) + " deep");
            return;
        }
        // Takes the level back on each way out of the function, including the early returns. A
        // level left behind would make later siblings look deeper than they are.
        struct Nested {
            int& depth;
            ~Nested() { --depth; }
        } nested{++depth_};
        if (!j.is_object()) {
            error(parent_path, slot, "expected an object, found " + json_kind(j));
            return;
        }
        std::array<const Node*, kObjectKeyCount> at{};
        bool unknown = find_members(j, kObjectKeys, at);
        const Node* name_it = at[kName];
        // Tests that the key is present, not its value: "template": null counts as a copy and is
        // then reported as a wrong template name.
        bool copy = at[kTemplate];
        std::string name;
        // A bad or missing name is reported and replaced by the slot, such as "children[2]", so
        // the rest of the object is still checked in the same run. A copy may leave its name out
        // without an error and keeps the one its template gives.
        if (name_it && name_it->is_string() && !name_it->str().empty()) {
            name = name_it->get<std::string>();
        } else if (name_it) {
            error(parent_path, slot + ".name", "expected a non-empty string, found " + json_kind(*name_it));
            name = slot;
        } else if (!copy) {
            error(parent_path, slot, "an object needs a \"name\"");
            name = slot;
        }

        Object* o = nullptr;
        if (copy) {
            const Node& t = *at[kTemplate];
            std::string err;
            Object* proto = nullptr;
            if (template_root)
                err = "a template's root cannot itself be a copy of a template";
            else if (!t.is_string())
                err = "expected a template name, found " + json_kind(t);
            else
                proto = get_template(cx_, t.get<std::string>(), true, err);
            // The object does not exist yet, so a path for the message is put together by hand,
            // with the slot standing in for a missing name: "Room/children[2]", for example.
            std::string here =
                parent_path.empty() ? (name.empty() ? slot : name) : parent_path + "/" + (name.empty() ? slot : name);
            // With no prototype and an empty `err`, get_template has already put the template's
            // own problems in the error list, so nothing is added here. An ordinary object takes
            // the copy's place, so that its other keys and its children are still read.
            if (!err.empty()) error(here, "template", err);
            if (proto) {
                o = cx_.world.instantiate(*proto, parent);
                if (!name.empty()) o->set_name(name);
            } else {
                o = cx_.world.create_object(name.empty() ? slot : name, parent);
            }
        } else if (template_root) {
            o = cx_.world.create_prototype(name);
            o->keep_across_loads();  // templates outlive the scene that first asked for them
        } else {
            o = cx_.world.create_object(name, parent);
        }
        // Roots of parts land here too, after the scene's own. Recording the object as soon as it
        // exists matters for cleanup: whatever goes wrong later, the caller finds it in roots()
        // and can discard it.
        if (!parent) roots_.push_back(o);
        // Built from the parent's, not walked up again for every object: linear in the depth.
        const std::string& path = paths_.emplace_back(parent ? parent_path + "/" + o->name() : o->name());

        if (unknown) check_keys(j, kObjectKeys, rel_, path, "", cx_.out);
        // The first object to claim an id keeps it; a second is reported with the path of the
        // first and can't be reached by that id. Since parts share ids_, the rule holds across the
        // scene and all its parts.
        if (const Node* it = at[kId]) {
            if (!it->is_string() || !is_id(it->str())) {
                error(path, "id", "expected an id of letters, digits, '_' and '-', found " + json_kind(*it));
            } else if (auto [at, fresh] = ids_.try_emplace(it->get<std::string>(), o); !fresh) {
                error(path, "id",
                      "the id \"" + it->get<std::string>() + "\" is already used by " + object_path(*at->second));
            }
        }
        if (const Node* it = at[kTag]) {
            if (it->is_string() && !it->str().empty())
                o->set_tag(it->get<std::string>());
            else
                error(path, "tag", "expected a non-empty string, found " + json_kind(*it));
        }
        if (const Node* it = at[kActive]) {
            if (it->is_boolean())
                o->set_active(it->get<bool>());
            else
                error(path, "active", "expected true or false, found " + json_kind(*it));
        }
        // Reads one transform key if it is there. A missing or refused value leaves the object as
        // it was, which for a copy means the position, rotation or scale from its template.
        auto vec = [&](ObjectKey key, auto&& apply) {
            const Node* it = at[key];
            if (!it) return;
            Vec3 v;
            if (auto err = read_vec3(*it, v); !err.empty())
                error(path, kObjectKeys[key], err);
            else if (auto range = vec3_out_of_range(*it); !range.empty())
                error(path, kObjectKeys[key], range);
            else
                apply(v);
        };
        vec(kPosition, [&](Vec3 v) { o->set_local_position(v); });
        vec(kRotation, [&](Vec3 v) { o->set_local_euler_angles(v); });
        vec(kScale, [&](Vec3 v) { o->set_local_scale(v); });
        if (const Node* it = at[kKeep]) {
            if (!it->is_boolean())
                error(path, "keep_across_loads", "expected true or false, found " + json_kind(*it));
            else if (parent || is_template_)
                error(path, "keep_across_loads", "only a scene's root objects can be kept across loads");
            else if (it->get<bool>())
                o->keep_across_loads();
        }

        // For a copy, these components are attached in addition to those the template brought; an
        // entry of the same type does not change the existing one. Children below work the same
        // way.
        if (const Node* it = at[kComponents]) {
            if (!it->is_array()) {
                error(path, "components", "expected a list of components, found " + json_kind(*it));
            } else {
                for (size_t i = 0; i < it->size(); ++i) add_component(*o, path, (*it)[i], i);
            }
        }
        if (const Node* it = at[kChildren]) {
            if (!it->is_array()) {
                error(path, "children", "expected a list of objects, found " + json_kind(*it));
            } else {
                for (size_t i = 0; i < it->size() && !cx_.out.full(); ++i)
                    build_object((*it)[i], o, path, "children[" + std::to_string(i) + "]", false);
            }
        }
    }

    // Attaches the component at once and leaves its fields for pass 2, since they may refer to
    // objects that come later in the file. An entry whose type can't be used is reported and
    // skipped, and the object goes on without it.
    void add_component(Object& o, const std::string& path, const Node& j, size_t i) {
        std::string slot = "components[" + std::to_string(i) + "]";
        if (!j.is_object()) {
            error(path, slot, "expected a component {\"type\": ..., \"fields\": {...}}, found " + json_kind(j));
            return;
        }
        std::array<const Node*, 3> at{};
        if (find_members(j, kComponentKeys, at)) check_keys(j, kComponentKeys, rel_, path, slot + ".", cx_.out);
        const Node* t = at[0];
        if (!t || !t->is_string()) {
            error(path, slot, "a component needs a \"type\" naming a component type");
            return;
        }
        const TypeInfo* type = registry().find(t->str());
        if (!type) {
            error(path, slot,
                  "unknown component type \"" + t->get<std::string>() + "\"" +
                      did_you_mean(t->get<std::string>(), type_names()));
            return;
        }
        if (!type->create) {
            error(path, slot, "the component type " + type->name + " cannot be created from content");
            return;
        }
        // `enabled` is applied right here because it refers to nothing else. Field values are not
        // set yet, so set_enabled runs on a component in its freshly created state.
        Component* c = o.attach(type->create(), *type);
        if (const Node* e = at[1]) {
            if (e->is_boolean())
                c->set_enabled(e->get<bool>());
            else
                error(path, type->name + ".enabled", "expected true or false, found " + json_kind(*e));
        }
        const Node* fields = nullptr;
        if (const Node* f = at[2]) {
            if (f->is_object())
                fields = f;
            else
                error(path, type->name + ".fields", "expected an object of field values, found " + json_kind(*f));
        }
        pending_.push_back({c, type, fields, &path, &files_.back()});
    }

    // ---- pass 2: field values ----

    void set_fields(const Pending& p) {
        if (!p.fields) return;
        rel_ = *p.rel;
        // Names and places are for messages only: made when there is one to write.
        auto names = [&] {
            std::vector<std::string> out;
            for (auto& f : p.type->fields)
                if (!f.state) out.push_back(f.name);
            return out;
        };
        for (auto it = p.fields->begin(); it != p.fields->end() && !cx_.out.full(); ++it) {
            auto where = [&] { return p.type->name + "." + std::string(it.key()); };
            const FieldInfo* f = p.type->field(it.key());
            if (!f) {
                error(*p.path, where(), "unknown field of " + p.type->name + did_you_mean(it.key(), names()));
                continue;
            }
            if (f->state) {
                error(*p.path, where(), "a state field: content cannot set it");
                continue;
            }
            Value v;
            std::string err = convert(*it, *f, v);
            // A value of the right type can still be turned down: set() returns its own reason,
            // which is reported like a conversion error. It is not called when the conversion
            // failed, so the component keeps the value it had.
            if (err.empty()) err = f->set(*p.c, v);
            if (!err.empty() && err != kReported) error(*p.path, where(), err);
        }
    }

    // Compared as a whole string, so it must be handed up unchanged. With a prefix such as
    // "target: " or "element 2: " it would no longer match and would show up as a message of its
    // own.
    static constexpr const char* kReported = "\x01";  // the problem is already in the list

    // Turns a JSON value into the Value a field takes; empty on success. Lists are converted
    // element by element and stop at the first bad one. `out` receives the list only when all
    // elements are good, and an empty list is valid here; run_checks looks at minimum counts.
    std::string convert(const Node& j, const FieldInfo& f, Value& out) {
        if (f.type != FieldType::List) return convert_one(j, f.type, f, out);
        if (!j.is_array()) return "expected a list, found " + json_kind(j);
        if (f.elem == FieldType::List) return "lists of lists cannot be authored";
        ValueList list(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            std::string err = convert_one(j[i], f.elem, f, list[i]);
            if (err == kReported) return err;
            if (!err.empty()) return "element " + std::to_string(i) + ": " + err;
        }
        out = std::move(list);
        return "";
    }

    std::string convert_one(const Node& j, FieldType t, const FieldInfo& f, Value& out) {
        switch (t) {
            case FieldType::Bool:
                if (!j.is_boolean()) return "expected true or false, found " + json_kind(j);
                out = j.get<bool>();
                return "";
            case FieldType::Int:
                // The unsigned test is needed because the cast to long long wraps:
                // 18446744073709551615 becomes -1, which lies between INT_MIN and INT_MAX.
                // out_of_range then narrows the range to a million either way, so the cast to int
                // below can't overflow.
                if (!j.is_number_integer() || j.get<long long>() < INT_MIN || j.get<long long>() > INT_MAX ||
                    (j.is_number_unsigned() && j.get<unsigned long long>() > INT_MAX))
                    return "expected an integer, found " + json_kind(j);
                if (auto err = out_of_range(j); !err.empty()) return err;
                out = j.get<int>();
                return "";
            case FieldType::Float:
                if (!j.is_number()) return "expected a number, found " + json_kind(j);
                if (auto err = out_of_range(j); !err.empty()) return err;
                out = j.get<float>();
                return "";
            case FieldType::String:
                if (!j.is_string()) return "expected a string, found " + json_kind(j);
                out = j.get<std::string>();
                return "";
            case FieldType::Vec3: {
                Vec3 v;
                auto err = read_vec3(j, v);
                if (err.empty()) out = v;
                return err;
            }
            case FieldType::Color: {
                Color c;
                auto err = read_color(j, c);
                if (err.empty()) out = c;
                return err;
            }
            // The field stores the object's id, not a pointer. Null is a valid value and clears
            // the reference, so it is handled before resolve_object, which would report it as a
            // wrong form.
            case FieldType::ObjectRef: {
                if (j.is_null()) return out = Value{}, "";
                std::string err;
                Object* o = resolve_object(j, err);
                if (o) out = RefValue{o->id()};
                return err;
            }
            case FieldType::ComponentRef: {
                if (j.is_null()) return out = Value{}, "";
                std::string err;
                Component* c = resolve_component(j, f, err);
                if (c) out = RefValue{c->id()};
                return err;
            }
            case FieldType::Material:
                return asset(
                    j, "material", out, [&](const std::string& n) { return local_.material(n); },
                    [&] { return local_.material_names(); });
            case FieldType::Mesh:
                return asset(
                    j, "mesh", out, [&](const std::string& n) { return local_.mesh(n); },
                    [&] { return local_.mesh_names(); });
            case FieldType::Clip:
                return asset(
                    j, "audio clip", out, [&](const std::string& n) { return local_.clip(n); },
                    [&] { return local_.clip_names(); });
            case FieldType::Sprite:
                return asset(
                    j, "sprite", out, [&](const std::string& n) { return local_.sprite(n); },
                    [&] { return local_.sprite_names(); });
            case FieldType::Texture:
                if (!j.is_null()) return "textures are made at run time and cannot be authored; write null";
                out = TextureRef{};
                return "";
            case FieldType::Binding: return read_binding(j, out);
            // to_json() makes a copy of its own, so the value does not depend on the parsed
            // document, whose nodes last only as long as its Doc.
            case FieldType::Json: out = JsonValue{std::make_shared<const Json>(j.to_json())}; return "";
            case FieldType::List: return "lists of lists cannot be authored";
        }
        return "unsupported field type";
    }

    // `names` lists the known ones, only asked for when a name is unknown.
    template <class Find, class Names>
    std::string asset(const Node& j, const char* kind, Value& out, Find&& find, Names&& names) {
        if (j.is_null()) return out = Value{}, "";
        if (!j.is_string())
            return std::string("expected ") + (kind[0] == 'a' ? "an " : "a ") + kind + " name, found " + json_kind(j);
        auto p = find(j.get<std::string>());
        if (!p)
            return std::string("unknown ") + kind + " \"" + j.get<std::string>() + "\"" +
                   did_you_mean(j.get<std::string>(), names());
        out = p;
        return "";
    }

    // "#id", "path:Root/Child" or {"template": name}.
    Object* resolve_object(const Node& j, std::string& err) {
        // The size test keeps the short form exact: an object with a further key beside "template"
        // falls through to the message that lists the allowed forms. The longer form with "type"
        // is taken apart by resolve_component.
        if (j.is_object() && j.contains("template") && j.size() == 1) return template_ref(j["template"], err);
        if (!j.is_string()) {
            err = std::string("expected ") + kRefForms + ", found " + json_kind(j);
            return nullptr;
        }
        std::string_view s = j.str();
        // A lone "#" is too short and ends at the general message below, as does "path:" with
        // nothing after it.
        if (s.size() > 1 && s[0] == '#') {
            auto it = ids_.find(s.substr(1));
            if (it != ids_.end()) return it->second;
            std::vector<std::string> known;
            for (auto& [k, v] : ids_) known.push_back(k);
            err = "no object has the id \"" + std::string(s.substr(1)) + "\" in this file" +
                  did_you_mean(s.substr(1), known);
            return nullptr;
        }
        if (s.starts_with("path:") && s.size() > 5) {
            std::string rest(s.substr(5));
            std::vector<std::string> parts;
            // Splits at each slash: "Root/Arm/Hand" gives three names. For the last one slash is
            // npos, and the huge count in substr is cut to what remains. A trailing slash gives an
            // empty last name, which is then looked for like the others.
            for (size_t at = 0;;) {
                size_t slash = rest.find('/', at);
                parts.push_back(rest.substr(at, slash - at));
                if (slash == std::string::npos) break;
                at = slash + 1;
            }
            Object* o = nullptr;
            // Where several roots or children share a name, the first one wins. Roots stand in the
            // order built, so a scene's own root is found before one of the same name in a part.
            for (auto* r : roots_)
                if (r->name() == parts[0]) {
                    o = r;
                    break;
                }
            if (!o) {
                err = "the path \"" + rest + "\" names nothing: this file has no root object \"" + parts[0] + "\"";
                return nullptr;
            }
            for (size_t i = 1; i < parts.size(); ++i) {
                Object* next = nullptr;
                for (auto* c : o->children())
                    if (c->name() == parts[i]) {
                        next = c;
                        break;
                    }
                if (!next) {
                    err = "the path \"" + rest + "\" names nothing: " + object_path(*o) + " has no child \"" +
                          parts[i] + "\"";
                    return nullptr;
                }
                o = next;
            }
            return o;
        }
        err = std::string("expected ") + kRefForms + ", found " + json_kind(j);
        return nullptr;
    }

    // The prototype {"template": name} names.
    Object* template_ref(const Node& name, std::string& err) {
        if (!name.is_string()) {
            err = "expected a template name, found " + json_kind(name);
            return nullptr;
        }
        Object* p = get_template(cx_, name.get<std::string>(), false, err);
        // get_template returns null with an empty `err` when the template's problems are already
        // in the error list. The marker tells the callers that this is a failure and that nothing
        // more should be written.
        if (!p && err.empty()) err = kReported;
        return p;
    }

    // An object reference (its first component of the type the field holds), {"ref": ..., "type": T}
    // or {"template": name, "type": T}.
    Component* resolve_component(const Node& j, const FieldInfo& f, std::string& err) {
        std::string type_name;
        Object* o = nullptr;
        if (j.is_object() && (j.contains("ref") || j.contains("type"))) {
            for (auto it = j.begin(); it != j.end(); ++it)
                if (it.key() != "ref" && it.key() != "type" && it.key() != "template") {
                    err = "unknown key \"" + std::string(it.key()) +
                          "\" in a component reference {\"ref\": ..., \"type\": ...}";
                    return nullptr;
                }
            if (auto t = j.find("type"); t != j.end()) {
                if (!t->is_string()) {
                    err = "expected \"type\" to name a component type, found " + json_kind(*t);
                    return nullptr;
                }
                type_name = t->get<std::string>();
            }
            // Exactly one of the two must be there. Equal answers mean both or neither: {"type":
            // T} alone names no object, and with both present it would be unclear which one is
            // meant.
            if (j.contains("ref") == j.contains("template")) {
                err = "a component reference needs one of \"ref\" or \"template\"";
                return nullptr;
            }
            o = j.contains("ref") ? resolve_object(j["ref"], err) : template_ref(j["template"], err);
        } else {
            o = resolve_object(j, err);
        }
        if (!o) return nullptr;
        if (!type_name.empty()) {
            const TypeInfo* t = registry().find(type_name);
            if (!t) {
                err = "unknown component type \"" + type_name + "\"" + did_you_mean(type_name, type_names());
                return nullptr;
            }
            for (auto& c : o->components())
                if (t->is_instance_of_me(*c)) return c.get();
            err = object_path(*o) + " has no " + t->name + " component";
            return nullptr;
        }
        if (!f.holds) {
            err = "the field does not say which component type it holds: write {\"ref\": ..., \"type\": T}";
            return nullptr;
        }
        for (auto& c : o->components())
            if (f.holds(*c)) return c.get();
        // Looked up for the message only; when the registry does not know the field's type, the
        // text says "matching" instead.
        const TypeInfo* held = registry().find(f.ref_type);
        err = object_path(*o) + " has no " + (held ? held->name : std::string("matching")) + " component";
        return nullptr;
    }

    // One argument of a binding, by its type: empty on success, else "takes ..., found ...".
    std::string read_arg(ArgType type, const Node& a, Value& arg) {
        std::string what = arg_type_name(type);
        std::string bad = std::string("takes ") + (what[0] == 'i' || what[0] == 'o' ? "an " : "a ") + what +
                          ", found " + json_kind(a);
        switch (type) {
            case ArgType::Int:
                if (!a.is_number_integer() || a.get<long long>() < INT_MIN || a.get<long long>() > INT_MAX) return bad;
                arg = a.get<int>();
                return "";
            case ArgType::Float:
                if (!a.is_number()) return bad;
                arg = a.get<float>();
                return "";
            case ArgType::String:
                if (!a.is_string()) return bad;
                arg = a.get<std::string>();
                return "";
            case ArgType::Bool:
                if (!a.is_boolean()) return bad;
                arg = a.get<bool>();
                return "";
            // Unlike an ObjectRef field, an object argument can't be null: resolve_object reports
            // it. Material and mesh arguments go through asset(), which accepts null.
            case ArgType::Object: {
                std::string err;
                Object* x = resolve_object(a, err);
                if (!x) return err;
                arg = RefValue{x->id()};
                return "";
            }
            case ArgType::Material:
                return asset(
                    a, "material", arg, [&](const std::string& n) { return local_.material(n); },
                    [&] { return local_.material_names(); });
            case ArgType::Mesh:
                return asset(
                    a, "mesh", arg, [&](const std::string& n) { return local_.mesh(n); },
                    [&] { return local_.mesh_names(); });
            case ArgType::None: return "";
        }
        return "";
    }

    // Checks a binding completely at load time: target, component type, operation, presence of the
    // component on the target, then the argument. It resolves the target among this file's
    // objects, so it can run only once pass 1 is done. Null gives a binding with nothing in it.
    std::string read_binding(const Node& j, Value& out) {
        if (j.is_null()) return out = BindingValue{}, "";
        if (!j.is_object())
            return "expected a binding {\"target\": ..., \"component\": ..., \"op\": ..., \"arg\": ...}, found " +
                   json_kind(j);
        for (auto it = j.begin(); it != j.end(); ++it)
            if (std::find(kBindingKeys.begin(), kBindingKeys.end(), it.key()) == kBindingKeys.end())
                return "unknown key \"" + std::string(it.key()) + "\" in a binding" +
                       did_you_mean(it.key(), kBindingKeys);
        auto target = j.find("target");
        if (target == j.end()) return "a binding needs a \"target\" object";
        std::string err;
        Object* o = resolve_object(*target, err);
        if (!o) return err == kReported ? err : "target: " + err;
        auto comp = j.find("component");
        if (comp == j.end() || !comp->is_string()) return "a binding needs a \"component\" naming a component type";
        // Two calls every target answers without registering them: the object's own
        // "set_active" and any component's "set_enabled", each with a boolean.
        if (auto opj = j.find("op"); opj != j.end() && opj->is_string()) {
            // Node's get() returns a new string by value; binding it to a const reference keeps it
            // alive to the end of this block.
            const std::string& cname = comp->get<std::string>();
            const std::string& oname = opj->get<std::string>();
            const TypeInfo* ct = registry().find(cname);
            bool object_call = (cname == "Object" || cname.empty()) && oname == "set_active";
            // A type that registers a "set_enabled" of its own is left to the general path below,
            // where its declared arguments apply. The built-in call is used only when there is
            // none.
            bool enable_call = ct && oname == "set_enabled" && !ct->op(oname);
            if (object_call || enable_call) {
                auto a = j.find("arg");
                if (a == j.end() || !a->is_boolean()) return "arg: " + cname + "." + oname + " takes a boolean";
                // Only the enable call needs a component on the target. "set_active" acts on the
                // object itself, so there is nothing to look for.
                if (enable_call && std::none_of(o->components().begin(), o->components().end(),
                                                [&](auto& c) { return ct->is_instance_of_me(*c); }))
                    return "target: " + object_path(*o) + " has no " + cname + " component";
                out = BindingValue{std::make_shared<const Binding>(Binding{o->id(), cname, oname, a->get<bool>()})};
                return "";
            }
        }
        const TypeInfo* t = registry().find(comp->get<std::string>());
        if (!t)
            return "component: unknown component type \"" + comp->get<std::string>() + "\"" +
                   did_you_mean(comp->get<std::string>(), type_names());
        auto opj = j.find("op");
        if (opj == j.end() || !opj->is_string()) return "a binding needs an \"op\" naming an operation of " + t->name;
        const OpInfo* op = t->op(opj->get<std::string>());
        if (!op) {
            std::vector<std::string> ops;
            for (auto& x : t->ops) ops.push_back(x.name);
            return "op: " + t->name + " has no operation \"" + opj->get<std::string>() + "\"" +
                   did_you_mean(opj->get<std::string>(), ops);
        }
        bool has = std::any_of(o->components().begin(), o->components().end(),
                               [&](auto& c) { return t->is_instance_of_me(*c); });
        if (!has) return "target: " + object_path(*o) + " has no " + t->name + " component";

        Value arg;
        auto a = j.find("arg");
        // A null argument counts as none given. An operation without an argument therefore accepts
        // "arg": null, and one that takes a single argument reports it as missing.
        bool given = a != j.end() && !a->is_null();
        std::string where = t->name + "." + op->name;
        // An operation that declares an argument list wants a JSON list of exactly that length,
        // even for one argument. With two declared, [1] is refused with "takes 2 arguments" and
        // the kinds in order, then "found 1".
        if (!op->args.empty()) {
            std::string kinds;
            for (size_t i = 0; i < op->args.size(); ++i)
                kinds += (i ? ", " : "") + std::string(arg_type_name(op->args[i]));
            std::string need =
                "arg: " + where + " takes " + std::to_string(op->args.size()) + " arguments [" + kinds + "]";
            if (!given) return need;
            if (!a->is_array()) return need + ", found " + json_kind(*a);
            if (a->size() != op->args.size()) return need + ", found " + std::to_string(a->size());
            ValueList list(op->args.size());
            for (size_t i = 0; i < op->args.size(); ++i) {
                // Nulls inside the list reach read_arg, which decides by type; only the argument
                // as a whole is treated as absent when null.
                std::string e = read_arg(op->args[i], (*a)[i], list[i]);
                if (e == kReported) return e;
                if (!e.empty())
                    return "arg[" + std::to_string(i) + "]: " + (e.starts_with("takes ") ? where + " " : "") + e;
            }
            arg = std::move(list);
        } else if (op->arg == ArgType::None) {
            if (given) return "arg: " + where + " takes no argument";
        } else if (!given) {
            return "arg: " + where + " needs an argument (" + std::string(arg_type_name(op->arg)) + ")";
        } else {
            std::string e = read_arg(op->arg, *a, arg);
            if (e == kReported) return e;
            if (!e.empty()) return "arg: " + (e.starts_with("takes ") ? where + " " : "") + e;
        }
        out = BindingValue{std::make_shared<const Binding>(Binding{o->id(), t->name, op->name, arg})};
        return "";
    }

    // ---- pass 3: counts and the types' own checks ----

    void run_checks(const Pending& p) {
        rel_ = *p.rel;
        for (auto& f : p.type->fields) {
            if (f.state || f.type != FieldType::List || f.min_count == 0) continue;
            Value v = f.get(*p.c);
            size_t n = v.get<ValueList>() ? v.get<ValueList>()->size() : 0;
            if (n < f.min_count)
                error(*p.path, p.type->name + "." + f.name,
                      "needs at least " + std::to_string(f.min_count) + " elements, has " + std::to_string(n));
        }
        for (auto& check : p.type->error_checks) {
            std::vector<std::string> errors;
            check(*p.c, errors);
            for (auto& e : errors) error(*p.path, p.type->name, e);
        }
        // Same calls as above, but the results go to the warnings, which build() does not count,
        // so they never make a file fail.
        for (auto& check : p.type->checks) {
            std::vector<std::string> warnings;
            check(*p.c, warnings);
            for (auto& w : warnings) cx_.out.warnings.push_back({rel_, *p.path, p.type->name, w});
        }
    }

    LoadContext& cx_;
    // The file that messages are reported against right now; it moves as parts are read and as
    // pending components are worked through. It is declared before files_ because the constructor
    // fills files_ from it, and members are initialised in order of declaration.
    std::string rel_;
    // Object paths and file names the pending fields name, made once each, kept in place.
    std::deque<std::string> files_;
    std::deque<std::string> paths_;
    std::vector<std::shared_ptr<const Doc>> part_docs_;  // pending fields point into them
    bool is_template_;
    AssetTable local_;
    std::vector<Object*> roots_;
    int depth_ = 0;  // objects being built, outermost first
    // Looked up by the views references hold, without a string made for each.
    struct IdHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Holds ids written in the scene and its parts only. Objects that arrive inside a copy of a
    // template are not entered, so "#id" does not find them from here; a "path:" reference does.
    std::unordered_map<std::string, Object*, IdHash, std::equal_to<>> ids_;
    std::vector<Pending> pending_;
};

void discard(World& w, const std::vector<Object*>& roots) {
    // Switched off first, so the end of the build gives them no lifecycle call before they go.
    for (auto* o : roots) {
        o->set_active(false);
        w.destroy(o);
    }
}

}  // namespace

// The name is checked before it becomes part of a path. `doc` is declared before the builder and
// so outlives it, which the builder's pending pointers need. On failure all roots made so far are
// discarded, those from parts included.
bool build_scene_file(LoadContext& cx, const std::string& name) {
    if (!is_content_name(name)) {
        cx.out.errors.push_back(
            {"", "", "", "\"" + name + "\" is not a scene name (letters, digits, spaces, '_' and '-')"});
        return false;
    }
    std::string rel = "scenes/" + name + ".json";
    std::error_code ec;
    // Something there that is no regular file (a link to a device, a folder) is named as such below.
    if (!std::filesystem::exists(cx.dir / rel, ec)) {
        cx.out.errors.push_back({rel, "", "", "no scene \"" + name + "\": the file does not exist"});
        return false;
    }
    auto doc = cx.docs.read(cx.dir, rel, cx.out);
    if (!doc) return false;
    FileBuilder fb(cx, rel, false);
    bool ok = fb.build(doc->root());
    if (!ok) discard(cx.world, fb.roots());
    return ok;
}

// Gives the template's prototype in this world, building it on first use. `for_copy` says whether
// the caller will instantiate it or only refer to it. Null with a text in `err` is for the caller
// to report; null with `err` empty means the problems are already in cx.out.
Object* get_template(LoadContext& cx, const std::string& name, bool for_copy, std::string& err) {
    using State = TemplateCache::State;
    if (!is_content_name(name)) {
        err = "\"" + name + "\" is not a template name (letters, digits, spaces, '_' and '-')";
        return nullptr;
    }
    // The stack holds the templates under construction, outermost first. If a copies b and b
    // copies a, the stack is a, b and the text reads "a -> b -> a".
    auto cycle = [&] {
        std::string chain;
        for (auto& n : cx.template_stack) chain += n + " -> ";
        return "the template \"" + name + "\" contains itself: " + chain + name;
    };
    if (auto it = cx.templates.entries.find(name); it != cx.templates.entries.end()) {
        auto& e = it->second;
        // A file that failed is not built again. Its stored problems are added to the current
        // list, which may be a different one from when it failed; the search avoids showing the
        // same problem twice when several objects use the template.
        if (e.state == State::Failed) {
            for (auto& p : e.problems)
                if (std::find(cx.out.errors.begin(), cx.out.errors.end(), p) == cx.out.errors.end())
                    cx.out.errors.push_back(p);
            return nullptr;
        }
        // A prototype belongs to one world. An entry made for another world, or one whose
        // prototype is gone, is passed over and the template is built anew below.
        if (e.world == &cx.world && (e.state == State::Building || e.proto)) {
            // While pass 2 runs, a reference to the template is fine but a copy is not. Say a
            // field of a refers to b, and b holds a copy of a: a's fields are still being set, so
            // the copy would miss some. While pass 1 runs, even its objects are incomplete, so
            // both are refused.
            if (e.state == State::Building || (e.state == State::Referable && for_copy)) {
                err = cycle();
                return nullptr;
            }
            return e.proto.get();
        }
    }
    std::string rel = "resources/" + name + ".json";
    std::error_code ec;
    // A missing file leaves no entry in the cache: each request looks on disk again, and the
    // caller reports the problem at its own place in the content.
    if (!std::filesystem::is_regular_file(cx.dir / rel, ec)) {
        err = "no template \"" + name + "\": " + rel + " does not exist";
        return nullptr;
    }
    size_t errors_before = cx.out.errors.size();
    // Keeps all errors added since this template was started, including those of templates built
    // on its behalf, so that later uses can show them again.
    auto failed = [&] {
        std::vector<ContentError> mine(cx.out.errors.begin() + static_cast<long>(errors_before), cx.out.errors.end());
        cx.templates.entries[name] = {State::Failed, &cx.world, {}, std::move(mine)};
    };
    // Must be in place before the build starts. It is what a nested request for the same name
    // finds, and without it a template that contains itself would be built over and over.
    cx.templates.entries[name] = {State::Building, &cx.world, {}, {}};
    auto doc = cx.docs.read(cx.dir, rel, cx.out);
    if (!doc) {
        failed();
        return nullptr;
    }
    cx.template_stack.push_back(name);
    FileBuilder fb(cx, rel, true);
    bool ok = fb.build(doc->root(), [&](Object* root) {
        cx.templates.entries[name] = {State::Referable, &cx.world, Ref<Object>(root), {}};
    });
    cx.template_stack.pop_back();
    if (!ok || fb.roots().empty()) {
        // Replaces the entry first, so the cache no longer refers to the prototype when discard
        // destroys it.
        failed();
        discard(cx.world, fb.roots());
        return nullptr;
    }
    cx.templates.entries[name] = {State::Ready, &cx.world, Ref<Object>(fb.roots()[0]), {}};
    return fb.roots()[0];
}

}  // namespace morsel::content
