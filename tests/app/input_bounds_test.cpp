// Files a command reads are bounded: a link to a device, a folder or a file past the size limit
// is refused with one line naming the file and exit status 2, never read until memory runs out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/cli.hpp"
#include "app/host.hpp"
#include "engine/file_read.hpp"
#include "tests/test_dir.hpp"

using namespace morsel;
using namespace morsel::app;
namespace fs = std::filesystem;

namespace {

// Creates the scenes folder up front, because the file streams in content_with make files but not
// the folders above them.
fs::path fresh_dir() {
    fs::path dir = morsel::test::test_dir();
    fs::create_directories(dir / "scenes");
    return dir;
}

// A small content folder whose `bad` file is replaced by what the case makes of it.
fs::path content_with(const fs::path& dir) {
    // Each stream is a temporary that closes at the end of its statement, so the text is on disk
    // before a command opens the file.
    std::ofstream(dir / "project.json") << R"({"build_list": ["Ok"], "frame_rate": 60, "screen": [100, 100]})";
    std::ofstream(dir / "assets.json") << "{}";
    std::ofstream(dir / "scenes" / "Ok.json") << R"({"objects": [{"name": "a"}]})";
    return dir;
}

// Each value needs a branch in both make_bad, which builds the file, and says, which gives the
// words expected in the error.
enum class Bad { device_link, folder, too_big };

// Clears the path first, since a symlink or folder cannot be created over an existing file.
// Removing a missing file is no error, which services.json and t.scn rely on: content_with never
// writes them.
void make_bad(const fs::path& file, Bad how) {
    fs::remove(file);
    switch (how) {
        case Bad::device_link: fs::create_symlink("/dev/zero", file); break;
        case Bad::folder: fs::create_directory(file); break;
        case Bad::too_big:
            // resize_file needs an existing file, so one byte is written before it is stretched to
            // one byte past the limit.
            std::ofstream(file) << "{";
            fs::resize_file(file, kMaxInputFileBytes + 1);  // sparse: costs no disk
            break;
    }
}

// These are fragments searched for inside the error line. The 16 MiB is spelled out here, so a
// change to kMaxInputFileBytes has to be matched by hand.
const char* says(Bad how) {
    switch (how) {
        case Bad::device_link: return "is not a regular file";
        case Bad::folder: return "is a folder, not a file";
        case Bad::too_big: return "is larger than 16 MiB";
    }
    return "";
}

TEST(InputBounds, EveryFileACommandReadsIsRefusedByNameWhenItIsNoRegularFileOrTooBig) {
    fs::path dir = fresh_dir();
    struct Case {
        std::string file;  // relative to the content folder, or the --services / --scenario file
        std::vector<std::string> args;
    };
    const std::string content = dir.string();
    const Case cases[] = {
        {"project.json", {"run", "--content", content, "--prefs", ":memory:", "--seconds", "0"}},
        {"assets.json", {"run", "--content", content, "--prefs", ":memory:", "--seconds", "0"}},
        {"scenes/Ok.json", {"inspect", "Ok", "--content", content}},
        {"services.json",
         {"run", "--content", content, "--prefs", ":memory:", "--seconds", "0", "--services",
          content + "/services.json"}},
        {"t.scn", {"run", "--content", content, "--prefs", ":memory:", "--scenario", content + "/t.scn"}},
        {"project.json", {"validate", content}},
    };
    for (Bad how : {Bad::device_link, Bad::folder, Bad::too_big}) {
        for (auto& c : cases) {
            // Restores the three good files on each pass, so the file under test is the only bad
            // one and the error must name it.
            content_with(dir);
            make_bad(dir / c.file, how);
            std::ostringstream out, err;
            EXPECT_EQ(run_cli(c.args, default_hooks(), out, err), 2) << c.file << " " << says(how);
            std::string e = err.str();
            EXPECT_NE(e.find(c.file), std::string::npos) << e;
            EXPECT_NE(e.find(says(how)), std::string::npos) << c.file << ": " << e;
            // validate is held to the status, the name and the reason, but not to a single line of
            // output.
            if (c.args[0] != "validate") { EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e; }
            // Takes away the link itself, not its target, or the folder. Left in place, a
            // project.json link would swallow the next content_with write and the following case
            // would fail on the wrong file.
            fs::remove_all(dir / c.file);
        }
    }
    fs::remove_all(dir);
}

TEST(InputBounds, ASettingsFileGivingAKeyTwiceIsRefusedByName) {
    fs::path dir = content_with(fresh_dir());
    // The two values differ, so keeping either one silently would change the setting.
    std::ofstream(dir / "services.json") << R"({"online": true, "consent": "required", "online": false})";
    std::ostringstream out, err;
    EXPECT_EQ(run_cli({"run", "--content", dir.string(), "--prefs", ":memory:", "--seconds", "0", "--services",
                       (dir / "services.json").string()},
                      default_hooks(), out, err),
              2);
    EXPECT_EQ(err.str(), "morsel run: " + (dir / "services.json").string() +
                             ": field \"online\" is given twice; give each setting once\n");
    fs::remove_all(dir);
}

}  // namespace
