// The trace: exact line format per event, one line per event whatever the text holds, the
// diagnostic log's split between trace and standard error, and byte-identical repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/services/standins.hpp"
#include "engine/trace.hpp"
#include "engine/world.hpp"

using namespace morsel;

TEST(Trace, EveryEventHasItsFixedKeyOrderAndTheClockRoundedToMicroseconds) {
    World world;
    std::ostringstream out;
    Trace trace(&out);
    trace.haptic("light");  // before the clock is known
    trace.set_time(&world.time());
    // Three steps of 1/60 second give t 0.05, the stamp expected on the events up to the next
    // step.
    world.step_frames(3);
    trace.scene_loaded("Room", 4);
    trace.pref_set("totalbalance", 104);
    trace.pref_set("bakedfoodname", "cheese");
    trace.haptic("soft");
    trace.ad("show_banner", "", "bottom");
    trace.link_opened("https://example.com/privacy");
    trace.log(LogLevel::Warning, "No internet connection. Cannot load ads.");
    trace.photo(822, 1112, "");
    trace.audio("knife", "chop");
    trace.expect(12, true);
    // 3 + 97 = 100 frames. The accumulated float error lies beyond the sixth decimal, so rounding
    // to microseconds yields 1.666667.
    world.step_frames(97);  // 100 float frame times: 1.66666675...
    trace.expect(13, false);

    const std::vector<std::string> expected = {
        R"({"t":0.0,"frame":0,"event":"haptic","preset":"light"})",
        R"({"t":0.05,"frame":3,"event":"scene_loaded","name":"Room","index":4})",
        R"({"t":0.05,"frame":3,"event":"pref_set","key":"totalbalance","value":104})",
        R"({"t":0.05,"frame":3,"event":"pref_set","key":"bakedfoodname","value":"cheese"})",
        R"({"t":0.05,"frame":3,"event":"haptic","preset":"soft"})",
        R"({"t":0.05,"frame":3,"event":"ad","call":"show_banner","network":"","position":"bottom"})",
        R"({"t":0.05,"frame":3,"event":"link_opened","url":"https://example.com/privacy"})",
        R"({"t":0.05,"frame":3,"event":"log","level":"warning","text":"No internet connection. Cannot load ads."})",
        R"({"t":0.05,"frame":3,"event":"photo","width":822,"height":1112,"file":""})",
        R"({"t":0.05,"frame":3,"event":"audio","object":"knife","clip":"chop"})",
        R"({"t":0.05,"frame":3,"event":"expect","line":12,"ok":true})",
        R"({"t":1.666667,"frame":100,"event":"expect","line":13,"ok":false})",
    };
    EXPECT_EQ(trace.lines(), expected);
    std::string joined;
    for (const auto& l : expected) joined += l + "\n";
    // The stream holds the same lines, each closed by a newline that lines() leaves out.
    EXPECT_EQ(out.str(), joined);
    EXPECT_EQ(trace.count("pref_set"), 2u);
}

TEST(Trace, TextWithNewlinesQuotesOrBrokenUtf8StaysOnOneLineAndNeverThrows) {
    std::ostringstream out;
    Trace trace(&out);
    trace.log(LogLevel::Info, "say \"hi\"\nbye");
    trace.pref_set(std::string("bad\xff\xfekey"), "v");
    EXPECT_EQ(trace.lines()[0], R"({"t":0.0,"frame":0,"event":"log","level":"info","text":"say \"hi\"\nbye"})");
    // Each of the two invalid bytes is replaced by its own U+FFFD, written ef bf bd in UTF-8, so
    // the key stays legible and the line stays valid JSON.
    EXPECT_EQ(trace.lines()[1],
              "{\"t\":0.0,\"frame\":0,\"event\":\"pref_set\",\"key\":\"bad\xef\xbf\xbd\xef\xbf\xbdkey\","
              "\"value\":\"v\"}");
    std::string text = out.str();
    // Two events, two newlines: the one inside the logged text was written as a backslash and an
    // n.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST(Trace, HasLogMatchesAWholeLogLineOnlyAndOnlyLogEvents) {
    Trace trace;
    trace.log(LogLevel::Info, "ratingCounter0");
    // The same kind of text in a link event, so a search over whole trace lines without regard to
    // the event would wrongly find it.
    trace.link_opened("ratingCounter1");
    EXPECT_TRUE(trace.has_log("ratingCounter0"));
    EXPECT_FALSE(trace.has_log("ratingCounter"));
    EXPECT_FALSE(trace.has_log("ratingCounter1"));
}

TEST(StandInLog, WarningsAndErrorsReachStandardErrorInfoOnlyWhenVerboseAndAllReachTheTrace) {
    Trace trace;
    std::ostringstream err;
    StandInLog log(trace, err);
    // Logged before verbose is on. The exact comparison of the stream below proves that it was not
    // printed, while the trace still has it.
    log.info("Admob ad");
    log.warning("App open ad is not available or cannot be shown.");
    log.error("bell\a and \x1b[2J escape");
    // Control bytes are printed as visible hex, 7 as \x07 and 27 as \x1b, so a message cannot ring
    // the bell or steer the terminal.
    EXPECT_EQ(err.str(),
              "warning: App open ad is not available or cannot be shown.\n"
              "error: bell\\x07 and \\x1b[2J escape\n");
    log.set_verbose(true);
    log.info("value is 1");
    EXPECT_NE(err.str().find("info: value is 1\n"), std::string::npos);
    // One info, one warning and one error before the switch and one info after it make four,
    // printed or not.
    EXPECT_EQ(trace.count("log"), 4u);
    EXPECT_TRUE(trace.has_log("Admob ad"));
    EXPECT_TRUE(trace.has_log("bell\a and \x1b[2J escape")) << "the trace keeps the text as written";
}

namespace {
// A short session touching every stand-in, traced to a string.
std::string traced_session() {
    // Everything is local, so two calls share no world, script or trace, and any difference
    // between their results comes from the code under test.
    World world;
    std::ostringstream out, err;
    Trace trace(&out);
    trace.set_time(&world.time());
    ServiceScript script;
    // The later 90 and 300 frames cover 6.5 simulated seconds, well past the 0.7 + 1.3 = 2 seconds
    // the ad needs to fill and close.
    script.appopen_fill_after = 0.7;
    script.appopen_close_after = 1.3;
    StandInServices bundle({.script = &script, .trace = &trace, .time = &world.time(), .diagnostics = &err});
    Services& s = bundle.services();
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            s.update();
            world.step(1.f / 60);
        }
    };
    s.ads->record_consent(true);
    s.ads->initialize();
    s.mobile_ads->load_app_open("unit", Orientation::Portrait, [&](std::shared_ptr<AppOpenAd> ad, const std::string&) {
        // The handler is set before show(), so a close cannot come before there is anyone to hear
        // it.
        ad->on_closed = [&] { s.log->info("Closed app open ad"); };
        ad->show();
    });
    frames(90);
    // The income written shows which way the callback went: 12 for a watched ad, 4 otherwise.
    s.ads->show_rewarded(AdNetwork::Any, [&](bool ok) { s.prefs->set_int("income", ok ? 12 : 4); });
    s.haptics->play(HapticPreset::Soft);
    s.browser->open("javascript:alert(1)");
    frames(300);
    return out.str();
}
}  // namespace

TEST(Trace, TheSameSessionTwiceGivesTheSameBytes) {
    std::string a = traced_session();
    std::string b = traced_session();
    // A wall-clock time, a random number or a pointer value in any line would break this equality.
    EXPECT_EQ(a, b);
    // These two searches prove that the session got as far as the ad closing and the reward; two
    // equally short traces would also be equal.
    EXPECT_NE(a.find("\"call\":\"appopen_closed\""), std::string::npos);
    EXPECT_NE(a.find("\"key\":\"income\",\"value\":12"), std::string::npos);
}

// The line writer must give the bytes the JSON library gives, whatever the clock and the texts.
TEST(Trace, LinesAreByteForByteWhatTheJsonLibraryWritesForEveryNumberFormAndEveryEscape) {
    // The clocks run from one microsecond to 3e20 to cover both plain and exponent notation, at
    // the small end and the large.
    const double clocks[] = {0.0, 1e-6, 0.00001, 0.0001, 0.016667, 0.1, 1.0, 84.45, 123456.789012, 1e15, 1e16, 3e20};
    const std::string texts[] = {"plain",
                                 "",
                                 "say \"hi\"\\",
                                 "tab\tnew\nline\x01\x1f\x7f",
                                 "caf\xc3\xa9 \xe2\x82\xac",
                                 "broken \xc3 and \xff\xfe end",
                                 "\xf0\x9f\x8d\x94"};
    for (double clock : clocks) {
        Time time;
        time.clock = clock;
        time.frame = static_cast<uint64_t>(clock * 60);
        for (const std::string& text : texts) {
            Trace trace;
            trace.set_time(&time);
            trace.log(LogLevel::Error, text);
            // A second event on the same trace, with a negative line number, so the sign and the
            // start of a new line are checked too.
            trace.expect(-7, false);
            // ordered_json keeps the order of insertion. The plain json type sorts its keys and
            // could not match the trace's fixed order.
            nlohmann::ordered_json j;
            j["t"] = std::round(clock * 1e6) / 1e6;
            j["frame"] = time.frame;
            j["event"] = "log";
            j["level"] = "error";
            j["text"] = text;
            ASSERT_EQ(trace.lines().size(), 2u);
            // An indent of -1 gives a single compact line, false leaves valid non-ASCII text
            // unescaped, and replace substitutes invalid UTF-8, where the default handler would
            // throw.
            EXPECT_EQ(trace.lines()[0], j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
                << "clock " << clock;
            EXPECT_NE(trace.lines()[1].find(R"("event":"expect","line":-7,"ok":false})"), std::string::npos);
        }
    }
}

TEST(Trace, WithKeepingOffNoLineStaysBehindYetOutputObserverCountsAndLogsStillSeeEveryOne) {
    std::ostringstream out;
    Trace trace(&out);
    trace.keep_lines(false);
    std::vector<std::string> seen;
    // The event name arrives as a view that does not own its characters, so it is copied into a
    // string to outlast the call.
    trace.set_observer([&](std::string_view event, std::string_view) { seen.emplace_back(event); });
    trace.haptic("soft");
    trace.log(LogLevel::Info, "ratingCounter0");
    trace.haptic("light");
    EXPECT_TRUE(trace.lines().empty());
    EXPECT_EQ(seen, (std::vector<std::string>{"haptic", "log", "haptic"}));
    // With no lines kept, the counts and the log texts have to be recorded as events arrive and
    // cannot be found by searching lines().
    EXPECT_EQ(trace.count("haptic"), 2u);
    EXPECT_EQ(trace.count("photo"), 0u);
    EXPECT_TRUE(trace.has_log("ratingCounter0"));
    std::string written = out.str();
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 3);
}
