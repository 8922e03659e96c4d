// `morsel audio`: lists the content's clips and music loops, and writes any of them to a WAV
// file, so an author hears a recipe without playing the game.
#include "app/audio_command.hpp"

#include <cstdio>
#include <fstream>
#include <ostream>

#include "app/cli.hpp"
#include "engine/audio/sound_bank.hpp"

namespace morsel::app {

namespace {

// Backs one subcommand that either prints a table of sounds or writes one of them to disk.
// run_audio_command reads the arguments first, then loads a SoundBank from the content folder, and
// goes on only if loading reported no errors. For `list` it formats a line for each name in the
// bank; for `render` it fetches one buffer of float samples and passes it to write_wav, which
// builds the header and samples byte by byte through put_le. Argument, content and name errors end
// in status 2, and a failed write in status 1.
const char* kAudioUsage =
    "usage: morsel audio list [--content DIR]\n"
    "       morsel audio render NAME FILE.wav [--content DIR]\n"
    "The game's sound, made from the recipes in the content's sounds.json.\n"
    "  list               every clip (kind, length, loop) and every music loop, one a line\n"
    "  render NAME FILE   writes the clip or music loop NAME as a 16-bit mono WAV file (one\n"
    "                     period of a loop); a clip's name wins over a loop of the same name\n"
    "  --content DIR      the content folder (default: $MORSEL_CONTENT or the shipped content)\n";

// The longest name, "effect", has six letters, which is the width of the %-6s column in the
// listing. The switch has no default, so the empty string covers a value outside the three
// enumerators.
const char* kind_name(audio::Kind k) {
    switch (k) {
        case audio::Kind::effect: return "effect";
        case audio::Kind::voice: return "voice";
        case audio::Kind::music: return "music";
    }
    return "";
}

// Writes the lowest byte first whatever the byte order of the machine, as WAV requires: 0x1234 in
// two bytes goes out as 34 12. Bytes above the given count are dropped, which is what lets a
// sign-extended negative sample pass through as a uint32_t.
void put_le(std::ostream& o, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) o.put(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

bool write_wav(const std::string& path, const std::vector<float>& samples, int rate, std::string& why) {
    std::ofstream f(path, std::ios::binary);
    if (!f) {
        why = "cannot open it for writing";
        return false;
    }
    // Two bytes a sample, so 1000 samples give 2000 here and a RIFF size of 2036. The 36 counts
    // what follows the size field ahead of the samples: 4 for "WAVE", 24 for the fmt chunk and 8
    // for the data chunk's header.
    uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    f.write("RIFF", 4);
    put_le(f, 36 + data, 4);
    f.write("WAVEfmt ", 8);
    put_le(f, 16, 4);
    put_le(f, 1, 2);  // PCM
    put_le(f, 1, 2);  // mono
    put_le(f, static_cast<uint32_t>(rate), 4);
    // Bytes per second, then bytes per sample frame, then bits per sample. All three follow from
    // 16-bit mono and must change together with the channel count or sample width.
    put_le(f, static_cast<uint32_t>(rate * 2), 4);
    put_le(f, 2, 2);
    put_le(f, 16, 2);
    f.write("data", 4);
    put_le(f, data, 4);
    for (float s : samples) {
        // Clamping comes before scaling because a value past full scale would not fit an int16_t.
        // The half added away from zero makes the truncating cast round: 0.5 becomes 16383.5, then
        // 16384, and -1 becomes -32767.5, then -32767.
        float c = s < -1 ? -1 : s > 1 ? 1 : s;
        put_le(f, static_cast<uint32_t>(static_cast<int16_t>(c * 32767.f + (c < 0 ? -0.5f : 0.5f))), 2);
    }
    // Flushing before the test brings out errors of bytes still in the buffer, such as a full
    // disk, which the destructor would swallow.
    f.flush();
    if (!f) {
        why = "the write failed";
        return false;
    }
    return true;
}

int run_audio_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> pos;
    std::string content;
    // Starts at 1 because args[0] is the command's own name. Flags may stand anywhere among the
    // words, and a later --content replaces an earlier one.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out << kAudioUsage;
            return 0;
        }
        if (a == "--content") {
            if (i + 1 >= args.size()) {
                err << "morsel audio: --content needs a folder (see 'morsel audio --help')\n";
                return 2;
            }
            content = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            err << "morsel audio: unknown flag '" << a << "' (see 'morsel audio --help')\n";
            return 2;
        } else {
            pos.push_back(a);
        }
    }
    if (pos.empty() || (pos[0] != "list" && pos[0] != "render")) {
        err << "morsel audio: expected 'list' or 'render NAME FILE.wav' (see 'morsel audio --help')\n";
        return 2;
    }
    // The count includes the action word itself, so `render NAME FILE` is three. Past this point
    // pos[1] and pos[2] exist whenever the action is render.
    if ((pos[0] == "list" && pos.size() != 1) || (pos[0] == "render" && pos.size() != 3)) {
        err << "morsel audio: " << (pos[0] == "list" ? "list takes no names" : "render takes a NAME and a FILE.wav")
            << " (see 'morsel audio --help')\n";
        return 2;
    }
    if (content.empty()) content = default_content_dir();
    ContentProblems problems;
    problems.stop_at_first = false;
    audio::SoundBank bank = audio::SoundBank::load(content, problems);
    if (!problems.errors.empty()) {
        err << "morsel audio: " << problems.errors[0].to_string() << "\n";
        return 2;
    }
    if (pos[0] == "list") {
        char line[160];
        for (const std::string& n : bank.clip_names()) {
            // The clip's length comes from its recipe, while a music loop's is worked out from its
            // sample count divided by the sample rate.
            const audio::Recipe* r = bank.recipe(n);
            std::snprintf(line, sizeof line, "clip  %-22s %-6s %6.2f s%s\n", n.c_str(), kind_name(r->kind), r->length,
                          r->loop ? "  loop" : "");
            out << line;
        }
        for (const std::string& n : bank.music_names()) {
            std::snprintf(line, sizeof line, "music %-22s %-6s %6.2f s  loop\n", n.c_str(), "music",
                          static_cast<double>(bank.music(n)->samples.size()) / audio::kSampleRate);
            out << line;
        }
        return 0;
    }
    // Clips are asked first, which gives them precedence over a loop of the same name. A null
    // result means neither kind knows the name.
    audio::ClipPtr c = bank.has_clip(pos[1]) ? bank.clip(pos[1]) : bank.music(pos[1]);
    if (!c) {
        err << "morsel audio: no clip or music loop named \"" << pos[1] << "\" in " << content << "/"
            << audio::kSoundsFile << " ('morsel audio list' names them)\n";
        return 2;
    }
    std::string why;
    if (!write_wav(pos[2], c->samples, audio::kSampleRate, why)) {
        err << "morsel audio: cannot write " << pos[2] << ": " << why << "\n";
        return 1;
    }
    return 0;
}

}  // namespace morsel::app
