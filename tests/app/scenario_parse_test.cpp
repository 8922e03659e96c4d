// The scenario parser: every statement form reads into the right statement, and every malformed
// line stops parsing with the file, the line and what was expected.
#include <gtest/gtest.h>

#include "app/scenario.hpp"

using namespace morsel;
using namespace morsel::app;

namespace {

// Parses text that must hold exactly one statement and hands back a copy of it. A ScenarioError is
// not caught here, so a line the parser rejects ends the calling test as a failure. A lone
// `repeat` or `end` cannot go through this helper, because an unmatched one is an error; the block
// statements have their own test below.
Statement parse_one(const std::string& line) {
    Scenario sc = parse_scenario(line, "t.scn");
    // A wrong count is recorded without leaving the function, and the input line is printed so
    // that the failing table row can be found.
    EXPECT_EQ(sc.statements.size(), 1u) << line;
    // The count check above does not stop execution, so an empty result still gets here. Indexing
    // it would read past the end; a default Statement lets the caller's own comparison run
    // instead.
    return sc.statements.empty() ? Statement{} : sc.statements[0];
}

// Turns the outcome of a parse into text that can be compared: the message of the ScenarioError,
// or "(parsed)" when the text was accepted. A row that should fail but parses then shows up as an
// ordinary string mismatch. Exceptions of other types pass through and fail the test.
std::string error_of(const std::string& text) {
    try {
        // This name comes back as the prefix of the messages, so the expectations that use this
        // helper spell out "e2e/boot.scn:" followed by a line number. Changing it here means
        // changing them all.
        parse_scenario(text, "e2e/boot.scn");
    } catch (const ScenarioError& e) { return e.what(); }
    return "(parsed)";
}

}  // namespace

// Each line, as written, and its canonical reading. The canonical form reads back to itself, so
// the table also proves describe() and the parser agree.
TEST(ScenarioParse, EveryStatementFormReadsIntoTheRightStatement) {
    // One accepted spelling and the text describe() must give for it. Where the two columns
    // differ, the row pins a normalisation; where they match, the input is already in canonical
    // form.
    struct Case {
        const char* line;
        // Canonical text gives durations their unit (`wait 3` becomes `wait 3s`), puts single
        // spaces round a comparison (`"level">=3` becomes `"level" >= 3`) and drops comments. A
        // `#` inside quotes is kept as part of the string.
        const char* canonical;
    };
    // Some rows settle how close forms are told apart. In `hold op "OnBunttonPressed" 2 3` the 2
    // is the operation's value and the 3 its duration, while with `3s` alone there is no value. An
    // event key loses its quotes when it can stand bare (`"call"` prints as `call`), but `"odd
    // key"` keeps them. Omitted parts stay omitted: `ads appopen fill` does not gain an `after
    // 0s`. The last two rows sit exactly on the upper limits, which are still allowed.
    const Case cases[] = {
        {"online", "online"},
        {"offline", "offline"},
        {"seed 7", "seed 7"},
        {"pref \"levelcounter\" 2", "pref \"levelcounter\" 2"},
        {"pref \"scenename\" \"Meat\"", "pref \"scenename\" \"Meat\""},
        {"ads appopen fill after 3s close after 7s", "ads appopen fill after 3s close after 7s"},
        {"ads appopen fill after 0.5", "ads appopen fill after 0.5s"},
        {"ads appopen fill", "ads appopen fill"},
        {"ads appopen nofill", "ads appopen nofill"},
        {"ads appopen showfail 2", "ads appopen showfail 2"},
        {"ads appopen showfail", "ads appopen showfail"},
        {"ads rewarded watched", "ads rewarded watched"},
        {"ads rewarded skipped", "ads rewarded skipped"},
        {"ads interstitial fill", "ads interstitial fill"},
        {"ads interstitial nofill", "ads interstitial nofill"},
        {"consent required", "consent required"},
        {"consent notrequired", "consent notrequired"},
        {"consent obtained", "consent obtained"},
        {"wait 2.5s", "wait 2.5s"},
        {"wait 3", "wait 3s"},
        {"wait 12 frames", "wait 12 frames"},
        {"wait 1 frame", "wait 1 frame"},
        {"until scene \"Reception\" within 30s", "until scene \"Reception\" within 30s"},
        {"until scene 1 within 5s", "until scene 1 within 5s"},
        {"until active \"nextbutton\" within 10s", "until active \"nextbutton\" within 10s"},
        {"maybe until active tag \"eatable\" within 1s", "maybe until active tag \"eatable\" within 1s"},
        {"tap \"itemmeat\"", "tap \"itemmeat\""},
        {"tap at 540 960", "tap at 540 960"},
        {"tap at 10.5 -3", "tap at 10.5 -3"},
        {"press \"knifedownbutton\"", "press \"knifedownbutton\""},
        {"release", "release"},
        {"hold \"updownbutton\" 2s", "hold \"updownbutton\" 2s"},
        {"drag tag \"eatable\" to with \"EatingController\" over 0.5s",
         "drag tag \"eatable\" to with \"EatingController\" over 0.5s"},
        {"maybe drag tag \"eatable\" to with \"EatingController\" over 0.5s",
         "maybe drag tag \"eatable\" to with \"EatingController\" over 0.5s"},
        {"click \"playbutton\"", "click \"playbutton\""},
        {"click op \"glassSelection\" 2", "click op \"glassSelection\" 2"},
        {"click op \"pick\" \"cheese\"", "click op \"pick\" \"cheese\""},
        {"click op \"startGame\"", "click op \"startGame\""},
        {"expect scene \"Room\"", "expect scene \"Room\""},
        {"expect scene 0", "expect scene 0"},
        {"expect pref \"totalbalance\" == 104", "expect pref \"totalbalance\" == 104"},
        {"expect pref \"totalbalance\" != -1", "expect pref \"totalbalance\" != -1"},
        {"expect pref \"level\" < 3", "expect pref \"level\" < 3"},
        {"expect pref \"level\" <= 3", "expect pref \"level\" <= 3"},
        {"expect pref \"level\" > 3", "expect pref \"level\" > 3"},
        {"expect pref \"level\">=3", "expect pref \"level\" >= 3"},
        {"expect pref \"name\" == \"Ann \\\"A\\\"\"", "expect pref \"name\" == \"Ann \\\"A\\\"\""},
        {"expect active \"finishbutton\"", "expect active \"finishbutton\""},
        {"expect inactive \"finishbutton\"", "expect inactive \"finishbutton\""},
        {"expect text \"totalamounttext\" == \"0\"", "expect text \"totalamounttext\" == \"0\""},
        {"expect field \"EatingController\" \"eatingcount\" == 8",
         "expect field \"EatingController\" \"eatingcount\" == 8"},
        {"expect field \"EatingController\" \"eating\" == true",
         "expect field \"EatingController\" \"eating\" == true"},
        {"expect field \"A\" \"speed\" >= 0.25", "expect field \"A\" \"speed\" >= 0.25"},
        {"expect log \"ratingCounter0\"", "expect log \"ratingCounter0\""},
        {"  tap \"a # not a comment\"   # a comment", "tap \"a # not a comment\""},
        {"screenshot \"shots/menu 1.png\"", "screenshot \"shots/menu 1.png\""},
        {"press op \"pointDown\"", "press op \"pointDown\""},
        {"press op \"pick\" \"cheese\"", "press op \"pick\" \"cheese\""},
        {"maybe press op \"pointDown\" 2", "maybe press op \"pointDown\" 2"},
        {"hold op \"OnBunttonPressed\" 3s", "hold op \"OnBunttonPressed\" 3s"},
        {"hold op \"OnBunttonPressed\" 2 3", "hold op \"OnBunttonPressed\" 2 3s"},
        {"hold op \"OnBunttonPressed\" true 0.5s", "hold op \"OnBunttonPressed\" true 0.5s"},
        {"until op \"loadNextScene\" within 30s", "until op \"loadNextScene\" within 30s"},
        {"until op \"glassSelection\" 2 within 1s", "until op \"glassSelection\" 2 within 1s"},
        {"tap field \"KitchenController\" \"creampanmoveable\"",
         "tap field \"KitchenController\" \"creampanmoveable\""},
        {"expect active field \"SSRoomController\" \"cheese\"", "expect active field \"SSRoomController\" \"cheese\""},
        {"maybe drag field \"A\" \"b\" to field \"C\" \"d\" over 1s",
         "maybe drag field \"A\" \"b\" to field \"C\" \"d\" over 1s"},
        {"until active field \"A\" \"b\" within 2s", "until active field \"A\" \"b\" within 2s"},
        {"expect event \"photo\"", "expect event \"photo\""},
        {"expect event \"photo\" width == 822 file != \"\"", "expect event \"photo\" width == 822 file != \"\""},
        {"expect event \"ad\" \"call\"==\"show\" frame>=10", "expect event \"ad\" call == \"show\" frame >= 10"},
        {"expect event \"x\" \"odd key\" == true", "expect event \"x\" \"odd key\" == true"},
        {"wait 1000000000s", "wait 1000000000s"},
        {"wait 1000000000000 frames", "wait 1000000000000 frames"},
    };
    // An exception from a rejected row leaves the loop, so the rows after it are not checked in
    // that run. A mere mismatch lets the loop go on.
    for (auto& c : cases) {
        Statement s = parse_one(c.line);
        EXPECT_EQ(describe(s), c.canonical) << c.line;
        // The second pass feeds the printed text back in and prints it again, so canonical text
        // must be a fixed point: `wait 3` gives `wait 3s`, which must give `wait 3s` once more.
        // Both checks compare only text, so a member that describe() did not print would go
        // unnoticed here; the next test reads the members directly.
        EXPECT_EQ(describe(parse_one(describe(s))), c.canonical) << c.line;
    }
}

// Reads the members of parsed statements directly, without going through describe(), and checks
// that positions refer to the raw text, with comments and blank lines counted.
TEST(ScenarioParse, StatementsKeepTheirLineNumbersSourceAndParts) {
    Scenario sc = parse_scenario(
        "# boot\n"
        "\n"
        "seed 7   # fixed\r\n"
        "maybe drag tag \"eatable\" to with \"EatingController\" over 0.5s\n"
        "ads appopen fill after 3s close after 7s\n"
        "expect field \"EatingController\" \"eatingcount\" >= 8\n"
        "   \n",
        "e2e/boot.scn");
    // Fatal on purpose: the checks below index elements 0 to 3, which must exist.
    ASSERT_EQ(sc.statements.size(), 4u);
    EXPECT_EQ(sc.file, "e2e/boot.scn");
    const Statement& seed = sc.statements[0];
    EXPECT_EQ(seed.line, 3);
    // The source is the statement's own text: the trailing comment, the spaces before it and the
    // carriage return are gone.
    EXPECT_EQ(seed.source, "seed 7");
    EXPECT_EQ(seed.seed, 7u);

    const Statement& drag = sc.statements[1];
    EXPECT_EQ(drag.line, 4);
    EXPECT_EQ(drag.cmd, Cmd::Drag);
    // `maybe` is a marker on the statement, not a command of its own: cmd is still Drag.
    EXPECT_TRUE(drag.maybe);
    // A target is compared whole: its kind, its text and a third part, which is empty for the
    // `tag` and `with` kinds. The source of the drag goes to target and its destination to
    // target2, so swapping the two would fail here.
    EXPECT_EQ(drag.target, (Target{Target::Tag, "eatable", ""}));
    EXPECT_EQ(drag.target2, (Target{Target::With, "EatingController", ""}));
    EXPECT_DOUBLE_EQ(drag.seconds, 0.5);

    const Statement& ads = sc.statements[2];
    // For this `fill` line flag is set, seconds takes the time after `after` and seconds2 the one
    // after `close after`. The input uses different numbers, 3 and 7, so that a mix-up of the two
    // shows.
    EXPECT_TRUE(ads.flag);
    EXPECT_DOUBLE_EQ(ads.seconds, 3);
    EXPECT_DOUBLE_EQ(ads.seconds2, 7);

    const Statement& field = sc.statements[3];
    // In `expect field` the first quoted string, the type, lands in name and the second in field.
    EXPECT_EQ(field.name, "EatingController");
    EXPECT_EQ(field.field, "eatingcount");
    EXPECT_EQ(field.op, Compare::Ge);
    // The literal carries its kind next to its value. The kind matters to the parser's rules too,
    // since the ordering comparisons such as `>=` accept only numbers.
    EXPECT_EQ(field.value.kind, Literal::Number);
    EXPECT_DOUBLE_EQ(field.value.number, 8);
}

TEST(ScenarioParse, EachMalformedLineNamesTheFileTheLineAndWhatWasExpected) {
    struct Case {
        const char* line;
        // The message without its "file:line: " prefix, which the loop adds. The comparison is
        // exact, so rewording a parser message means updating its rows here.
        const char* message;
    };
    // Several rows pin which complaint wins. `until op "x" 10s` asks for a value, because `10s`
    // stands where a value or `within` belongs. `maybe tap "a"` would be fine, but `maybe tap at 1
    // 2` is refused, as a bare position is not a target. Numbers too big for their type still get
    // the limit message, not a syntax one: `1e400` is beyond a double, and the long run of nines
    // after `repeat` is beyond 64 bits. `wait 1000000000.5s` fails by half a second where
    // 1000000000s is accepted.
    const Case cases[] = {
        {"until scene \"Reception\" 30s", "expected 'within' after the scene in 'until scene'"},
        {"until scene within 30s", "expected a scene name in quotes or a build index after 'scene' in 'until scene'"},
        {"until scene \"Room\" within", "expected a duration (like 10s) after 'within' in 'until scene'"},
        {"until active \"x\" within -2s", "expected a duration (like 10s) after 'within' in 'until active'"},
        {"until \"Room\"", "expected 'scene', 'active' or 'op' after 'until'"},
        {"dance", "unknown statement 'dance'"},
        {"\"tap\"", "expected a statement"},
        {"maybe", "expected a statement after 'maybe'"},
        {"maybe wait 2s", "'maybe' applies only to a statement with a target, not to 'wait'"},
        {"maybe tap at 1 2", "'maybe' applies only to a statement with a target, not to 'tap at'"},
        {"seed x", "expected a whole number after 'seed'"},
        {"pref levelcounter 2", "expected a preference key in quotes after 'pref' in 'pref'"},
        {"pref \"income\" 2.5", "expected a whole number or \"text\" after the key in 'pref'"},
        {"seed -3", "expected a whole number after 'seed'"},
        {"wait", "expected a duration (like 2.5s) or a frame count (like 12 frames) after 'wait'"},
        {"wait 2.5ms", "expected a duration (like 2.5s) or a frame count (like 12 frames) after 'wait'"},
        {"wait 2.5 frames", "expected a whole number of frames before 'frames' in 'wait'"},
        {"wait 2s 3s", "unexpected '3s' at the end of 'wait'"},
        {"ads banner fill", "expected 'appopen', 'rewarded' or 'interstitial' after 'ads'"},
        {"ads appopen after 3s", "expected 'fill', 'nofill' or 'showfail' after 'appopen' in 'ads appopen'"},
        {"ads appopen showfail two", "expected a number of shows after 'showfail'"},
        {"ads appopen fill close 7s", "expected 'after' after 'close' in 'ads appopen'"},
        {"ads rewarded maybe", "expected 'watched' or 'skipped' after 'rewarded' in 'ads rewarded'"},
        {"ads interstitial watched", "expected 'fill' or 'nofill' after 'interstitial' in 'ads interstitial'"},
        {"consent given", "expected 'required', 'notrequired' or 'obtained' after 'consent'"},
        {"tap",
         "expected a target (\"name\", tag \"x\", with \"Type\" or field \"Type\" \"name\") after 'tap' in 'tap'"},
        {"tap itemmeat",
         "expected a target (\"name\", tag \"x\", with \"Type\" or field \"Type\" \"name\") after 'tap' in 'tap'"},
        {"tap tag eatable", "expected a tag in quotes after 'tag' in 'tap'"},
        {"tap at 540", "expected a screen y in pixels after the x in 'tap at'"},
        {"tap at x 3", "expected a screen x in pixels after 'at' in 'tap at'"},
        {"hold \"b\"", "expected a duration (like 2s) after the target in 'hold'"},
        {"drag \"a\" \"b\" over 1s", "expected 'to' after the first target in 'drag'"},
        {"drag \"a\" to \"b\"", "expected 'over' after the second target in 'drag'"},
        {"drag \"a\" to with Eater over 1s", "expected a behaviour type in quotes after 'with' in 'drag'"},
        {"click playbutton", "expected a button's object name in quotes (or op \"name\") after 'click' in 'click'"},
        {"click op glassSelection 2", "expected an operation name in quotes after 'op' in 'click op'"},
        {"click op \"x\" two",
         "expected a value (a number, \"text\", true or false) after the operation name in 'click op'"},
        {"expect", "expected 'scene', 'pref', 'active', 'inactive', 'text', 'field', 'log' or 'event' after 'expect'"},
        {"expect coins",
         "expected 'scene', 'pref', 'active', 'inactive', 'text', 'field', 'log' or 'event' after 'expect'"},
        {"expect pref totalbalance == 1", "expected a preference key in quotes after 'pref' in 'expect pref'"},
        {"expect pref \"k\" 104", "expected a comparison (== != < <= > >=) after the key in 'expect pref'"},
        {"expect pref \"k\" = 104", "unknown operator '='; comparisons are == != < <= > >="},
        {"expect pref \"k\" ==", "expected a value (a number, \"text\", true or false) after '==' in 'expect pref'"},
        {"expect pref \"k\" == abc",
         "expected a value (a number, \"text\", true or false) after '==' in 'expect pref'"},
        {"expect pref \"k\" < \"abc\"", "'<' compares numbers; text and true/false take == or != in 'expect pref'"},
        {"expect text \"t\" == \"0", "unterminated string (a closing \" is missing)"},
        {"expect field \"T\" == 8", "expected a field name in quotes after the type in 'expect field'"},
        {"expect field \"T\" \"f\" >= true",
         "'>=' compares numbers; text and true/false take == or != in 'expect field'"},
        {"expect log ratingCounter0", "expected the log text in quotes after 'log' in 'expect log'"},
        {"expect scene \"Room\" now", "unexpected 'now' at the end of 'expect scene'"},
        {"screenshot menu.png", "expected a PNG file name in quotes after 'screenshot' in 'screenshot'"},
        {"screenshot \"\"", "expected a PNG file name in quotes after 'screenshot'; \"\" names no file"},
        {"screenshot \"a.png\" \"b.png\"", "unexpected 'b.png' at the end of 'screenshot'"},
        {"maybe screenshot \"a.png\"", "'maybe' applies only to a statement with a target, not to 'screenshot'"},
        {"press op pointDown", "expected an operation name in quotes after 'op' in 'press op'"},
        {"press op \"x\" 1 2", "unexpected '2' at the end of 'press op'"},
        {"hold op \"x\"", "expected a duration (like 2s) after the operation in 'hold op'"},
        {"hold op \"x\" 2 two", "expected a duration (like 2s) after the operation in 'hold op'"},
        {"hold op \"x\" 1e300s", "'1e300s' is longer than a run can hold (at most 1000000000s) in 'hold op'"},
        {"until op \"x\" 10s",
         "expected a value (a number, \"text\", true or false) after the operation name in 'until op'"},
        {"until op \"x\" 2 10s", "expected 'within' after the operation in 'until op'"},
        {"until op \"x\"", "expected 'within' after the operation in 'until op'"},
        {"maybe until op \"x\" within 1s", "'maybe' applies only to a statement with a target, not to 'until op'"},
        {"tap field \"KitchenController\"", "expected a reference field's name in quotes after the type in 'tap'"},
        {"tap field KitchenController \"pan\"", "expected a behaviour type in quotes after 'field' in 'tap'"},
        {"repeat", "expected a whole number of times after 'repeat'"},
        {"repeat 2.5", "expected a whole number of times after 'repeat'"},
        {"repeat -1", "expected a whole number of times after 'repeat'"},
        {"repeat 1000000001", "'repeat 1000000001' is more than a run can hold (at most 1000000000 times)"},
        {"repeat 99999999999999999999999",
         "'repeat 99999999999999999999999' is more than a run can hold (at most 1000000000 times)"},
        {"repeat 3 times", "unexpected 'times' at the end of 'repeat'"},
        {"end 3", "unexpected '3' at the end of 'end'"},
        {"maybe repeat 2", "'maybe' applies only to a statement with a target, not to 'repeat'"},
        {"expect event photo", "expected an event type in quotes (like \"photo\") after 'event' in 'expect event'"},
        {"expect event \"photo\" width", "expected a comparison (== != < <= > >=) after 'width' in 'expect event'"},
        {"expect event \"photo\" width == 822 ==",
         "expected a field of the event (like width == 822) in 'expect event'"},
        {"expect event \"photo\" file < \"a\"",
         "'<' compares numbers; text and true/false take == or != in 'expect event'"},
        {"wait 1e300s", "'1e300s' is longer than a run can hold (at most 1000000000s) in 'wait'"},
        {"tap at 1e39 5", "'1e39' is farther than a pointer can go (at most 1000000000 pixels) in 'tap at'"},
        {"tap at 5 -2e9", "'-2e9' is farther than a pointer can go (at most 1000000000 pixels) in 'tap at'"},
        {"wait 1e400", "'1e400' is longer than a run can hold (at most 1000000000s) in 'wait'"},
        {"wait 1000000000.5s", "'1000000000.5s' is longer than a run can hold (at most 1000000000s) in 'wait'"},
        {"wait 1000000000001 frames",
         "'1000000000001 frames' is more than a run can hold (at most 1000000000000 frames) in 'wait'"},
        {"wait 99999999999999999999 frames",
         "'99999999999999999999 frames' is more than a run can hold (at most 1000000000000 frames) in 'wait'"},
        {"until scene \"Room\" within 1e10s",
         "'1e10s' is longer than a run can hold (at most 1000000000s) in 'until scene'"},
        {"drag \"a\" to \"b\" over 1e300s", "'1e300s' is longer than a run can hold (at most 1000000000s) in 'drag'"},
        {"ads appopen fill after 1e300s",
         "'1e300s' is longer than a run can hold (at most 1000000000s) in 'ads appopen'"},
    };
    // A row that parses by mistake compares as "(parsed)", and the loop carries on to report the
    // remaining rows.
    for (auto& c : cases) EXPECT_EQ(error_of(c.line), std::string("e2e/boot.scn:1: ") + c.message) << c.line;
}

// Checks the links between `repeat` and `end`. Blocks are not nested in the result: statements
// stay in one flat list, and each end of a block stores the index of the other in partner.
TEST(ScenarioParse, RepeatBlocksNestAndAnUnmatchedEndOrRepeatNamesItsLine) {
    // By index this gives 0 `repeat 3`, 1 `wait 1s`, 2 `repeat 2`, 3 `tap "a"`, 4 `end`, 5 `end`,
    // 6 `wait 1s`. The outer pair is therefore 0 and 5, the inner pair 2 and 4.
    Scenario sc =
        parse_scenario("repeat 3\n  wait 1s\n  repeat 2  # inner\n    tap \"a\"\n  end\nend\nwait 1s\n", "t.scn");
    ASSERT_EQ(sc.statements.size(), 7u);
    EXPECT_EQ(sc.statements[0].count, 3);
    // partner is a position in statements, not a line number. Code that inserts or removes
    // statements after parsing would have to adjust it.
    EXPECT_EQ(sc.statements[0].partner, 5u);
    // The link also runs backwards, so an `end` leads straight to its `repeat`. Here the right
    // answer is 0, so index 0 is a real partner and cannot be read as "none" on an `end`.
    EXPECT_EQ(sc.statements[5].partner, 0u);
    EXPECT_EQ(sc.statements[2].partner, 4u);
    EXPECT_EQ(sc.statements[4].partner, 2u);
    // Indentation is stripped from the source as well as the comment.
    EXPECT_EQ(sc.statements[2].source, "repeat 2");
    std::string printed;
    for (auto& st : sc.statements) printed += describe(st) + "\n";
    // describe() prints a statement on its own, without its nesting depth, so the indentation of
    // the input is not reproduced.
    EXPECT_EQ(printed, "repeat 3\nwait 1s\nrepeat 2\ntap \"a\"\nend\nend\nwait 1s\n");
    // The flat text must still parse, which shows that blocks are matched by order alone and that
    // indentation carries no meaning.
    EXPECT_EQ(parse_scenario(printed, "t.scn").statements.size(), 7u);
    // The largest count allowed; the table above refuses 1000000001. The text also shows that a
    // block may be empty and that the last line needs no newline.
    EXPECT_EQ(parse_scenario("repeat 1000000000\nend", "t.scn").statements[0].count, 1000000000);

    EXPECT_EQ(error_of("wait 1s\nend\n"), "e2e/boot.scn:2: 'end' without a 'repeat' before it");
    EXPECT_EQ(error_of("repeat 2\nrepeat 3\nwait 1s\nend\n"), "e2e/boot.scn:1: 'repeat' without an 'end' after it");
    EXPECT_EQ(error_of("repeat 2\nend\nrepeat 4\n\nwait 1s"), "e2e/boot.scn:3: 'repeat' without an 'end' after it");
}

// Valid statements before the faulty one do not yield a partial scenario: the parse throws, so the
// caller gets nothing to run.
TEST(ScenarioParse, AnErrorLaterInTheFileStopsTheWholeParseAtItsLine) {
    std::string text = "wait 1s\n# fine\ntap \"a\"\n\n\n\nuntil scene \"Reception\" 30s\nwait 2s\n";
    EXPECT_EQ(error_of(text), "e2e/boot.scn:7: expected 'within' after the scene in 'until scene'");
}

// A failure to read the file arrives as the same exception type as a syntax error, so a caller can
// handle both with one catch.
TEST(ScenarioParse, AnUnreadableFileIsAScenarioErrorNamingIt) {
    // The try block is written out because error_of() goes through parse_scenario() with text in
    // hand, while this case needs load_scenario() and a path.
    try {
        load_scenario("/nonexistent/dir/boot.scn");
        // Reached only when nothing was thrown. Without it the test would pass silently, since the
        // check on the message sits inside the catch.
        FAIL() << "loaded a file that does not exist";
    } catch (const ScenarioError& e) {
        // The path is followed directly by the reason, with no line number, as no line was read.
        EXPECT_EQ(std::string(e.what()), "/nonexistent/dir/boot.scn: cannot read the scenario file: it does not exist");
    }
}
