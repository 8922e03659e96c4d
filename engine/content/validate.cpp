// The validation pass (see validate.hpp): one scratch world, one report, every file. It never
// ends the world's build, so no behaviour runs; a tool-time pass, not part of any frame.
#include "engine/content/validate.hpp"

#include <algorithm>

#include "engine/audio/sound_bank.hpp"
#include "engine/content/content_source.hpp"
#include "engine/content/json_file.hpp"

namespace morsel {

std::string ContentReport::to_string() const {
    std::string s;
    for (auto& e : errors) s += e.to_string() + "\n";
    for (auto& w : warnings) s += "warning: " + w.to_string() + "\n";
    return s;
}

namespace {
// The stems of dir/sub/*.json, sorted so reports come in a stable order.
std::vector<std::string> json_files(const std::filesystem::path& dir, const char* sub) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir / sub, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".json") out.push_back(it->path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<ContentError> unique(std::vector<ContentError> all) {
    std::vector<ContentError> out;
    for (auto& e : all)
        if (std::find(out.begin(), out.end(), e) == out.end()) out.push_back(std::move(e));
    return out;
}

// A template that game code copies by name is not named by any field, so only its absence from
// resources/ can tell; the scene itself loads, and the behaviour copes at run time.
void check_templates(const ContentSource& src, World& scratch, size_t first_root, const std::string& scene,
                     ContentProblems& p) {
    std::vector<Object*> roots(scratch.roots().begin() + static_cast<std::ptrdiff_t>(first_root),
                               scratch.roots().end());
    for (Object* root : roots) {
        std::vector<Object*> stack{root};
        while (!stack.empty()) {
            Object* o = stack.back();
            stack.pop_back();
            for (auto& c : o->components())
                if (c->type())
                    for (auto& t : c->type()->templates)
                        if (!src.has_template(t))
                            p.errors.push_back(
                                {"scenes/" + scene + ".json", object_path(*o), c->type()->name,
                                 "needs the template \"" + t + "\": resources/" + t + ".json does not exist"});
            for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(*it);
        }
    }
}

// Every clip an asset table declares needs a recipe in sounds.json, and a voice line lasts as
// long as its clip, so the line queue and the babble end together. Without sounds.json the
// content is silent by choice.
void check_sounds(const std::filesystem::path& dir, ContentProblems& p) {
    std::error_code ec;
    if (!std::filesystem::exists(dir / audio::kSoundsFile, ec)) return;  // a content folder may be silent
    ContentProblems sp;
    sp.stop_at_first = false;
    audio::SoundBank bank = audio::SoundBank::load(dir, sp);
    p.errors.insert(p.errors.end(), sp.errors.begin(), sp.errors.end());
    std::vector<std::string> files{"assets.json"};
    for (const char* sub : {"scenes", "parts", "resources"})
        for (auto& n : json_files(dir, sub)) files.push_back(std::string(sub) + "/" + n + ".json");
    for (const std::string& rel : files) {
        ContentProblems ignore;  // the file's own problems are reported where it is built
        auto doc = content::read_doc_file(dir, rel, ignore);
        if (!doc || !doc->root().is_object()) continue;
        const content::Node* j = &doc->root();
        const content::Node* assets = rel == "assets.json" ? j : nullptr;
        if (!assets && j->contains("assets") && (*j)["assets"].is_object()) assets = &(*j)["assets"];
        if (!assets || !assets->contains("clips") || !(*assets)["clips"].is_object()) continue;
        std::string prefix = rel == "assets.json" ? "clips." : "assets.clips.";
        for (auto c = (*assets)["clips"].begin(); c != (*assets)["clips"].end(); ++c) {
            const audio::Recipe* r = bank.recipe(std::string(c.key()));
            if (!r) {
                p.errors.push_back(
                    {rel, "", prefix + std::string(c.key()),
                     "the clip has no sound: sounds.json has no recipe \"" + std::string(c.key()) + "\""});
                continue;
            }
            auto len = c->find("length");
            if (r->kind == audio::Kind::voice && len != c->end() && len->is_number() &&
                std::abs(len->get<double>() - r->length) > 0.05)
                p.errors.push_back({audio::kSoundsFile, "clips/" + std::string(c.key()), "length",
                                    "a voice line lasts as long as its clip: " + len->dump() + " s in " + rel});
        }
    }
}

}  // namespace

ContentReport validate_content(const std::filesystem::path& dir) {
    ContentSource src(dir, /*collect_all=*/true);
    ContentProblems p;
    p.stop_at_first = false;
    p.errors = src.setup_errors();

    World scratch(src.settings());
    scratch.begin_build();  // never ended: nothing authored runs

    for (size_t i = 0; i < src.settings().build_list.size(); ++i) {
        const std::string& name = src.settings().build_list[i];
        if (!src.has_scene(name))
            p.errors.push_back({"project.json", "", "build_list[" + std::to_string(i) + "]",
                                "no scene \"" + name + "\": scenes/" + name + ".json does not exist"});
    }
    for (auto& name : json_files(dir, "scenes")) {
        if (!content::is_content_name(name)) {
            p.errors.push_back({"scenes/" + name + ".json", "", "",
                                "the file name is not a scene name (letters, digits, spaces, '_' and '-')"});
            continue;
        }
        size_t first_root = scratch.roots().size();
        if (src.build_scene_into(scratch, name, p)) check_templates(src, scratch, first_root, name, p);
    }
    for (auto& name : json_files(dir, "resources")) {
        if (!content::is_content_name(name)) {
            p.errors.push_back({"resources/" + name + ".json", "", "",
                                "the file name is not a template name (letters, digits, spaces, '_' and '-')"});
            continue;
        }
        src.build_template_into(scratch, name, p);  // templates already built for a scene are not read again
    }
    // Parts are read with the scenes that include them; one no scene includes is never checked.
    for (auto& name : json_files(dir, "parts"))
        if (std::find(p.parts_read.begin(), p.parts_read.end(), name) == p.parts_read.end())
            p.warnings.push_back({"parts/" + name + ".json", "", "", "no scene includes this part"});
    check_sounds(dir, p);
    // A part shared by two scenes is read twice; say each of its problems once.
    return {unique(std::move(p.errors)), unique(std::move(p.warnings))};
}

}  // namespace morsel
