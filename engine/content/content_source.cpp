// Project settings and the SceneSource that reads scenes and templates from a content folder. The
// reading itself is in scene_reader.cpp; this file owns settings, assets, the template cache and
// error hand-off. Runs at start-up and at scene loads, never inside a frame's passes.
#include "engine/content/content_source.hpp"

#include <set>

namespace morsel {

using content::json_kind;

// Each bad field is reported to `out` on its own and leaves its default in place, so one run can
// report several problems. The result comes back whether or not anything failed; only `out.errors`
// tells the caller if it is usable.
ProjectSettings read_project(const std::filesystem::path& dir, ContentProblems& out) {
    const std::string rel = "project.json";
    ProjectSettings s;
    auto read = content::read_doc_file(dir, rel, out);
    if (!read) return s;
    // Points into the Doc that `read` holds, so `read` has to stay alive until the end; everything
    // kept in `s` is copied out.
    const content::Node* doc = &read->root();
    if (!doc->is_object()) {
        out.errors.push_back({rel, "", "", "expected an object of settings, found " + json_kind(*doc)});
        return s;
    }
    content::check_keys(*doc, {"build_list", "frame_rate", "physics_rate", "screen", "draw_size"}, rel, "", "", out);
    auto bl = doc->find("build_list");
    if (bl == doc->end() || !bl->is_array() || bl->empty()) {
        out.errors.push_back({rel, "", "build_list",
                              "expected a list of scene names, index 0 the boot scene, found " +
                                  (bl == doc->end() ? std::string("nothing") : json_kind(*bl))});
    } else {
        std::set<std::string> seen;
        // A refused entry is skipped, so later scenes move up: in ["Boot", 3, "Menu"] the error
        // names build_list[1] and "Menu" lands at index 1.
        for (size_t i = 0; i < bl->size(); ++i) {
            const content::Node& e = (*bl)[i];
            std::string field = "build_list[" + std::to_string(i) + "]";
            if (!e.is_string() || !content::is_content_name(e.get<std::string>())) {
                out.errors.push_back(
                    {rel, "", field,
                     "expected a scene name (letters, digits, spaces, '_' and '-'), found " + json_kind(e)});
            } else if (!seen.insert(e.get<std::string>()).second) {
                out.errors.push_back({rel, "", field, "the scene \"" + e.get<std::string>() + "\" is listed twice"});
            } else {
                s.build_list.push_back(e.get<std::string>());
            }
        }
    }
    // Leaves `to` untouched when the key is absent or refused. The range is tested on the double,
    // before narrowing to float: 1 and 1000 pass, 0.5 does not.
    auto rate = [&](const char* key, float& to) {
        auto it = doc->find(key);
        if (it == doc->end()) return;
        // Below one a second a frame or a physics step would take longer than any game waits.
        if (!it->is_number() || !(it->get<double>() >= 1) || it->get<double>() > 1000)
            out.errors.push_back({rel, "", key, "expected a rate per second from 1 to 1000, found " + json_kind(*it)});
        else
            to = it->get<float>();
    };
    rate("frame_rate", s.frame_rate);
    rate("physics_rate", s.physics_rate);
    if (auto it = doc->find("screen"); it != doc->end()) {
        auto dim = [](const content::Node& d) {
            return d.is_number_integer() && d.get<long long>() > 0 && d.get<long long>() <= 16384;
        };
        // The size test has to come before the indexing, because Node's operator[] does not check
        // bounds.
        if (!it->is_array() || it->size() != 2 || !dim((*it)[0]) || !dim((*it)[1])) {
            out.errors.push_back({rel, "", "screen", "expected [width, height] in pixels, found " + json_kind(*it)});
        } else {
            s.screen_width = (*it)[0].get<int>();
            s.screen_height = (*it)[1].get<int>();
        }
    }
    if (auto it = doc->find("draw_size"); it != doc->end()) {
        auto dim = [](const content::Node& d) {
            return d.is_number_integer() && d.get<long long>() >= 16 && d.get<long long>() <= 4096;
        };
        if (!it->is_array() || it->size() != 2 || !dim((*it)[0]) || !dim((*it)[1])) {
            // Uses dump() where the other messages use json_kind, which would say only "a list of
            // 2" for [8, 8] and hide the values that are out of range.
            out.errors.push_back(
                {rel, "", "draw_size", "expected [width, height] in pixels, 16 to 4096 each, found " + it->dump()});
        } else {
            s.draw_width = (*it)[0].get<int>();
            s.draw_height = (*it)[1].get<int>();
        }
    }
    return s;
}

ContentSource::ContentSource(std::filesystem::path dir, bool collect_all)
    : dir_(std::move(dir)), collect_all_(collect_all) {
    setup_.stop_at_first = false;  // project and asset problems are few; report them all
    settings_ = read_project(dir_, setup_);
    std::error_code ec;
    assets_.set_root(dir_);
    // The error_code overload does not throw; a failed check counts as no file. A file that exists
    // but cannot be read or parsed is reported in `setup_`.
    if (std::filesystem::exists(dir_ / "assets.json", ec))
        if (auto doc = content::read_doc_file(dir_, "assets.json", setup_))
            assets_.read(doc->root(), "assets.json", "", setup_);
}

bool ContentSource::has_scene(const std::string& name) const {
    std::error_code ec;
    // The name is tested before it becomes part of a path: '/' and '.' are not allowed in it, so
    // "../project" is refused without touching the disk.
    return content::is_content_name(name) && std::filesystem::is_regular_file(dir_ / "scenes" / (name + ".json"), ec);
}

bool ContentSource::has_template(const std::string& name) const {
    std::error_code ec;
    return content::is_content_name(name) &&
           std::filesystem::is_regular_file(dir_ / "resources" / (name + ".json"), ec);
}

// Reports only into `out`: `last_` and `on_error` are left alone, so errors() still describes the
// last build_scene or build_template.
bool ContentSource::build_scene_into(World& w, const std::string& name, ContentProblems& out) {
    w.begin_build();
    content::LoadContext cx{w, dir_, assets_, templates_, docs_, out};
    bool ok = content::build_scene_file(cx, name);
    // Closes the begin_build above on failure too, so don't return early between the two.
    w.end_build();
    return ok;
}

Object* ContentSource::build_template_into(World& w, const std::string& name, ContentProblems& out) {
    w.begin_build();
    content::LoadContext cx{w, dir_, assets_, templates_, docs_, out};
    std::string err;
    Object* proto = content::get_template(cx, name, false, err);
    // This failure arrives as plain text, so the file, path and field stay empty and to_string()
    // prints the message alone.
    if (!err.empty()) out.errors.push_back({"", "", "", err});
    w.end_build();
    return proto;
}

// Takes the contents of `p` and replaces the previous results, so a build without problems also
// clears the old errors. Listeners are called here, after the build has ended, and must not start
// another build on this source, which would replace the list being walked.
void ContentSource::finish(ContentProblems& p) {
    last_ = std::move(p);
    // One object can hold several problems found together; play reports only the first.
    if (!collect_all_ && last_.errors.size() > 1) last_.errors.resize(1);
    if (on_error)
        for (auto& e : last_.errors) on_error(e);
}

bool ContentSource::build_scene(World& w, const std::string& name) {
    ContentProblems p;
    p.stop_at_first = !collect_all_;
    bool ok = build_scene_into(w, name, p);
    finish(p);
    return ok;
}

Object* ContentSource::build_template(World& w, const std::string& name) {
    ContentProblems p;
    // Without `collect_all_`, full() turns true at the first error.
    p.stop_at_first = !collect_all_;
    Object* proto = build_template_into(w, name, p);
    finish(p);
    return proto;
}

}  // namespace morsel
