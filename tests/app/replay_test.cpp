// Whole runs through the real modules: content, stand-ins, store and trace.
#include <gtest/gtest.h>

#include <sstream>

#include "app/cli.hpp"
#include "app/host.hpp"

using namespace morsel::app;

namespace {
const std::string kRoot = std::string(MORSEL_TEST_DATA) + "/..";

std::string run_traced(const std::string& scenario, std::string& diagnostics) {
    std::ostringstream out, err;
    int rc = run_cli({"run", "--content", kRoot + "/content", "--scenario", kRoot + "/tests/e2e/" + scenario,
                      "--prefs", ":memory:", "--trace", "-"},
                     default_hooks(), out, err);
    diagnostics = err.str();
    EXPECT_EQ(rc, 0) << diagnostics;
    return out.str();
}
}  // namespace

TEST(Replay, TheSameScenarioSeedAndStoreGiveTheSameTraceByteForByte) {
    std::string d1, d2;
    std::string a = run_traced("boot_appopen.scn", d1);
    std::string b = run_traced("boot_appopen.scn", d2);
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a.find("\"event\":\"scene_loaded\",\"name\":\"MainMenu\""), std::string::npos);
    EXPECT_NE(a.find("\"event\":\"expect\""), std::string::npos);
    EXPECT_EQ(a, b);
}
