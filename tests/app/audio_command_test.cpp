// `morsel audio`: bad input is one line and exit 2, a render writes a WAV of the clip's length.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/audio_command.hpp"
#include "engine/audio/synth.hpp"

using namespace morsel::app;

namespace {
struct Result {
    int status;
    std::string out, err;
};
// Puts the command name first and the source content folder last, so {"list"} runs as: audio list
// --content DIR, whatever the working folder is.
Result run(std::vector<std::string> args) {
    std::ostringstream out, err;
    args.insert(args.begin(), "audio");
    args.insert(args.end(), {"--content", MORSEL_SOURCE_CONTENT});
    int s = run_audio_command(args, out, err);
    return {s, out.str(), err.str()};
}
}  // namespace

TEST(AudioCommand, BadInputIsOneLineAndStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{}, "expected 'list' or 'render NAME FILE.wav'"},
        {{"play"}, "expected 'list' or 'render NAME FILE.wav'"},
        {{"render", "chop"}, "render takes a NAME and a FILE.wav"},
        {{"list", "chop"}, "list takes no names"},
        {{"list", "--loud"}, "unknown flag '--loud'"},
        {{"render", "chopp", "x.wav"}, "no clip or music loop named \"chopp\""},
    };
    for (const Case& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Exactly one line feed shows that no usage text follows the message.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(run({"--help"}).status, 0);
    EXPECT_NE(run({"list"}).out.find("music menu"), std::string::npos);
}

TEST(AudioCommand, RenderWritesTheClipAsAWavFileAndSaysWhenItCannot) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running side by side from writing the same file.
    fs::path file = fs::temp_directory_path() / ("morsel_chop_" + std::to_string(::getpid()) + ".wav");
    Result r = run({"render", "chop", file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Removed before the checks, so a failing one leaves no file behind.
    fs::remove(file);
    // 44 bytes is the header size assumed here. This must stop the test, since the subtraction
    // below would wrap around for a shorter file.
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // Bytes 4 to 7 hold the RIFF size field and are skipped.
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    // Two bytes per sample: a rate of 10000 would give 3000 samples and 6000 bytes.
    EXPECT_EQ(bytes.size() - 44, static_cast<size_t>(0.3 * morsel::audio::kSampleRate) * 2) << "0.3 s, 16-bit mono";

    Result bad = run({"render", "chop", "/nonexistent-folder/chop.wav"});
    // Status 1, not 2: the command line was valid and the work itself failed.
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("cannot write /nonexistent-folder/chop.wav"), std::string::npos) << bad.err;
}
