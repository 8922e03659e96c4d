// The content's sound: recipes for clips, music loops by mood and the mood of each scene, read
// from sounds.json in the content folder (docs/content-format.md). Clips are made on first use
// (or all at once by make_all) and kept; asked from the main thread only.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/audio/synth.hpp"
#include "engine/content/content_error.hpp"
#include "engine/content/json_file.hpp"

namespace morsel::audio {

inline constexpr const char* kSoundsFile = "sounds.json";

class SoundBank {
public:
    SoundBank() = default;
    // Reads dir/sounds.json; a missing file gives an empty bank and no error. Problems name the
    // file, the clip (as the object path) and the field.
    static SoundBank load(const std::filesystem::path& dir, ContentProblems& out);
    // The same from text (tests, tools); `rel` names the file in messages.
    static SoundBank parse(const std::string& text, const std::string& rel, ContentProblems& out);

    bool has_clip(const std::string& name) const { return recipes_.count(name) > 0; }
    bool has_music(const std::string& mood) const { return music_.count(mood) > 0; }
    // nullptr when there is no such recipe. Made the first time it is asked for.
    ClipPtr clip(const std::string& name) const;
    ClipPtr music(const std::string& mood) const;
    // The scene's mood ("" when the scene has no music).
    std::string mood_of_scene(const std::string& scene) const;
    // Objects (by name) whose being active sets the mood over the scene's own, as {name, mood}.
    const std::map<std::string, std::string>& moods_while_active() const { return active_moods_; }
    const Recipe* recipe(const std::string& name) const;

    std::vector<std::string> clip_names() const;
    std::vector<std::string> music_names() const;
    // Makes every clip and loop now (at load, so no first play waits).
    void make_all() const;

private:
    static SoundBank from_json(const content::Node& j, const std::string& rel, ContentProblems& out);
    std::map<std::string, std::shared_ptr<const Recipe>> recipes_;
    std::map<std::string, std::shared_ptr<const Music>> music_;
    std::map<std::string, std::string> scene_moods_, active_moods_;
    mutable std::map<std::string, ClipPtr> made_, made_music_;
};

}  // namespace morsel::audio
