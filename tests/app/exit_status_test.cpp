// One exit status rule for every command: 0 done, 1 the command ran and failed (an expectation,
// a store refused, output that could not be written), 2 bad input found before anything ran.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/cli.hpp"
#include "app/host.hpp"

using namespace morsel;
using namespace morsel::app;
namespace fs = std::filesystem;

namespace {

const std::string kContent = std::string(MORSEL_TEST_DATA) + "/../content";

TEST(ExitStatus, OutputThatCannotBeWrittenFailsTheCommandWithOneLine) {
    fs::path dir = fs::temp_directory_path() / ("morsel-" + std::to_string(getpid())) / "full";
    fs::create_directories(dir);
    std::string store = (dir / "prefs.sqlite").string();
    {
        std::ostringstream o, e;
        ASSERT_EQ(run_cli({"prefs", "set", "days", "3", "--prefs", store}, default_hooks(), o, e), 0);
    }
    const std::vector<std::vector<std::string>> commands = {
        {"prefs", "list", "--prefs", store},
        {"prefs", "export", "--prefs", store},
        {"prefs", "get", "days", "--prefs", store},
        {"validate", kContent},
        {"inspect", "MainMenu", "--content", kContent},
        {"run", "--help"},
    };
    for (auto& args : commands) {
        std::ofstream full("/dev/full");
        std::ostringstream err;
        EXPECT_EQ(run_cli(args, default_hooks(), full, err), 1) << args[0] << " " << args[1];
        EXPECT_EQ(err.str(), "morsel " + args[0] + ": cannot write to standard output (No space left on device)\n");
    }
    fs::remove_all(dir);
}

}  // namespace
