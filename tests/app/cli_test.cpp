// The `morsel` command line through run_cli with test hooks: refused flags and values (exit 2,
// one line naming the flag, nothing opened), help and version without side effects, the prefs
// tool against an in-memory store, and `run` end to end over a FakeHost.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/cli.hpp"
#include "app/sdl/play.hpp"
#include "fake_host.hpp"
#include "tests/fault_vfs.hpp"

using namespace morsel;
using namespace morsel::app;
using namespace morsel::app::test;
using morsel::test::Fault;
using morsel::test::FaultPlan;
using morsel::test::FaultVfs;

namespace {

// The closing slash is needed, because file names are appended directly; one test also passes the
// bare folder as a scenario.
const std::string kData = std::string(MORSEL_TEST_DATA) + "/app/data/";

// Forwards to a store that outlives each command, as a file on disk would.
class SharedPrefs : public PrefStore {
public:
    // Keeps a reference, so the wrapped store must outlive this object. In the fixture it is a
    // member, while each command gets its own wrapper.
    explicit SharedPrefs(MemoryPrefs& s) : s_(s) {}
    int get_int(std::string_view k, int f) override { return s_.get_int(k, f); }
    void set_int(std::string_view k, int v) override { s_.set_int(k, v); }
    std::string get_string(std::string_view k, std::string_view f) override { return s_.get_string(k, f); }
    void set_string(std::string_view k, std::string_view v) override { s_.set_string(k, v); }
    std::vector<PrefEntry> entries() override { return s_.entries(); }

private:
    MemoryPrefs& s_;
};

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // A null value unsets the variable. The old value is copied into a string because setenv may
    // invalidate the pointer getenv returned.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // The optional tells a variable that was unset, which is unset again, from one that was set to
    // an empty string.
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Replaces the four hooks through which a command reaches the outside. Each one raises `calls`, so
// a test that finds it at 0 knows that none of them ran, and each records what it was given for
// the test to check.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_test_types();  // what game::register_all does for the real behaviours
        hooks.make_host = [this](const HostOptions& o, std::string& error) -> std::unique_ptr<RunnerHost> {
            ++calls;
            host_options = o;
            // Counted and recorded before the failure, so a refused host still shows up in
            // `calls`. The null result with a text in `error` is how a host reports that it cannot
            // open.
            if (!host_error.empty()) {
                error = host_error;
                return nullptr;
            }
            auto h = std::make_unique<FakeHost>();
            // Boot holds what the scenario files act on: a button that calls the counter's add
            // with 2, a label reading "4", which the failing scenario compares with "0", and a
            // changer that leads on to MainMenu.
            h->scenes["Boot"] = [](World& w) {
                Object* counter = make(w, "counter");
                counter->add_component<TestCounter>();
                make_button(w, "plus", {counter->id(), "TestCounter", "add", Value(2)});
                make(w, "total")->add_component<TestLabel>()->text = "4";
                make(w, "button", {100, 200, 0});
                make(w, "changer")->add_component<TestSceneChanger>();
            };
            h->scenes["MainMenu"] = [](World& w) { make(w, "menu"); };
            h->scenes["Room"] = [](World&) {};
            // Only a trace path of "-" is wired to standard output here, through the stream that
            // the command passes in its options.
            if (o.trace_path == "-") h->trace_out = o.stdout_stream;
            last_host = h.get();
            return h;
        };
        // The path is recorded but not opened: whatever path is given, the command sees the same
        // in-memory store. A value set by one command can therefore be read by the next.
        hooks.open_store = [this](const std::string& path, std::string&) -> std::unique_ptr<PrefStore> {
            ++calls;
            store_path = path;
            return std::make_unique<SharedPrefs>(store);
        };
        hooks.validate = [this](const std::string& dir, std::ostream& o, std::ostream&) {
            ++calls;
            validated = dir;
            o << "ok\n";
            return 0;
        };
        hooks.play = [this](const PlayOptions& p) {
            ++calls;
            played = p;
            return 0;
        };
    }

    // Both streams are emptied first, so after a call they hold the text of that command alone.
    int cli(std::vector<std::string> args) {
        out.str("");
        err.str("");
        return run_cli(args, hooks, out, err);
    }

    AppHooks hooks;
    int calls = 0;
    std::string host_error;
    HostOptions host_options;
    FakeHost* last_host = nullptr;
    MemoryPrefs store;
    std::string store_path, validated;
    PlayOptions played;
    std::ostringstream out, err;
};

}  // namespace

// Whole messages are compared, so a change of wording in the command line must be made here too.
TEST_F(CliTest, BadCommandLinesExitWithStatusTwoAndOneLineNamingTheProblemBeforeOpeningAnything) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string see_run = " (see 'morsel run --help')\n";
    const std::string see_prefs = " (see 'morsel prefs --help')\n";
    const Case cases[] = {
        {{"dance"}, "morsel: unknown command 'dance' (play, run, validate, inspect, prefs, monkey, audio)\n"},
        {{"--frobnicate"}, "morsel: unknown flag '--frobnicate' (see 'morsel --help')\n"},
        {{"run", "--bogus"}, "morsel run: unknown flag '--bogus'" + see_run},
        {{"run", "--scenario", "x.scn", "--fast"}, "morsel run: unknown flag '--fast'" + see_run},
        {{"run", "--seed", "x"}, "morsel run: --seed takes a whole number (0 or more), not 'x'" + see_run},
        {{"run", "--seed=-3"}, "morsel run: --seed takes a whole number (0 or more), not '-3'" + see_run},
        {{"run", "--seconds", "-1"}, "morsel run: --seconds takes a number of seconds (0 or more), not '-1'" + see_run},
        {{"run", "--seconds", "soon"},
         "morsel run: --seconds takes a number of seconds (0 or more), not 'soon'" + see_run},
        {{"run", "--seed"}, "morsel run: --seed needs a value" + see_run},
        {{"run", "--offline=yes"}, "morsel run: --offline takes no value" + see_run},
        {{"run", "extra"}, "morsel run: unexpected argument 'extra'" + see_run},
        {{"run", "--scenario", "x.scn", "--seconds", "3"},
         "morsel run: --seconds and --until-scene bound a run without --scenario; a scenario ends after its last line" +
             see_run},
        {{"play", "--verbose"}, "morsel play: unknown flag '--verbose' (see 'morsel play --help')\n"},
        {{"play", "--seed", "1.5"},
         "morsel play: --seed takes a whole number (0 or more), not '1.5' (see 'morsel play --help')\n"},
        {{"inspect"}, "morsel inspect: expected a scene name: morsel inspect SCENE (see 'morsel inspect --help')\n"},
        {{"validate", "a", "b"}, "morsel validate: unexpected argument 'b' (see 'morsel validate --help')\n"},
        {{"validate", "--strict"}, "morsel validate: unknown flag '--strict' (see 'morsel validate --help')\n"},
        {{"prefs"}, "morsel prefs: expected list, get, set, set-string or export" + see_prefs},
        {{"prefs", "set", "coins", "abc"},
         "morsel prefs: set: 'abc' is not an integer (use set-string for text)" + see_prefs},
        {{"prefs", "set", "coins", "1.5"},
         "morsel prefs: set: '1.5' is not an integer (use set-string for text)" + see_prefs},
        {{"prefs", "set", "coins", "99999999999"},
         "morsel prefs: set: '99999999999' is not an integer (use set-string for text)" + see_prefs},
        {{"prefs", "get"}, "morsel prefs: get: expected KEY" + see_prefs},
        {{"prefs", "list", "extra"}, "morsel prefs: list: expected no arguments" + see_prefs},
        {{"prefs", "drop", "coins"},
         "morsel prefs: unknown action 'drop' (list, get, set, set-string, export)" + see_prefs},
        {{"prefs", "list", "--prefs"}, "morsel prefs: --prefs needs a value" + see_prefs},
    };
    // Planted directly in the store rather than through a command, which keeps `calls` at 0. The
    // refused `prefs set coins` cases must leave this 7 in place.
    store.set_int("coins", 7);
    for (auto& c : cases) {
        EXPECT_EQ(cli(c.args), 2) << c.message;
        EXPECT_EQ(err.str(), c.message);
        EXPECT_EQ(out.str(), "");
    }
    // Never reset inside the loop, so one check after it covers the whole table.
    EXPECT_EQ(calls, 0) << "a refused command line must not open a store, a world or a window";
    EXPECT_EQ(store.get_int("coins", 0), 7);
}

TEST_F(CliTest, NoArgumentsPrintUsageToStandardErrorWithStatusTwo) {
    EXPECT_EQ(cli({}), 2);
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this prefix.
    EXPECT_EQ(err.str().rfind("usage: morsel <command>", 0), 0u);
    EXPECT_EQ(out.str(), "");
}

TEST_F(CliTest, HelpAndVersionPrintToStandardOutputAndTouchNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string starts;
    };
    // Two rows join help with a command that would otherwise act: a run with a missing scenario
    // and a progress reset, and a prefs set. Help must win over both, which the empty store and
    // the zero count after the loop confirm.
    const Case cases[] = {
        {{"--help"}, "usage: morsel <command>"},
        {{"-h"}, "usage: morsel <command>"},
        {{"--version"}, "morsel 0.1.0\n"},
        {{"run", "--help"}, "usage: morsel run [--scenario FILE]"},
        {{"run", "--scenario", "missing.scn", "--reset-progress", "-h"}, "usage: morsel run"},
        {{"play", "--help"}, "usage: morsel play"},
        {{"validate", "--help"}, "usage: morsel validate"},
        {{"inspect", "--help"}, "usage: morsel inspect SCENE"},
        {{"prefs", "set", "coins", "5", "--help"}, "usage: morsel prefs list"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(cli(c.args), 0) << c.starts;
        EXPECT_EQ(out.str().rfind(c.starts, 0), 0u) << out.str();
        EXPECT_EQ(err.str(), "");
    }
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(store.entries().empty());
}

TEST_F(CliTest, PrefsSetGetListAndExportWorkAgainstTheChosenStore) {
    EXPECT_EQ(cli({"prefs", "set", "totalbalance", "104", "--prefs", "/tmp/p.sqlite"}), 0);
    EXPECT_EQ(store_path, "/tmp/p.sqlite");
    // The flag may also stand before the action and take its value after an equals sign. -3 is
    // read as the value here, not as a flag.
    EXPECT_EQ(cli({"prefs", "--prefs=/tmp/p.sqlite", "set", "debt", "-3"}), 0);
    EXPECT_EQ(cli({"prefs", "set-string", "name", "Ann \"A\"", "--prefs", "/tmp/p.sqlite"}), 0);
    // A text that begins with a dash needs the "--" before it, which ends the flags.
    EXPECT_EQ(cli({"prefs", "--prefs", "/tmp/p.sqlite", "set-string", "dash", "--", "-x-"}), 0);

    EXPECT_EQ(cli({"prefs", "get", "totalbalance", "--prefs", "/tmp/p.sqlite"}), 0);
    EXPECT_EQ(out.str(), "104\n");
    EXPECT_EQ(cli({"prefs", "get", "name", "--prefs", "/tmp/p.sqlite"}), 0);
    EXPECT_EQ(out.str(), "Ann \"A\"\n");
    EXPECT_EQ(cli({"prefs", "list", "--prefs", "/tmp/p.sqlite"}), 0);
    // Entries come sorted by key, not in the order they were set. Numbers are bare, while text is
    // quoted with its inner quotes escaped; `get` above printed the same name as it is.
    EXPECT_EQ(out.str(), "dash = \"-x-\"\ndebt = -3\nname = \"Ann \\\"A\\\"\"\ntotalbalance = 104\n");
    EXPECT_EQ(cli({"prefs", "export", "--prefs", "/tmp/p.sqlite"}), 0);
    // Parsed before comparing, so layout and key order do not matter, but types do: -3 and 104
    // must be numbers, not strings.
    EXPECT_EQ(nlohmann::json::parse(out.str()),
              nlohmann::json({{"dash", "-x-"}, {"debt", -3}, {"name", "Ann \"A\""}, {"totalbalance", 104}}));

    // A missing key is status 1, since the command was well formed and only found nothing.
    EXPECT_EQ(cli({"prefs", "get", "nothing", "--prefs", "/tmp/p.sqlite"}), 1);
    EXPECT_EQ(err.str(), "morsel prefs: no preference \"nothing\" in /tmp/p.sqlite\n");
}

TEST_F(CliTest, PrefsRefusesKeysThatForgeLinesAndTextThatIsNotUtf8BeforeOpeningTheStore) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // The key with a NUL is built with its length, 7, because a plain C string would end at the
    // NUL and the case would test a harmless key.
    for (const Case& c : std::vector<Case>{
             {{"set", "a\nbalance = 999999", "1"}, "holds a control character"},
             {{"set-string", std::string("nul\0key", 7), "x"}, "holds a control character"},
             {{"set", "tab\tkey", "1"}, "holds a control character"},
             {{"get", "del\x7f"}, "holds a control character"},
             {{"set",
               "csi\xc2\x9b"
               "2J",
               "1"},
              "holds a control character"},  // a C1 control, which some terminals obey
             {{"set", "bad\xc3", "1"}, "is not valid UTF-8"},
             {{"set-string", "name", "caf\xe9"}, "is not valid UTF-8"},
             {{"set-string", "name", "\xed\xa0\x80"}, "is not valid UTF-8"},  // a surrogate
             {{"set-string", "name", "\xc0\xaf"}, "is not valid UTF-8"},      // an overlong '/'
         }) {
        std::vector<std::string> args = {"prefs"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Reset for each case, so a failure points at the command that opened something.
        calls = 0;
        EXPECT_EQ(cli(args), 2) << c.args[1];
        std::string said = err.str();
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        // A key printed raw would add its own line feed to the message and make this count 2.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(calls, 0) << "nothing is opened for a refused command";
    }
    // The rule on control characters is for keys: a text value may hold a line feed, and
    // characters of several bytes are stored unchanged.
    EXPECT_EQ(cli({"prefs", "set-string", "name", "Zo\xc3\xab \xf0\x9f\x8d\xb0 two\nlines"}), 0);
    EXPECT_EQ(store.get_string("name", ""), "Zo\xc3\xab \xf0\x9f\x8d\xb0 two\nlines");
}

TEST_F(CliTest, PrefsListAndExportPrintStoredBytesEscapedInsteadOfAborting) {
    // What a hand-edited or older store may hold.
    store.set_string("broken", "A\xff\nB");
    // Set on the store itself, because the command refuses such a key. Printed raw, it would look
    // like a second entry, "forged = 1", in the listing.
    store.set_int("line\nforged = 1", 5);
    store.set_int("plain", 3);
    // The literal is split because a hex escape takes as many hex digits as follow: unsplit, the 2
    // would become part of the escape.
    store.set_string("terminal",
                     "\xc2\x9b"
                     "2J");
    EXPECT_EQ(cli({"prefs", "list"}), 0);
    EXPECT_EQ(out.str(),
              "broken = \"A\\xff\\u000aB\"\n\"line\\u000aforged = 1\" = 5\nplain = 3\n"
              "terminal = \"\\u009b2J\"\n");
    // `get` prints plain text as it is and anything a terminal would obey escaped, as `list` does.
    store.set_string("bell", "ding\x07\x1b[2J");
    store.set_string("name", "Zo\xc3\xab");
    // The control characters make `get` switch to the quoted and escaped form; the name below
    // holds none and comes out as its plain bytes.
    EXPECT_EQ(cli({"prefs", "get", "bell"}), 0);
    EXPECT_EQ(out.str(), "\"ding\\u0007\\u001b[2J\"\n");
    EXPECT_EQ(cli({"prefs", "get", "name"}), 0);
    EXPECT_EQ(out.str(), "Zo\xc3\xab\n");
    EXPECT_EQ(cli({"prefs", "export"}), 0);
    auto j = nlohmann::json::parse(out.str());
    // JSON text must be valid UTF-8, so the export puts the replacement character where the bad
    // byte was. The line feed survives, as JSON can escape it.
    EXPECT_EQ(j["broken"], "A\xef\xbf\xbd\nB");
    EXPECT_EQ(j["plain"], 3);
    // The loss is reported on standard error, which leaves standard output as JSON that still
    // parses, and the status stays 0.
    EXPECT_NE(err.str().find("\"broken\" holds bytes that are not UTF-8"), std::string::npos) << err.str();
}

TEST_F(CliTest, APrefsSetTheDiskRefusesExitsOneNamingTheStoreAndTheCause) {
    std::string file = ::testing::TempDir() + "morsel-cli-full-" + std::to_string(getpid()) + ".sqlite";
    std::filesystem::remove(file);
    // Puts the real store back for this test, since a fault in the file layer can only reach a
    // store that writes a file. The process id in the name keeps parallel runs apart.
    hooks.open_store = default_hooks().open_store;
    // Stops the test on failure, because the last check relies on this 1 being on disk.
    ASSERT_EQ(cli({"prefs", "set", "days", "1", "--prefs", file}), 0);
    for (Fault kind : {Fault::disk_full, Fault::io_error}) {
        FaultPlan plan{.fail_at = 1, .persistent = true, .kind = kind};
        // Lives for one pass of the loop, so each kind of fault starts afresh and the final read
        // runs without it.
        FaultVfs vfs(plan);
        EXPECT_EQ(cli({"prefs", "set", "days", "2", "--prefs", file}), 1);
        EXPECT_EQ(err.str(), "morsel prefs: " + file + ": cannot be written: " +
                                 (kind == Fault::disk_full ? "the disk is full" : "input/output error") + "\n");
        // Shows that the fault was really met, and that the status 1 above did not come from
        // something else.
        EXPECT_GT(plan.injected, 0);
    }
    // The stored value is still 1, so neither failed attempt to write 2 left a trace.
    EXPECT_EQ(cli({"prefs", "get", "days", "--prefs", file}), 0);
    EXPECT_EQ(out.str(), "1\n");
    // SQLite may keep a write-ahead log and a shared-memory file beside the database. Removing a
    // file that does not exist is no error here.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix);
}

TEST_F(CliTest, TheDefaultStoreAndContentFolderFollowTheEnvironment) {
    {
        // Each block has its own scope, so the variable is restored before the next block begins.
        ScopedEnv xdg("XDG_DATA_HOME", "/data/home");
        EXPECT_EQ(cli({"prefs", "list"}), 0);
        EXPECT_EQ(store_path, "/data/home/morsel/prefs.sqlite");
    }
    {
        // XDG_DATA_HOME must be unset here, because it wins over HOME; the path under HOME is the
        // fallback.
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", "/home/ann");
        EXPECT_EQ(cli({"prefs", "list"}), 0);
        EXPECT_EQ(store_path, "/home/ann/.local/share/morsel/prefs.sqlite");
    }
    {
        ScopedEnv content("MORSEL_CONTENT", "/elsewhere/content");
        EXPECT_EQ(cli({"validate"}), 0);
        EXPECT_EQ(validated, "/elsewhere/content");
        // A folder given on the command line wins over the variable, which is still set at this
        // point.
        EXPECT_EQ(cli({"validate", "/mine"}), 0);
        EXPECT_EQ(validated, "/mine");
    }
    {
        // With neither an argument nor the variable, the folder fixed at build time is used.
        ScopedEnv content("MORSEL_CONTENT", nullptr);
        EXPECT_EQ(cli({"validate"}), 0);
        EXPECT_EQ(validated, MORSEL_SOURCE_CONTENT);
    }
}

TEST_F(CliTest, PlayReceivesItsOptionsResolved) {
    EXPECT_EQ(cli({"play", "--seed", "3", "--offline", "--prefs", "p.sqlite", "--content", "c"}), 0);
    EXPECT_EQ(played.seed, 3u);
    EXPECT_TRUE(played.offline);
    EXPECT_EQ(played.prefs_path, "p.sqlite");
    EXPECT_EQ(played.content_dir, "c");
    EXPECT_FALSE(played.mute);
    // The bound is optional, so no bound differs from a bound of 0 seconds.
    EXPECT_FALSE(played.seconds);
    EXPECT_EQ(played.screenshot, "");
    EXPECT_EQ(played.first_scene, "") << "the boot scene unless asked";
    EXPECT_EQ(cli({"play", "--scene", "nailRoom"}), 0);
    EXPECT_EQ(played.first_scene, "nailRoom");
    // An empty name is refused because an empty first_scene already stands for the boot scene.
    EXPECT_EQ(cli({"play", "--scene", ""}), 2);
    EXPECT_NE(err.str().find("--scene needs a scene name"), std::string::npos) << err.str();
    EXPECT_EQ(cli({"play", "--mute", "--seconds", "4", "--screenshot", "out.png", "--prefs", ":memory:"}), 0);
    EXPECT_TRUE(played.mute);
    // The optional compares directly with the number, so this fails as well when no bound was
    // passed on.
    EXPECT_EQ(played.seconds, 4.0);
    EXPECT_EQ(played.screenshot, "out.png");
    EXPECT_EQ(cli({"play", "--seconds", "soon"}), 2);
    EXPECT_NE(err.str().find("--seconds takes a number of seconds"), std::string::npos) << err.str();
    // The refused command just above never reached the play hook, so this still looks at the
    // options of the muted run, which gave no size.
    EXPECT_FALSE(played.draw_size) << "picked by the display unless asked";
    EXPECT_EQ(cli({"play", "--draw-size", "810x1440"}), 0);
    EXPECT_EQ(played.draw_size, std::pair(810, 1440));
    EXPECT_EQ(cli({"play", "--draw-size", "project"}), 0);
    // The word "project" arrives as 0 by 0, which keeps it apart from an absent size, where the
    // display decides.
    EXPECT_EQ(played.draw_size, std::pair(0, 0));
    // 15x960 and 540x4097 are well formed and refused for their size alone; the others break the
    // WxH form through a missing part, spaces, a third number, a sign or no text at all.
    for (const char* bad : {"810", "810x", "x1440", "15x960", "540x4097", "540 x 960", "540x960x2", "-540x960", ""}) {
        err.str("");
        EXPECT_EQ(cli({"play", "--draw-size", bad}), 2) << bad;
        EXPECT_NE(err.str().find("--draw-size takes WxH"), std::string::npos) << bad << ": " << err.str();
    }
}

TEST_F(CliTest, RunWithAPassingScenarioExitsZeroAndSaysWhereItGotTo) {
    std::string file = kData + "pass.scn";
    // The reset flag is only seen to reach the host options below; the fake host's store is not
    // examined for its effect.
    EXPECT_EQ(cli({"run", "--scenario", file, "--prefs", ":memory:", "--content", "/c", "--reset-progress"}), 0)
        << err.str();
    EXPECT_EQ(out.str(),
              "morsel: " + file + " passed: 7 statements, 0.50 s of game time; scene \"MainMenu\" (index 1)\n");
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(host_options.prefs_path, ":memory:");
    EXPECT_EQ(host_options.content_dir, "/c");
    EXPECT_TRUE(host_options.reset_progress);
    EXPECT_EQ(host_options.trace_path, "");
}

TEST_F(CliTest, RunWithAFailingScenarioExitsOneNamingTheFileLineAndFinding) {
    std::string file = kData + "fail.scn";
    // Status 1 means that the scenario was read and ran but an expectation failed; a scenario that
    // cannot be read gives 2, as the next test shows.
    EXPECT_EQ(cli({"run", "--scenario", file, "--prefs", ":memory:"}), 1);
    // The finding stands alone on standard error, and the summary line of a passing run is left
    // out.
    EXPECT_EQ(err.str(), file + ":5: expect text \"total\" == \"0\": found \"4\"\n");
    EXPECT_EQ(out.str(), "");
}

TEST_F(CliTest, ABadScenarioExitsTwoBeforeAnyWorldOrStoreIsOpened) {
    struct Case {
        std::string file;
        std::string message;
    };
    // The type in bad_type.scn is looked up among the registered behaviours, so it can be refused
    // without a world. /dev/zero never ends, so it has to be turned down by its kind and not by
    // reading it.
    const Case cases[] = {
        {kData + "bad_syntax.scn", kData + "bad_syntax.scn:2: expected 'within' after the scene in 'until scene'\n"},
        {kData + "bad_type.scn",
         kData + "bad_type.scn:3: no behaviour type named \"NoSuchController\" is registered\n"},
        {kData + "absent.scn", kData + "absent.scn: cannot read the scenario file: it does not exist\n"},
        {kData, kData + ": cannot read the scenario file: it is a folder, not a file\n"},
        {"/dev/zero",
         "/dev/zero: cannot read the scenario file: it is not a regular file (a device, pipe or socket)\n"},
    };
    for (auto& c : cases) {
        // The reset is asked for each time, so a scenario that fails to load must be refused
        // before progress could be touched.
        EXPECT_EQ(cli({"run", "--scenario", c.file, "--reset-progress"}), 2);
        EXPECT_EQ(err.str(), c.message);
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(CliTest, RunWithoutAScenarioRunsToItsBoundAndReportsTheScene) {
    // The run goes on after the scene change until its 2 seconds are up, so the summary names
    // MainMenu, not Boot.
    EXPECT_EQ(cli({"run", "--seconds", "2", "--prefs", ":memory:"}), 0);
    EXPECT_EQ(out.str(), "morsel: ran 2.00 s of game time; scene \"MainMenu\" (index 1)\n");

    // Ends as soon as the scene is reached, which happens after 0.50 s because of the changer in
    // Boot.
    EXPECT_EQ(cli({"run", "--until-scene", "MainMenu", "--prefs", ":memory:"}), 0);
    EXPECT_EQ(out.str(), "morsel: ran 0.50 s of game time; scene \"MainMenu\" (index 1)\n");

    // The seconds may carry an "s". Nothing leads to Room, so the bound runs out: the status is 1
    // and the reason goes to standard error, but the summary is still printed.
    EXPECT_EQ(cli({"run", "--until-scene", "Room", "--seconds", "1s", "--prefs", ":memory:"}), 1);
    EXPECT_EQ(err.str(), "morsel run: scene \"Room\" was not reached within 1.00 s\n");
    EXPECT_EQ(out.str(), "morsel: ran 1.00 s of game time; scene \"MainMenu\" (index 1)\n");

    // Zero is a valid bound: the scene is loaded and reported although no game time passes.
    EXPECT_EQ(cli({"run", "--scene", "Room", "--seconds", "0", "--prefs", ":memory:"}), 0);
    EXPECT_EQ(out.str(), "morsel: ran 0.00 s of game time; scene \"Room\" (index 2)\n");
}

TEST_F(CliTest, ATraceOnStandardOutputKeepsTheSummaryOutOfIt) {
    EXPECT_EQ(cli({"run", "--seconds", "1", "--trace", "-", "--prefs", ":memory:"}), 0);
    std::istringstream lines(out.str());
    std::string line;
    int n = 0;
    // Each line must be JSON by itself, so a summary mixed into the trace would fail here.
    while (std::getline(lines, line)) {
        EXPECT_TRUE(nlohmann::json::accept(line)) << line;
        ++n;
    }
    EXPECT_EQ(n, 2);  // Boot, then MainMenu
    // The summary moves to standard error when the trace takes standard output, so a reader of the
    // trace gets nothing else.
    EXPECT_EQ(err.str(), "morsel: ran 1.00 s of game time; scene \"MainMenu\" (index 1)\n");
}

TEST_F(CliTest, AHostThatCannotOpenFailsTheRunWithItsReason) {
    // The hook looks at this member when it is called, so setting it after SetUp still works.
    host_error = "content/project.json: frame_rate: expected a number";
    EXPECT_EQ(cli({"run", "--prefs", ":memory:"}), 1);
    EXPECT_EQ(err.str(), "morsel run: content/project.json: frame_rate: expected a number\n");
}

TEST_F(CliTest, InspectLoadsTheSceneWithAnInMemoryStoreAndPrintsIt) {
    // No store is named, yet the host must be given the in-memory one, so that looking at a scene
    // cannot touch saved progress.
    EXPECT_EQ(cli({"inspect", "MainMenu", "--content", "/c"}), 0);
    EXPECT_EQ(out.str(), "menu\n");
    EXPECT_EQ(host_options.prefs_path, ":memory:");
    EXPECT_EQ(host_options.content_dir, "/c");
    // Unlike the refused command lines above, this one is found out only with the host open, since
    // the host knows the scenes; it still counts as bad input with status 2.
    EXPECT_EQ(cli({"inspect", "Nowhere"}), 2);
    EXPECT_EQ(err.str(), "morsel inspect: no scene named \"Nowhere\"\n");
}

TEST(TerminalSafe, ControlsATerminalWouldObeyAreWrittenEscapedAndTextPassesAsItIs) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain text\n\tindented", "plain text\n\tindented"},
        {"bell\x07 esc\x1b[2J del\x7f", "bell\\u0007 esc\\u001b[2J del\\u007f"},
        {"csi\xc2\x9b"
         "2J and nel\xc2\x85",
         "csi\\u009b2J and nel\\u0085"},
        {"Zo\xc3\xab \xc2\xa9 caf\xc3\xa9 \xf0\x9f\x8d\xb0", "Zo\xc3\xab \xc2\xa9 caf\xc3\xa9 \xf0\x9f\x8d\xb0"},
        {"ends on a lead byte \xc2", "ends on a lead byte \xc2"},
    };
    for (auto& [in, shown] : cases) {
        std::stringbuf sink;
        TerminalSafeBuf safe(&sink);
        std::ostream out(&safe);
        // The flush matters for the last row: a lead byte with nothing after it must still come
        // out, unchanged, and not be lost.
        out << in << std::flush;
        EXPECT_EQ(sink.str(), shown);
    }
}
