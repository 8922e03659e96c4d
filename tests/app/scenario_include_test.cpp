// Shared scenario pieces: included files are spliced in where their include line is, parameters
// take their defaults, the include line's values and --param's, and every refusal (a path out of
// the scenario's folder, a cycle, too deep, an unknown or unset parameter) names file and line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/cli.hpp"
#include "app/host.hpp"
#include "app/scenario.hpp"

using namespace morsel::app;
namespace fs = std::filesystem;

namespace {

// Each test gets a scenario folder of its own on disk, because loading goes through real paths:
// write puts files in dir, load reads one back as a scenario, and error_of turns a refusal into
// text that can be compared.
class ScenarioInclude : public ::testing::Test {
protected:
    // The process id keeps test processes running at the same time apart, and the remove_all
    // clears what an earlier process with the same id may have left. The scenario folder sits one
    // level below base, so a test can place a file that exists but lies outside it.
    ScenarioInclude() {
        base = fs::temp_directory_path() / ("morsel_include_" + std::to_string(::getpid()));
        fs::remove_all(base);
        dir = base / "scn";
        fs::create_directories(dir / "lib");
    }
    ~ScenarioInclude() override { fs::remove_all(base); }

    // The path is relative to dir and its parent folders are made as needed. The temporary stream
    // closes at the end of the statement, so the text is on disk before a load that follows.
    void write(const fs::path& rel, const std::string& text) {
        fs::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel) << text;
    }
    Scenario load(const std::string& rel, const ScenarioParams& params = {}) {
        return load_scenario((dir / rel).string(), params);
    }
    // A load that succeeds gives "(loaded)", which matches no expected error and shows up in the
    // failure output. Exceptions other than ScenarioError pass through and fail the test.
    std::string error_of(const std::string& rel, const ScenarioParams& params = {}) {
        try {
            load(rel, params);
        } catch (const ScenarioError& e) {
            // One message can hold several paths, as a cycle's chain does, so this repeats until
            // none is left. The extra 1 takes the slash too: dir/lib/a.scninc becomes
            // lib/a.scninc.
            std::string m = e.what();
            // Paths relative to the test folder, so the expectations read plainly.
            for (size_t p; (p = m.find(dir.string() + "/")) != std::string::npos;) m.erase(p, dir.string().size() + 1);
            return m;
        }
        return "(loaded)";
    }

    fs::path base, dir;
};

TEST_F(ScenarioInclude, IncludedStatementsGoWhereTheirLineIsAndKeepTheirOwnFileAndLine) {
    write("lib/bites.scninc",
          "# two bites of one dish\n"
          "param dish\n"
          "param pause 8.5s\n"
          "repeat 2\n"
          "  drag tag \"${dish}\" to with \"EatingController\" over 0.5s\n"
          "  wait ${pause}\n"
          "end\n");
    // The first include leaves out pause and so gets the default 8.5s; the second overrides it,
    // and its dish is quoted because the value holds a space.
    write("day.scn",
          "offline\n"
          "repeat 3\n"
          "  include \"lib/bites.scninc\" dish=meat\n"
          "  include \"lib/bites.scninc\" dish=\"sweet cheese\" pause=1s\n"
          "end\n"
          "expect scene 1\n");
    Scenario sc = load("day.scn");
    std::vector<std::string> got;
    for (const Statement& s : sc.statements)
        got.push_back(fs::path(s.file).filename().string() + ":" + std::to_string(s.line) + " " + describe(s));
    const std::vector<std::string> want = {
        "day.scn:1 offline",
        "day.scn:2 repeat 3",
        "bites.scninc:4 repeat 2",
        "bites.scninc:5 drag tag \"meat\" to with \"EatingController\" over 0.5s",
        "bites.scninc:6 wait 8.5s",
        "bites.scninc:7 end",
        "bites.scninc:4 repeat 2",
        "bites.scninc:5 drag tag \"sweet cheese\" to with \"EatingController\" over 0.5s",
        "bites.scninc:6 wait 1s",
        "bites.scninc:7 end",
        "day.scn:5 end",
        "day.scn:6 expect scene 1",
    };
    EXPECT_EQ(got, want);
    // Every block's ends point at each other across the splice.
    ASSERT_EQ(sc.statements.size(), want.size());
    // The pairs are zero-based indexes into want: 1 and 10 are day.scn's repeat and end, 2 and 5
    // the first include's, 6 and 9 the second's. Partners must therefore be indexes into the
    // spliced list, not positions within one file. The size assertion above keeps the indexing in
    // range.
    for (auto [open, close] : std::map<size_t, size_t>{{1, 10}, {2, 5}, {6, 9}}) {
        EXPECT_EQ(sc.statements[open].partner, close);
        EXPECT_EQ(sc.statements[close].partner, open);
    }
    EXPECT_EQ(statement_at(sc, sc.statements[3]), (dir / "lib/bites.scninc").string() + ":5: ");
}

TEST_F(ScenarioInclude, TheCommandLineSetsTheScenariosOwnParametersOverTheirDefaults) {
    write("level.scn",
          "param level 0\npref \"levelcounter\" ${level}\n# ${not_a_parameter} in a comment is left alone\n");
    EXPECT_EQ(describe(load("level.scn").statements.at(0)), "pref \"levelcounter\" 0");
    EXPECT_EQ(describe(load("level.scn", {{"level", "2"}}).statements.at(0)), "pref \"levelcounter\" 2");
}

TEST_F(ScenarioInclude, EveryRefusalNamesTheFileAndTheLine) {
    write("lib/needs.scninc", "param dish\nexpect active \"${dish}dish\"\n");
    write("lib/typo.scninc", "param dish meat\nexpect active \"${dsh}dish\"\n");
    // The names carry no lib/ because an include is looked up from the folder of the file that
    // holds it, here lib.
    write("lib/a.scninc", "wait 1s\ninclude \"b.scninc\"\n");
    write("lib/b.scninc", "include \"a.scninc\"\n");
    write("self.scn", "include \"self.scn\"\n");
    write("cycle.scn", "include \"lib/a.scninc\"\n");
    std::string chain;
    // Each file includes the next, and the last one, written after the loop, is valid, so only
    // depth can be the reason for refusal. The deep.scn row below spells the limit as 8, so it has
    // to agree with kMaxIncludeDepth.
    for (int i = 0; i <= kMaxIncludeDepth; ++i)
        write("deep/" + std::to_string(i) + ".scninc", "include \"" + std::to_string(i + 1) + ".scninc\"\n");
    write("deep/" + std::to_string(kMaxIncludeDepth + 1) + ".scninc", "wait 1s\n");
    write("deep.scn", "include \"deep/0.scninc\"\n");
    std::ofstream(base / "outside.scninc") << "wait 1s\n";
    // The link's own path is inside the scenario folder and only its target is outside, so the
    // refusal depends on resolving links before checking the folder.
    fs::create_symlink(base / "outside.scninc", dir / "lib/link.scninc");

    // error is a piece the message must contain, not the whole of it; the abs.scn row stops at the
    // quote because the path after it changes with the process id.
    struct Case {
        std::string file, text, error;
        ScenarioParams params = {};
    };
    const Case cases[] = {
        {"up.scn", "include \"../outside.scninc\"\n",
         "up.scn:1: include \"../outside.scninc\": only files in the scenario's own folder"},
        {"abs.scn", "include \"" + (base / "outside.scninc").string() + "\"\n", "abs.scn:1: include \""},
        {"link.scn", "include \"lib/link.scninc\"\n", "link.scn:1: include \"lib/link.scninc\": only files in"},
        {"missing.scn", "wait 1s\ninclude \"lib/none.scninc\"\n",
         "missing.scn:2: include \"lib/none.scninc\": there is no such file"},
        {"self.scn", "",
         "self.scn:1: include \"self.scn\" comes back to a file already being read (self.scn -> self.scn)"},
        {"cycle.scn", "",
         "lib/b.scninc:1: include \"a.scninc\" comes back to a file already being read (cycle.scn -> lib/a.scninc -> "
         "lib/b.scninc -> lib/a.scninc)"},
        {"deep.scn", "", "includes nest more than 8 deep"},
        {"unset.scn", "include \"lib/needs.scninc\"\n",
         "lib/needs.scninc:1: parameter dish has no default and was not set (at unset.scn:1: include ... dish=VALUE)"},
        {"unknown.scn", "include \"lib/needs.scninc\" dish=meat size=2\n",
         "unknown.scn:1: lib/needs.scninc has no parameter size"},
        {"typo.scn", "include \"lib/typo.scninc\"\n", "lib/typo.scninc:2: ${dsh}: no parameter dsh is declared"},
        {"bad_arg.scn", "include \"lib/needs.scninc\" meat\n",
         "bad_arg.scn:1: expected NAME=VALUE after the file name, not 'meat'"},
        {"no_file.scn", "include\n", "no_file.scn:1: expected a file name in quotes after 'include'"},
        {"twice.scn", "param a 1\nparam a 2\n", "twice.scn:2: parameter a is declared twice"},
        {"bad_name.scn", "param 2x\n", "bad_name.scn:1: expected 'param NAME' or 'param NAME DEFAULT'"},
        {"open.scn", "param a 1\nwait ${a\n", "open.scn:2: '${' without a closing '}'"},
        {"cli.scn", "param level 0\n", "--param size: cli.scn has no parameter size", {{"size", "2"}}},
        {"cli_unset.scn", "param level\n",
         "cli_unset.scn:1: parameter level has no default and was not set (--param level=VALUE)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Rows with empty text use a file written above, which must not be overwritten here.
        if (!c.text.empty()) write(c.file, c.text);
        std::string e = error_of(c.file, c.params);
        EXPECT_NE(e.find(c.error), std::string::npos) << e;
        EXPECT_EQ(e.find('\n'), std::string::npos) << "one line: " << e;
    }
}

// Status 0 means the scenario passed, 1 that an expectation in it failed, and 2 that the arguments
// were refused. The scenario expects the value 2, so it passes only if the parameter reaches it.
TEST_F(ScenarioInclude, RunTakesParametersFromTheCommandLineAndRefusesBadOnesWithStatusTwo) {
    write("level.scn",
          "param level 0\npref \"levelcounter\" ${level}\nwait 1 frames\nexpect pref \"levelcounter\" == 2\n");
    const std::string scn = (dir / "level.scn").string();
    // The extra arguments follow the common ones, and err_text is replaced on each call, so it
    // holds the latest run's errors only.
    auto run = [&](std::vector<std::string> extra, std::string& err_text) {
        std::vector<std::string> args = {"run", "--content", MORSEL_SOURCE_CONTENT, "--prefs", ":memory:"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::ostringstream out, err;
        int rc = run_cli(args, default_hooks(), out, err);
        err_text = err.str();
        return rc;
    };
    std::string err;
    EXPECT_EQ(run({"--scenario", scn, "--param", "level=2"}, err), 0) << err;
    EXPECT_EQ(run({"--scenario", scn}, err), 1) << "the default, 0, fails the expectation";
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The second row mixes the separate and the joined spelling, so duplicates must be caught
    // across both; "--param=level=2" splits into the name level and the value 2.
    const Case cases[] = {
        {{"--scenario", scn, "--param", "level"}, "--param takes NAME=VALUE, not 'level'"},
        {{"--scenario", scn, "--param", "level=1", "--param=level=2"}, "--param level is given twice"},
        {{"--param", "level=1"}, "--param sets a scenario's parameters; give --scenario"},
        {{"--scenario", scn, "--param", "size=2"}, "--param size: " + scn + " has no parameter size"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args, err), 2) << c.error;
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
        // The first newline must also be the last character. Empty text would satisfy this too,
        // since both sides become npos, so the check above is what rules it out.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    }
}

}  // namespace
