// Reading sounds.json (see sound_bank.hpp). Each problem names the file, the clip or loop, and
// the field with its index, so an author finds the number to change.
#include "engine/audio/sound_bank.hpp"

#include <cctype>

#include "engine/content/json_file.hpp"

namespace morsel::audio {

namespace {

using Json = content::Node;

// Turns the parsed JSON of a sounds file into recipes, music loops and scene moods, then renders
// them to clips on request. One Reader serves one clip or loop; its methods append problems to a
// shared ContentProblems and leave a field at its default when the value is absent or refused, so
// a single pass can report many mistakes. from_json reads clips, checks their companions, reads
// music and only then the mood tables, which look names up in the loops just read. clip and music
// render through the synthesiser on first request and keep the result in mutable caches.
struct Reader {
    // Held by reference, so the string must outlive the Reader.
    const std::string& rel;
    std::string object;  // "clips/chop", "music/menu"
    ContentProblems& out;

    void error(const std::string& field, const std::string& message) {
        out.errors.push_back({rel, object, field, message});
    }

    // A number in [lo, hi]; absent keeps `v`.
    void number(const Json& j, const char* key, const std::string& field, double& v, double lo, double hi) {
        auto it = j.find(key);
        if (it == j.end()) return;
        // An out-of-range number is refused, not clamped: a level of 9 against -40 to 6 is
        // reported and `v` keeps the value it came in with. The type test comes first because
        // get<double> is meant for numbers only.
        if (!it->is_number() || it->get<double>() < lo || it->get<double>() > hi) {
            error(field + key, "expected a number from " + fmt(lo) + " to " + fmt(hi) + ", found " +
                                   (it->is_number() ? it->dump() : content::json_kind(*it)));
            return;
        }
        v = it->get<double>();
    }
    // A number, or [from, to] for a sweep.
    void sweep(const Json& j, const char* key, const std::string& field, Sweep& s, double lo, double hi) {
        auto it = j.find(key);
        if (it == j.end()) return;
        // The same test serves the plain number and both ends of a sweep, so a range holds for
        // every value written to `s`.
        auto ok = [&](const Json& v) { return v.is_number() && v.get<double>() >= lo && v.get<double>() <= hi; };
        if (ok(*it)) {
            // A single number becomes a flat sweep with equal ends, which SweepAt in the
            // synthesiser then treats as a straight line.
            s.from = s.to = it->get<double>();
        } else if (it->is_array() && it->size() == 2 && ok((*it)[0]) && ok((*it)[1])) {
            // The ends may come in either order: [800, 200] is a falling sweep.
            s.from = (*it)[0].get<double>();
            s.to = (*it)[1].get<double>();
        } else {
            error(field + key, "expected a number from " + fmt(lo) + " to " + fmt(hi) +
                                   " or a sweep [from, to], found " + it->dump());
        }
    }
    // [rate, depth]
    void pair(const Json& j, const char* key, const std::string& field, double& a, double& b, double hi_b) {
        auto it = j.find(key);
        if (it == j.end()) return;
        // The checks run left to right, so the size is known to be 2 before either element is
        // read. `a` and `b` are set together or not at all.
        if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number() ||
            (*it)[0].get<double>() < 0 || (*it)[0].get<double>() > 50 || (*it)[1].get<double>() < 0 ||
            (*it)[1].get<double>() > hi_b) {
            error(field + key, "expected [rate in Hz (0 to 50), depth (0 to " + fmt(hi_b) + ")], found " + it->dump());
            return;
        }
        a = (*it)[0].get<double>();
        b = (*it)[1].get<double>();
    }
    template <class E>
    void choice(const Json& j, const char* key, const std::string& field, E& v,
                const std::vector<std::pair<std::string, E>>& names) {
        auto it = j.find(key);
        if (it == j.end()) return;
        // Collects the names passed on the way to a match. When nothing matches it holds the whole
        // list, which both the message and the spelling suggestion need.
        std::vector<std::string> known;
        for (auto& [n, e] : names) {
            known.push_back(n);
            if (it->is_string() && it->get<std::string>() == n) {
                v = e;
                return;
            }
        }
        std::string list;
        for (auto& n : known) list += (list.empty() ? "" : ", ") + n;
        error(field + key, "expected one of " + list + ", found " + it->dump() +
                               (it->is_string() ? content::did_you_mean(it->get<std::string>(), known) : ""));
    }
    // Reports and returns false for anything but an object, so a caller can give up on that part
    // and return its defaults.
    bool object_at(const Json& j, const std::string& field) {
        if (j.is_object()) return true;
        error(field, "expected an object, found " + content::json_kind(j));
        return false;
    }
    void keys(const Json& j, const std::vector<std::string>& known, const std::string& field) {
        content::check_keys(j, known, rel, object, field, out);
    }

    // Prints a limit without trailing zeros: 0.05 comes from to_string as "0.050000" and leaves as
    // "0.05". For 240 the decimal point stops the stripping, so "240.000000" becomes "240." and
    // then "240", keeping the zero that belongs to the number.
    static std::string fmt(double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }

    Layer layer(const Json& j, const std::string& f, bool instrument) {
        Layer l;
        // An instrument's frequency is a factor on the note's pitch, so it starts at 1, the note
        // itself. A factor of 2 on A4 (440 Hz) sounds at 880 Hz.
        if (instrument) l.freq = {1, 1};
        if (!object_at(j, f)) return l;
        keys(j, {"wave",    "freq",   "start",   "duration",   "attack",    "hold",  "decay",
                 "release", "gain",   "density", "filter",     "cutoff",    "q",     "vibrato",
                 "tremolo", "repeat", "every",   "pitch_step", "gain_step", "jitter"},
             f + ".");
        std::string p = f + ".";
        choice<Wave>(j, "wave", p, l.wave,
                     {{"sine", Wave::sine},
                      {"triangle", Wave::triangle},
                      {"square", Wave::square},
                      {"saw", Wave::saw},
                      {"noise", Wave::noise},
                      {"crackle", Wave::crackle}});
        // The limits differ because the units do: a factor of the note for an instrument, hertz
        // for a clip.
        sweep(j, "freq", p, l.freq, instrument ? 0.01 : 1, instrument ? 32 : 15000);
        number(j, "start", p, l.start, 0, 60);
        // render_one takes a negative duration as "whatever time is left". The range here starts
        // at 0, so a file gets that only through the layer's default, not by writing a number.
        number(j, "duration", p, l.duration, 0, 60);
        number(j, "attack", p, l.attack, 0, 10);
        number(j, "hold", p, l.hold, 0, 60);
        number(j, "decay", p, l.decay, 0, 60);
        number(j, "release", p, l.release, 0, 10);
        number(j, "gain", p, l.gain, 0, 4);
        number(j, "density", p, l.density, 0, 20000);
        choice<FilterType>(j, "filter", p, l.filter,
                           {{"none", FilterType::none},
                            {"lowpass", FilterType::lowpass},
                            {"highpass", FilterType::highpass},
                            {"bandpass", FilterType::bandpass}});
        // Depends on `wave`, so the wave has to be read before the cutoff's range is chosen.
        bool noisy = l.wave == Wave::noise || l.wave == Wave::crackle;
        // render_one multiplies the cutoff by the pitch unless the layer is noise or crackle. A
        // tonal instrument layer therefore gives a factor (4 on a 440 Hz note is 1760 Hz), while a
        // noisy one gives hertz even inside an instrument.
        sweep(j, "cutoff", p, l.cutoff, instrument && !noisy ? 0.05 : 20, instrument && !noisy ? 64 : 15000);
        number(j, "q", p, l.q, 0.1, 40);
        pair(j, "vibrato", p, l.vibrato_rate, l.vibrato_depth, 12);
        pair(j, "tremolo", p, l.tremolo_rate, l.tremolo_depth, 1);
        double rep = 1;
        number(j, "repeat", p, rep, 1, 400);
        // The fraction is dropped, so 3.9 repeats three times.
        l.repeat = static_cast<int>(rep);
        number(j, "every", p, l.every, 0.001, 10);
        number(j, "pitch_step", p, l.pitch_step, -24, 24);
        number(j, "gain_step", p, l.gain_step, 0, 2);
        number(j, "jitter", p, l.jitter, 0, 1);
        // Tests only that the key is there. A cutoff with a bad value was already reported by
        // sweep and is not reported twice.
        if (l.filter != FilterType::none && !j.contains("cutoff")) error(p + "cutoff", "a filter needs a cutoff");
        return l;
    }

    std::vector<Layer> layers(const Json& j, const std::string& f, bool instrument) {
        std::vector<Layer> out_layers;
        if (!j.is_array() || j.empty()) {
            error(f, "expected a list of layers, found " + content::json_kind(j));
            return out_layers;
        }
        // A bad layer still takes its place in the list, with defaults in the refused fields.
        for (size_t i = 0; i < j.size(); ++i)
            out_layers.push_back(layer(j[i], f + "[" + std::to_string(i) + "]", instrument));
        return out_layers;
    }

    void room(const Json& j, Room& r) {
        auto it = j.find("room");
        if (it == j.end() || !object_at(*it, "room")) return;
        keys(*it, {"mix", "size", "damp"}, "room.");
        number(*it, "mix", "room.", r.mix, 0, 1);
        number(*it, "size", "room.", r.size, 0, 1);
        // Stops short of 1 because RoomVerb uses this as the share of the old low-pass value it
        // keeps; at 1 the filter would take in nothing new. RoomVerb clamps to the same 0.95.
        number(*it, "damp", "room.", r.damp, 0, 0.95);
    }

    Recipe recipe(const Json& j) {
        Recipe r;
        if (!object_at(j, "")) return r;
        keys(j, {"kind", "length", "loop", "level", "rise", "rise_within", "layers", "babble", "room", "also"}, "");
        choice<Kind>(j, "kind", "", r.kind, {{"effect", Kind::effect}, {"voice", Kind::voice}});
        number(j, "length", "", r.length, 0.01, 30);
        if (auto it = j.find("loop"); it != j.end()) {
            if (it->is_boolean())
                r.loop = it->get<bool>();
            else
                error("loop", "expected true or false, found " + content::json_kind(*it));
        }
        number(j, "level", "", r.level, -40, 6);
        number(j, "rise", "", r.rise, 0, 12);
        number(j, "rise_within", "", r.rise_within, 0, 10);
        if (auto it = j.find("layers"); it != j.end()) r.layers = layers(*it, "layers", false);
        if (auto it = j.find("babble"); it != j.end() && object_at(*it, "babble")) {
            auto b = std::make_unique<Babble>();
            keys(*it, {"pitch", "contour", "syllables", "brightness", "hum"}, "babble.");
            number(*it, "pitch", "babble.", b->pitch, 50, 1000);
            number(*it, "syllables", "babble.", b->syllables, 0.5, 20);
            number(*it, "brightness", "babble.", b->brightness, 0.5, 2);
            if (auto h = it->find("hum"); h != it->end()) {
                if (h->is_boolean())
                    b->hum = h->get<bool>();
                else
                    error("babble.hum", "expected true or false, found " + content::json_kind(*h));
            }
            if (auto c = it->find("contour"); c != it->end()) {
                // The default contour goes first, so the file's list replaces it and does not
                // extend it. Reading stops at the first bad entry: [0, 3, 99] is reported and
                // leaves 0 and 3. An empty contour is allowed for in babble_layers, which then
                // keeps the pitch level.
                b->contour.clear();
                bool ok = c->is_array() && !c->empty();
                for (size_t i = 0; ok && i < c->size(); ++i)
                    if ((*c)[i].is_number() && (*c)[i].get<double>() >= -24 && (*c)[i].get<double>() <= 24)
                        b->contour.push_back((*c)[i].get<double>());
                    else
                        ok = false;
                if (!ok) error("babble.contour", "expected a list of semitones (-24 to 24), found " + c->dump());
            }
            r.babble = std::move(b);
        }
        // Comes after both have been read, since either one alone is enough.
        if (r.layers.empty() && !r.babble) error("layers", "a clip needs layers or a babble");
        if (auto it = j.find("also"); it != j.end()) {
            if (!it->is_array()) error("also", "expected a list of {\"clip\": NAME, \"after\": SECONDS}");
            // The is_array test in the loop condition keeps a wrongly typed value, reported just
            // above, from being walked as a list.
            for (size_t i = 0; it->is_array() && i < it->size(); ++i) {
                std::string f = "also[" + std::to_string(i) + "]";
                const Json& a = (*it)[i];
                if (!object_at(a, f)) continue;
                keys(a, {"clip", "after"}, f + ".");
                Companion c;
                if (auto n = a.find("clip"); n != a.end() && n->is_string())
                    c.clip = n->get<std::string>();
                else
                    error(f + ".clip", "expected a clip name");
                number(a, "after", f + ".", c.after, 0, 10);
                // Added even when the name was refused. from_json skips companions with an empty
                // name, so the mistake is reported once.
                r.also.push_back(c);
            }
        }
        room(j, r.room);
        return r;
    }

    // "C4", "F#3", "Bb2" as MIDI notes (C4 = 60); -100 when it is not a note.
    static int note_number(const std::string& s) {
        // Semitones above the C of the same octave. Octave numbers change at C, so A and B sit at
        // the top with 9 and 11 although they come first in the alphabet.
        static const int kSemis[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
        if (s.size() < 2) return -100;
        // The letter may be in either case, but a flat is a small b only: "bb2" is B flat, "BB2"
        // is refused.
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
        if (c < 'A' || c > 'G') return -100;
        int n = kSemis[c - 'A'];
        size_t i = 1;
        if (s[i] == '#')
            n += 1, ++i;
        else if (s[i] == 'b')
            n -= 1, ++i;
        // Exactly one character, the octave digit, must remain. The length is tested first, so
        // "C#" fails before s[2] is looked at, and "C10" fails because two characters are left.
        if (i + 1 != s.size() || s[i] < '0' || s[i] > '8') return -100;
        // F#3 is 5 + 1 + 12 * 4 = 54. The lowest result, Cb0, is 11, so no real note can be
        // confused with the -100 that marks a failure.
        return n + 12 * (s[i] - '0' + 1);
    }

    Music music(const Json& j) {
        Music m;
        if (!object_at(j, "")) return m;
        keys(j, {"tempo", "steps_per_beat", "steps", "level", "instruments", "tracks", "room"}, "");
        number(j, "tempo", "", m.tempo, 30, 240);
        // Read through doubles because number() writes to a double; the casts below drop any
        // fraction, so 4.5 steps a beat become 4.
        double spb = m.steps_per_beat, steps = m.steps;
        number(j, "steps_per_beat", "", spb, 1, 8);
        number(j, "steps", "", steps, 1, 512);
        m.steps_per_beat = static_cast<int>(spb);
        m.steps = static_cast<int>(steps);
        number(j, "level", "", m.level, -40, 6);
        if (auto it = j.find("instruments"); it != j.end() && object_at(*it, "instruments"))
            for (auto i = it->begin(); i != it->end(); ++i)
                m.instruments[std::string(i.key())] = layers(*i, "instruments." + std::string(i.key()), true);
        // Has to follow the instruments, because each track's instrument is checked against the
        // map filled above.
        auto tr = j.find("tracks");
        if (tr == j.end() || !tr->is_array() || tr->empty()) {
            error("tracks", "expected a list of tracks");
            return m;
        }
        for (size_t ti = 0; ti < tr->size(); ++ti) {
            std::string f = "tracks[" + std::to_string(ti) + "]";
            const Json& t = (*tr)[ti];
            if (!object_at(t, f)) continue;
            keys(t, {"instrument", "gain", "notes"}, f + ".");
            Track track;
            if (auto in = t.find("instrument");
                in != t.end() && in->is_string() && m.instruments.count(std::string(in->str())))
                track.instrument = in->get<std::string>();
            else
                error(f + ".instrument", "expected the name of one of the instruments, found " +
                                             (in == t.end() ? std::string("nothing") : in->dump()));
            number(t, "gain", f + ".", track.gain, 0, 4);
            auto notes = t.find("notes");
            if (notes == t.end() || !notes->is_string()) {
                error(f + ".notes", "expected a string of notes (\"C4 - E4 .\")");
                continue;
            }
            std::string word;
            // The added space ends the last word, so the loop needs no separate step after it to
            // store the final note.
            std::string text = notes->get<std::string>() + " ";
            for (char c : text) {
                if (!std::isspace(static_cast<unsigned char>(c))) {
                    word += c;
                    continue;
                }
                // Repeated spaces and bar lines take no step: "C4 - | E4 ." is four steps.
                if (word.empty() || word == "|") {
                    word.clear();
                    continue;
                }
                int n = word == "." ? Track::kRest : word == "-" ? Track::kHold : note_number(word);
                if (n == -100) {
                    // The step is counted from one, and from the steps stored so far, so bar lines
                    // do not shift the number an author sees.
                    error(f + ".notes", "step " + std::to_string(track.steps.size() + 1) + ": \"" + word +
                                            "\" is not a note (C4, F#3, Bb2), a rest (.) or a hold (-)");
                    // A rest stands in for the bad word, so later notes keep their places and the
                    // length check below does not report a second, false mistake.
                    n = Track::kRest;
                }
                track.steps.push_back(n);
                word.clear();
            }
            // `steps` must already be final here. A track of the wrong length is reported but
            // kept.
            if (static_cast<int>(track.steps.size()) != m.steps)
                error(f + ".notes",
                      "has " + std::to_string(track.steps.size()) + " steps; the loop has " + std::to_string(m.steps));
            m.tracks.push_back(std::move(track));
        }
        room(j, m.room);
        return m;
    }
};

}  // namespace

SoundBank SoundBank::load(const std::filesystem::path& dir, ContentProblems& out) {
    std::error_code ec;
    // The error_code form does not throw; a path that cannot be examined counts as missing and
    // gives an empty bank.
    if (!std::filesystem::exists(dir / kSoundsFile, ec)) return {};
    auto doc = content::read_doc_file(dir, kSoundsFile, out);
    if (!doc) return {};
    // The string made here from kSoundsFile lives until from_json returns, which the Readers need
    // as they hold it by reference.
    return from_json(doc->root(), kSoundsFile, out);
}

SoundBank SoundBank::parse(const std::string& text, const std::string& rel, ContentProblems& out) {
    auto doc = content::parse_doc_text(text, rel, out);
    return doc ? from_json(doc->root(), rel, out) : SoundBank{};
}

SoundBank SoundBank::from_json(const content::Node& j, const std::string& rel, ContentProblems& out) {
    SoundBank b;
    Reader top{rel, "", out};
    if (!top.object_at(j, "")) return b;
    top.keys(j, {"clips", "music", "scenes", "while_active"}, "");
    if (auto it = j.find("clips"); it != j.end() && top.object_at(*it, "clips"))
        for (auto c = it->begin(); c != it->end(); ++c) {
            Reader r{rel, "clips/" + std::string(c.key()), out};
            // Stored even if it had problems, so whoever loads the bank must look at `out`. The
            // companion check waits until this loop is done, because a clip may name one that is
            // read after it.
            b.recipes_[std::string(c.key())] = std::make_shared<const Recipe>(r.recipe(*c));
        }
    // A companion names a clip of this file, and never its own clip (that would never end).
    for (auto& [name, r] : b.recipes_)
        for (size_t i = 0; i < r->also.size(); ++i)
            if (!r->also[i].clip.empty() && (!b.recipes_.count(r->also[i].clip) || r->also[i].clip == name))
                out.errors.push_back({rel, "clips/" + name, "also[" + std::to_string(i) + "].clip",
                                      "no other clip named \"" + r->also[i].clip + "\""});
    if (auto it = j.find("music"); it != j.end() && top.object_at(*it, "music"))
        for (auto c = it->begin(); c != it->end(); ++c) {
            Reader r{rel, "music/" + std::string(c.key()), out};
            b.music_[std::string(c.key())] = std::make_shared<const Music>(r.music(*c));
        }
    for (const char* key : {"scenes", "while_active"})
        if (auto it = j.find(key); it != j.end() && top.object_at(*it, key))
            for (auto c = it->begin(); c != it->end(); ++c) {
                // Only moods with a loop in music_ are stored, so a mood found through either
                // table can be looked up by music(). This is why the music is read first.
                if (c->is_string() && b.music_.count(c->get<std::string>()))
                    (key[0] == 's' ? b.scene_moods_ : b.active_moods_)[std::string(c.key())] = c->get<std::string>();
                else
                    top.error(std::string(key) + "." + std::string(c.key()),
                              "expected the name of a music loop, found " + c->dump());
            }
    return b;
}

// An unknown name is not remembered, so asking again simply looks again. The name is also the seed
// of the clip's random parts: two names with the same recipe can differ in their noise, while one
// name sounds the same each time it is made. Filling made_ from a const method takes no lock, so
// calls must not overlap.
ClipPtr SoundBank::clip(const std::string& name) const {
    if (auto it = made_.find(name); it != made_.end()) return it->second;
    auto r = recipes_.find(name);
    if (r == recipes_.end()) return nullptr;
    auto c = std::make_shared<const Clip>(render(name, *r->second));
    made_[name] = c;
    return c;
}

// Works as clip() does, with a cache of its own so a mood and a clip may share a name.
ClipPtr SoundBank::music(const std::string& mood) const {
    if (auto it = made_music_.find(mood); it != made_music_.end()) return it->second;
    auto m = music_.find(mood);
    if (m == music_.end()) return nullptr;
    auto c = std::make_shared<const Clip>(render(mood, *m->second));
    made_music_[mood] = c;
    return c;
}

std::string SoundBank::mood_of_scene(const std::string& scene) const {
    auto it = scene_moods_.find(scene);
    return it == scene_moods_.end() ? "" : it->second;
}

// The bank keeps ownership; the pointer is good only as long as something still holds that recipe.
const Recipe* SoundBank::recipe(const std::string& name) const {
    auto it = recipes_.find(name);
    return it == recipes_.end() ? nullptr : it->second.get();
}

// Map order, so the names come out sorted.
std::vector<std::string> SoundBank::clip_names() const {
    std::vector<std::string> out;
    for (auto& [n, r] : recipes_) out.push_back(n);
    return out;
}

std::vector<std::string> SoundBank::music_names() const {
    std::vector<std::string> out;
    for (auto& [n, m] : music_) out.push_back(n);
    return out;
}

// The returned pointers are dropped on purpose; the work lies in filling the caches. Anything
// already made costs one lookup.
void SoundBank::make_all() const {
    for (auto& [n, r] : recipes_) clip(n);
    for (auto& [n, m] : music_) music(n);
}

}  // namespace morsel::audio
