// Scenario files (*.scn): one statement a line, parsed completely before anything runs.
// This file only reads text into statements; running them is the executor's job (runner.hpp).
// Nothing here touches a World or runs in a frame.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/services/services.hpp"

namespace morsel::app {

// "name" (by exact object name), tag "x" (first with that tag and a switched-on collision
// volume), with "Type" (the object holding a behaviour of that registered type), field "Type"
// "name" (the object that reference field of the first active such behaviour points at).
struct Target {
    enum Kind { None, Name, Tag, With, Field } kind = None;
    std::string text;   // the name, tag or type
    std::string field;  // Field: the reference field
    bool operator==(const Target&) const = default;
};

// The most a scenario may ask for; past these a run would never end or its counts would overflow
// (a frame rate is at most 1000 per second, so the longest duration fits the frame count too).
inline constexpr double kMaxScenarioSeconds = 1e9;
inline constexpr int64_t kMaxScenarioFrames = 1000000000000;
inline constexpr int64_t kMaxRepeat = 1000000000;
inline constexpr double kMaxPixel = 1e9;  // a pointer position, either way from the origin

// A value written in a scenario: a number, a string in quotes, or true/false.
struct Literal {
    enum Kind { None, Number, String, Bool } kind = None;
    double number = 0;
    std::string text;  // the string's contents
    bool flag = false;
    bool operator==(const Literal&) const = default;
};

enum class Compare { Eq, Ne, Lt, Le, Gt, Ge };
const char* compare_text(Compare c);

enum class Cmd {
    Online,
    Offline,
    Seed,
    AdsAppOpen,          // flag: fill; seconds: fill after; seconds2: close after (negative: keep)
    AdsAppOpenShowFail,  // frames: how many shows fail (negative: every one)
    AdsRewarded,         // flag: watched
    AdsInterstitial,     // flag: fill
    Consent,
    SetPref,  // name: key; value: an integer or a string (set-up of the store)
    WaitSeconds,
    WaitFrames,
    UntilScene,   // name or scene_index; seconds: bound
    UntilActive,  // target; seconds: bound
    Tap,
    TapAt,
    Press,
    Release,
    Hold,  // target; seconds
    Drag,  // target to target2; seconds
    Click,
    ClickOp,  // name: the operation; value: the argument (None: any argument)
    ExpectScene,
    ExpectPref,  // name: key
    ExpectActive,
    ExpectInactive,
    ExpectText,
    ExpectField,  // name: type; field
    ExpectLog,    // name: the text
    Screenshot,   // name: the PNG file
    PressOp,      // name: the operation; value: the argument (None: any); pointer-down bindings
    HoldOp,       // as PressOp; seconds
    UntilOp,      // as PressOp, click or pointer-down bindings; seconds: bound
    Repeat,       // count; partner: its End
    End,          // partner: its Repeat
    ExpectEvent,  // name: the event type; conditions on its fields
};

// `key == value` on a trace event's field (also != < <= > >=).
struct EventCondition {
    std::string key;
    Compare op = Compare::Eq;
    Literal value;
    bool operator==(const EventCondition&) const = default;
};

struct Statement {
    int line = 0;
    std::string file;    // the file it is written in: the scenario's own, or one it includes
    std::string source;  // the statement as written, without its comment
    Cmd cmd = Cmd::WaitFrames;
    bool maybe = false;
    Target target, target2;
    double seconds = 0, seconds2 = -1;
    int64_t frames = 0;
    uint64_t seed = 0;
    bool flag = false;
    ConsentStatus consent = ConsentStatus::Unknown;
    std::string name, field;
    int scene_index = -1;  // UntilScene/ExpectScene by build index; -1: by name
    Compare op = Compare::Eq;
    Literal value;
    float x = 0, y = 0;
    int64_t count = 0;   // Repeat
    size_t partner = 0;  // Repeat, End: the index of the other end of the block
    std::vector<EventCondition> conditions;
};

struct Scenario {
    std::string file;  // as given, for messages
    std::vector<Statement> statements;
};

// `file:line: what was expected`; thrown by the parser at the first bad line.
struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Scenario parse_scenario(std::string_view text, const std::string& file);

// Shared pieces: `include "FILE" [NAME=VALUE ...]` splices FILE's statements in at that line
// (FILE relative to the including file, inside the scenario's own folder tree); a file declares
// `param NAME [DEFAULT]` and uses it as ${NAME}, set by the include line or, for the scenario
// itself, by `params` (--param). Values replace ${NAME} as text, before the line is read.
using ScenarioParams = std::map<std::string, std::string>;
inline constexpr int kMaxIncludeDepth = 8;

// Reads and parses a file and what it includes; a file that cannot be read is a ScenarioError too.
Scenario load_scenario(const std::string& path, const ScenarioParams& params = {});

// "FILE:LINE: " of a statement, for messages.
std::string statement_at(const Scenario& sc, const Statement& s);

// A canonical one-line form of a parsed statement (for --verbose and for tests).
std::string describe(const Statement& s);
std::string describe(const Target& t);
std::string describe(const Literal& v);
std::string describe(const EventCondition& c);

}  // namespace morsel::app
