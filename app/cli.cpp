// Command-line parsing and the subcommands. Flags are checked in full before any file, store or
// world is opened; errors are one line on standard error with exit status 2. --help and
// --version print and return without side effects.
#include "app/cli.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>

#include "app/audio_command.hpp"
#include "app/monkey.hpp"
#include "app/runner.hpp"
#include "app/scenario.hpp"
#include "app/sdl/play.hpp"
#include "app/version.hpp"
#include "engine/engine_types.hpp"
#include "engine/services/pref_text.hpp"
#include "game/register.hpp"

namespace morsel::app {

namespace {

// Turns an argument list into one subcommand call and an exit status. run_cli wraps run_command,
// which finds the command in a table built from command_specs, has parse_args sort the words into
// an Args and hands that to the matching cmd_ function; the work then goes through AppHooks, the
// Runner or run_monkey. Bad arguments travel up as UsageError and bad content or settings as
// InputError, and run_command turns both into status 2. `audio` leaves this path before the table
// and parses its own arguments. On a terminal, TerminalSafeBuf stands in front of the real stream
// and makes control bytes visible.
const char* kUsage =
    "usage: morsel <command> [options]\n"
    "\n"
    "commands:\n"
    "  play      the game in a window\n"
    "  run       headless and repeatable: scenarios, traces, timed runs\n"
    "  validate  check all content without running it\n"
    "  inspect   print a scene's hierarchy and components\n"
    "  prefs     look inside a preference store, or set one up\n"
    "  monkey    random input from a seed, checking the game's invariants after every step\n"
    "  audio     list the game's sounds, or write one to a WAV file\n"
    "\n"
    "'morsel <command> --help' lists a command's options; 'morsel --version' prints the version.\n";

// Each command's options, once: the parser takes exactly these, and the usage line and the option
// list of its --help are made from them, so the two cannot drift apart.
struct Option {
    // Spelled with its dashes, since parse_args looks up the whole word as typed.
    const char* flag;
    // Null or not also decides the parsing: run_command puts a flag with a value name into
    // FlagSet::values and one without into FlagSet::switches.
    const char* value;  // what the value is called in the help; nullptr for a switch
    const char* help;   // lines after the first start with '\n'
};

// Adding an entry makes a command known to the lookup, but run_command also needs a branch for it:
// a name that matches none of its tests is run as prefs. The strings must not be null, because
// usage_of dereferences or appends them; a text that is not needed is "".
struct CommandSpec {
    const char* name;
    const char* operands;  // written before the options in the usage line ("SCENE"); may be empty
    const char* about;     // after the usage line
    std::vector<Option> options;
    const char* more;  // after the options
};

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid.
const std::vector<CommandSpec>& command_specs() {
    static const std::vector<CommandSpec> specs = {
        {"play",
         "",
         "The game in a portrait window (the project's screen size, scaled to fit the display), in real\n"
         "time from the boot scene. The mouse is the finger: press, hold, drag, release. Escape opens\n"
         "the pause menu (resume, settings, quit; the game's time stands still while it is open).\n"
         "Closing the window ends the game at once; progress is already saved, every change is committed\n"
         "at once (what the disk refused is tried again at exit, and named in the window and here when\n"
         "lost). A second game on the same store is refused: one game per store. A frame in which\n"
         "nothing shown changed is not drawn again.\n",
         {
             {"--prefs", "PATH",
              "the preference store (default: the player's store); ':memory:' for a\nfresh one in memory"},
             {"--seed", "N", "seed for the random generator (default: a new one each launch, printed)"},
             {"--offline", nullptr, "no internet from the start"},
             {"--mute", nullptr, "no sound (without an audio device the game is silent anyway)"},
             {"--content", "DIR", "the content folder (default: $MORSEL_CONTENT or the shipped content)"},
             {"--seconds", "S", "stop by itself after S seconds of the player's clock"},
             {"--screenshot", "FILE",
              "on exit, write the last frame as a PNG, at the drawing size (see\n"
              "--draw-size) before it is scaled to the window"},
             {"--draw-size", "WxH|project",
              "draw frames of W x H pixels (16 to 4096 each), or at the project's size\n"
              "(540 x 960 as shipped); by default the project's size times the display's\n"
              "pixel density (device pixels per window pixel, or its DPI over 96 from\n"
              "144 DPI on), at most twice it each way and no larger than the window's\n"
              "pixels; back to the project's size when denser frames run over budget"},
             {"--services", "FILE",
              "what the stand-in services do (JSON: online, appopen_fill,\n"
              "appopen_fill_after, appopen_close_after, appopen_show_failures,\n"
              "interstitial_fill, rewarded_watched, ad_latency, consent,\nconsent_form_close_after)"},
             {"--scene", "NAME",
              "start in this scene instead of the boot scene (e.g. 'nailRoom', which no\nscene of the day leads to)"},
         },
         "Ads, the app-open ad and the consent form are the stand-in services, shown as full-screen\n"
         "overlays: the app-open ad closes with its close button (or after its scripted time), the\n"
         "consent form stays in front of any ad until its Accept (unless consent_form_close_after times\n"
         "it), the others close when the stand-ins decide. Photos taken in the game are PNG files in a\n"
         "'photos' folder beside the store.\n"
#ifndef MORSEL_HAVE_SDL2
         "This build has no window: SDL2 was not found when it was configured, so 'morsel play' only\n"
         "says so and exits with status 1; use 'morsel run'.\n"
#endif
        },
        {"run",
         "",
         "Runs the game headless at the project's frame rate. The same scenario, seed and store replay\n"
         "the same run, trace byte for byte.\n",
         {
             {"--scenario", "FILE", "run the statements of FILE (*.scn), then stop"},
             {"--trace", "FILE|-", "write the trace (JSON Lines) to FILE, or '-' for standard output"},
             {"--prefs", "PATH", "the preference store; ':memory:' for a fresh one in memory"},
             {"--seed", "N", "seed for the random generator (default 1)"},
             {"--scene", "NAME", "start in this scene instead of build index 0"},
             {"--offline", nullptr, "no internet from the start"},
             {"--seconds", "S", "without a scenario: run S seconds of the player's clock (default 60)"},
             {"--until-scene", "NAME", "without a scenario: stop once NAME is loaded; fail if --seconds pass first"},
             {"--content", "DIR", "the content folder (default: $MORSEL_CONTENT or the shipped content)"},
             {"--reset-progress", nullptr, "move the preference store aside (kept, timestamped) and start fresh"},
             {"--verbose", nullptr, "print each statement to standard error as it runs"},
             {"--services", "FILE", "what the stand-in services do; a scenario's statements apply on top"},
             {"--out", "DIR", "where a scenario's screenshots go (default: the current folder)"},
             {"--time-limit", "S", "a scenario run fails once it has played S seconds of game time (default 3600)"},
             {"--statement-limit", "N",
              "a scenario run fails once it has run N statements, each pass of a repeat\ncounted (default 1000000)"},
             {"--param", "NAME=VALUE",
              "set the scenario's parameter NAME (declared in it by 'param NAME'); repeatable"},
         },
         "The --services file is JSON with the fields online, appopen_fill, appopen_fill_after,\n"
         "appopen_close_after, appopen_show_failures, interstitial_fill, rewarded_watched, ad_latency,\n"
         "consent and consent_form_close_after.\n"
         "Scenario statements (one a line, '#' starts a comment; times are on the player's clock):\n"
         "  online | offline | seed N | pref \"KEY\" VALUE | consent required|notrequired|obtained\n"
         "  ads appopen fill [after 3s] [close after 7s] | ads appopen nofill | ads appopen showfail [N]\n"
         "  ads rewarded watched|skipped | ads interstitial fill|nofill\n"
         "  wait 2.5s | wait 12 frames | until scene \"NAME\"|INDEX within 30s | until active TARGET within 10s\n"
         "  until op \"OP\" [ARG] within 10s   until an active, interactable element is bound to OP (click or\n"
         "                                   pointer down)\n"
         "  tap TARGET | tap at X Y | press TARGET | release | hold TARGET 2s | drag TARGET to TARGET over 0.5s\n"
         "  press op \"OP\" [ARG] | hold op \"OP\" [ARG] 2s   press (and hold, then release) the element whose\n"
         "                                              pointer-down binding calls OP\n"
         "  click \"BUTTON\" | click op \"OP\" [ARG]\n"
         "  expect scene \"NAME\"|INDEX | expect pref \"KEY\" == VALUE | expect active|inactive TARGET\n"
         "  expect text TARGET == VALUE | expect field \"Type\" \"field\" == VALUE | expect log \"TEXT\"\n"
         "  expect event \"photo\" [width == 822 ...]   the trace holds such an event (with those fields)\n"
         "  repeat N ... end   the lines between, N times (blocks nest)\n"
         "  include \"FILE\" [NAME=VALUE ...]   FILE's statements here; FILE is relative to this file and\n"
         "                  inside the scenario's folder tree; includes nest 8 deep, never in a cycle\n"
         "  param NAME [DEFAULT]   a parameter of this file, written ${NAME} on any line; an include line\n"
         "                  sets an included file's, --param the scenario's own (no DEFAULT: must be set)\n"
         "  screenshot \"FILE.png\"   the frame as the player sees it, as a PNG, in the current folder or below\n"
         "                          (or --out DIR): no absolute path, no '..', no link leading out\n"
         "  A TARGET is \"name\", tag \"x\", with \"Type\" or field \"Type\" \"name\" (the object that reference\n"
         "  field of the first active such behaviour points at); 'maybe' before a statement with a target\n"
         "  skips it when the target is missing. Comparisons: == != < <= > >=. Durations go up to\n"
         "  1000000000s, frame counts to 1000000000000, repeat counts to 1000000000. 'expect pref' compares\n"
         "  what the store holds; a key holds no control characters and text is UTF-8.\n"},
        {"validate",
         "[CONTENT_DIR]",
         "Checks all content (project, scenes, templates) without running it; every problem names the\n"
         "file, the object path and the field. Default folder: $MORSEL_CONTENT or the shipped content.\n",
         {},
         ""},
        {"inspect",
         "SCENE",
         "Loads SCENE (with an in-memory preference store) and prints its hierarchy and components.\n",
         {
             {"--content", "DIR", "the content folder (default: $MORSEL_CONTENT or the shipped content)"},
         },
         ""},
        {"prefs",
         "list | get KEY | set KEY INTEGER | set-string KEY TEXT | export",
         "Looks inside a preference store or sets one up, also beside a running game. export prints the\n"
         "store as JSON; list and get print anything a terminal would obey escaped.\n",
         {
             {"--prefs", "PATH",
              "the store (default: $XDG_DATA_HOME/morsel/prefs.sqlite, or\n~/.local/share/morsel/prefs.sqlite)"},
         },
         ""},
        {"monkey",
         "",
         "Random taps, drags, holds, clicks and waits on what the scenes hold, from a seed, headless and\n"
         "with a store in memory. After every step: no money key below zero, no scene load that fails, no\n"
         "pile-up of objects (more alive than twice what the scene held when play reached it, plus 1000).\n"
         "Without --scene the events are shared among every scene of the build list. The same seed\n"
         "gives the same run and the same trace hash, printed at the end. On a failure it prints the\n"
         "seed and writes the steps as a scenario that replays them.\n",
         {
             {"--seed", "N", "the seed (default 1)"},
             {"--events", "N", "how many events (default 1000)"},
             {"--scene", "NAME", "play only this scene (and where it leads)"},
             {"--content", "DIR", "the content folder (default: $MORSEL_CONTENT or the shipped content)"},
             {"--out", "FILE", "where a failure's scenario goes (default monkey-SEED.scn)"},
         },
         ""},
    };
    return specs;
}

// "usage: morsel run [--scenario FILE] ..." wrapped under itself, the about text, then each option
// with its help in one column.
std::string usage_of(const CommandSpec& c) {
    // `out` gathers the whole text, while `line` mirrors only the line being filled so that its
    // length can be measured. Both start with the head, whose length is also the indent of wrapped
    // lines: 18 columns for "usage: morsel run ".
    std::string head = std::string("usage: morsel ") + c.name + " ";
    std::string out = head, line = head;
    auto add = [&](const std::string& word) {
        // A word that would take the line past 100 starts a new one: at 95 characters, "[--seed
        // N]" with its 10 wraps. The space between words is not counted in the test. The second
        // condition keeps a word that is too long for any line from being wrapped off a line that
        // is still empty.
        if (line.size() + word.size() > 100 && line.size() > head.size()) {
            out += "\n" + std::string(head.size(), ' ');
            line = std::string(head.size(), ' ');
        } else if (line.size() > head.size()) {
            out += " ";
            line += " ";
        }
        out += word;
        line += word;
    };
    if (*c.operands) add(c.operands);
    for (const Option& o : c.options)
        add(std::string("[") + o.flag + (o.value ? std::string(" ") + o.value : "") + "]");
    out += "\n";
    out += c.about;
    // The help column is the widest left part plus two spaces. For monkey that is "--content DIR",
    // 13 characters, so 2 + 13 + 2 = 17. Because the same sum is used for each option, column -
    // left.size() below is at least 2 and the unsigned subtraction cannot wrap.
    size_t column = 0;
    for (const Option& o : c.options)
        column = std::max(column, 2 + std::strlen(o.flag) + (o.value ? 1 + std::strlen(o.value) : 0) + 2);
    for (const Option& o : c.options) {
        std::string left = std::string("  ") + o.flag + (o.value ? std::string(" ") + o.value : "");
        out += left + std::string(column - left.size(), ' ');
        // A newline inside a help text is followed by the column's worth of spaces, so the texts
        // in the table carry no indentation of their own.
        for (const char* h = o.help; *h; ++h) out += *h == '\n' ? "\n" + std::string(column, ' ') : std::string(1, *h);
        out += "\n";
    }
    return out + c.more;
}

// One rule for every command, printed after each command's help.
const char* kExitStatus =
    "Exit status: 0 done; 1 the command ran and failed (an expectation or a bound of a scenario, a scene\n"
    "that failed to load, progress the store refused to save, output that could not be written, a\n"
    "monkey invariant, a key that is not stored) or the store was refused (in use by another running\n"
    "game, damaged, the disk full or read-only); 2 bad input, found before anything runs (arguments, a\n"
    "scenario, content that does not validate, a settings file). Every failure is one line naming it.\n";

// Thrown for an argument the command cannot accept. The message names neither the command nor its
// help, because run_command adds both around it. It does not derive from std::exception, so a
// handler for that type does not catch it.
struct UsageError {
    std::string message;
};

// The set a flag is in tells parse_args whether to consume the next word. A flag in neither set is
// refused as unknown.
struct FlagSet {
    std::set<std::string> values;    // flags that take a value
    std::set<std::string> switches;  // flags that do not
};

// What parse_args made of the words after the command name. A flag that was not given is simply
// absent, which lets each command leave its options at their defaults.
struct Args {
    // Holds one value a flag, and a repeated flag overwrites the earlier one: `--seed 1 --seed 2`
    // leaves 2.
    std::map<std::string, std::string> values;
    std::set<std::string> switches;
    std::vector<std::string> positional;
    std::vector<std::string> params;  // every --param, in order (it may be given more than once)
    bool help = false;

    // Null means the flag was not given, which differs from a pointer to an empty string, as
    // `--scene=` gives. The pointer leads into the map, so it is good only while this Args lives.
    const std::string* value(const std::string& flag) const {
        auto it = values.find(flag);
        return it == values.end() ? nullptr : &it->second;
    }
    // Knows switches alone; a flag that takes a value has to be asked for through value().
    bool has(const std::string& flag) const { return switches.count(flag) != 0; }
};

// Looks only at the first character after an optional sign: "-5" and "-5abc" count, "-x", "-.5"
// and a lone "-" do not. Whether the rest is a valid number is left to the command. The cast is
// needed because isdigit is undefined for negative char values.
bool looks_like_number(const std::string& s) {
    size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));
}

// Walks the words once from `first`, sending each to the positionals, the switches or the values.
// It knows nothing of what a value means; the commands check that. It throws UsageError for an
// unknown flag, a missing value, or a value given to a switch.
Args parse_args(const std::vector<std::string>& argv, size_t first, const FlagSet& flags) {
    Args a;
    bool flags_over = false;
    for (size_t i = first; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        // Numbers are let through as positionals so that `prefs set KEY -5` works without "--". An
        // empty word and a lone "-" are shorter than two characters and so are positionals too.
        if (flags_over || arg.size() < 2 || arg[0] != '-' || looks_like_number(arg)) {
            a.positional.push_back(arg);
            continue;
        }
        // The marker itself is dropped, and from the next word on everything is positional, so
        // `prefs set-string KEY -- -x` stores the text "-x".
        if (arg == "--") {
            flags_over = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            // Only noted, not acted on. Parsing goes on, so an unknown flag later in the line is
            // still an error even when help was asked for.
            a.help = true;
            continue;
        }
        std::string name = arg, inline_value;
        bool has_inline = false;
        // Splits at the first '=' only, so `--param=A=B` is the flag --param with the value "A=B".
        // Words with a single dash are never split.
        if (auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
            name = arg.substr(0, eq);
            inline_value = arg.substr(eq + 1);
            has_inline = true;
        }
        if (flags.switches.count(name)) {
            if (has_inline) throw UsageError{name + " takes no value"};
            a.switches.insert(name);
        } else if (flags.values.count(name)) {
            if (has_inline) {
                a.values[name] = inline_value;
            } else {
                if (i + 1 >= argv.size()) throw UsageError{name + " needs a value"};
                // The next word is taken whatever it looks like. That is how `--trace -` gets its
                // "-", and it also means that `--seed --help` makes "--help" the seed and shows no
                // help.
                a.values[name] = argv[++i];
            }
            // Kept in a list besides the map, where each --param would overwrite the one before.
            if (name == "--param") a.params.push_back(a.values[name]);
        } else {
            throw UsageError{"unknown flag '" + name + "'"};
        }
    }
    return a;
}

// from_chars accepts no leading space or plus sign and, for an unsigned type, no minus. Comparing
// p with the end refuses trailing text such as "12x", and a number above 18446744073709551615 sets
// ec.
uint64_t parse_seed(const std::string& s) {
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size())
        throw UsageError{"--seed takes a whole number (0 or more), not '" + s + "'"};
    return v;
}

// "WxH" within 16..4096 each, or "project" (0 x 0).
std::pair<int, int> parse_draw_size(const std::string& s) {
    if (s == "project") return {0, 0};
    int w = 0, h = 0;
    size_t x = s.find('x');
    // Parses one side and holds it to the limits. The whole part must be consumed, so "1080px"
    // fails although it begins with a number.
    auto whole = [](std::string_view part, int& to) {
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), to);
        return ec == std::errc() && end == part.data() + part.size() && to >= 16 && to <= 4096;
    };
    // Splits at the first 'x': "1080x1920" gives "1080" and "1920". With "16x16x16" the second
    // part is "16x16", where the parse stops early and the text is refused. The test for a missing
    // 'x' must stay first, since the other two use its position.
    if (x == std::string::npos || !whole(std::string_view(s).substr(0, x), w) ||
        !whole(std::string_view(s).substr(x + 1), h))
        throw UsageError{"--draw-size takes WxH (16 to 4096 each, as 1080x1920) or 'project', not '" + s + "'"};
    return {w, h};
}

// Takes a plain decimal with an optional trailing 's', so "2.5s" and "2.5" both give 2.5. The
// flag's name is passed in only for the message.
double parse_seconds(const std::string& flag, const std::string& s) {
    std::string n = !s.empty() && s.back() == 's' ? s.substr(0, s.size() - 1) : s;
    char* end = nullptr;
    double v = n.empty() ? -1 : std::strtod(n.c_str(), &end);
    // strtod alone would also take "1e3", "0x10", "inf" and leading spaces, so only digits and
    // dots are let through. The end check then refuses "1.2.3", where strtod stops after "1.2",
    // and isfinite refuses a run of digits too long for a double. For an empty text `end` is still
    // null, but `plain` is false and ends the test first.
    bool plain = !n.empty() && n.find_first_not_of("0123456789.") == std::string::npos;
    if (!plain || end != n.c_str() + n.size() || !std::isfinite(v) || v < 0)
        throw UsageError{flag + " takes a number of seconds (0 or more), not '" + s + "'"};
    return v;
}

// Returns nullopt instead of throwing, so each caller can word its own message and add its own
// lower bound.
std::optional<int> parse_int(const std::string& s) {
    long long v = 0;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    // from_chars does not accept a leading plus, so it is stepped over here.
    if (b != e && *b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, v);
    // The value is read as a long long and then held to the range of int: 3000000000 parses but is
    // above INT_MAX, so the result is nullopt and not a wrapped number.
    if (b == e || ec != std::errc() || p != e || v < INT_MIN || v > INT_MAX) return std::nullopt;
    return static_cast<int>(v);
}

std::string content_dir_of(const Args& a) {
    // The flag wins over the environment and the built-in folder, which default_content_dir looks
    // at.
    if (auto v = a.value("--content")) return *v;
    return default_content_dir();
}

std::string prefs_path_of(const Args& a) {
    if (auto v = a.value("--prefs")) return *v;
    std::string p = default_prefs_path();
    // An empty default means that neither environment variable could supply a folder. It is
    // refused here, so no caller sees an empty path from the default.
    if (p.empty()) throw UsageError{"no home directory for the default store; give --prefs PATH"};
    return p;
}

// A key as `prefs list` prints it: bare when it is plain text, quoted when a bare key could be
// mistaken for something else (control characters, broken UTF-8, " = ", edge spaces).
std::string shown_key(const std::string& key) {
    // The empty test must come first because front() and back() need at least one character. A key
    // that starts with a quote is escaped as well, or it would look like one that had been quoted.
    // A key such as `a = b` is quoted because `a = b = 1` could be split in two places.
    bool bare = !key.empty() && valid_utf8(key) && !has_control(key) && key.find(" = ") == std::string::npos &&
                key.front() != ' ' && key.back() != ' ' && key.front() != '"';
    return bare ? key : escaped(key);
}

// run, validate, inspect and monkey call this before their content is checked, and run also calls
// it ahead of loading its scenario. Keep it in front of those steps when moving code.
void register_types() {
    register_engine_types();
    game::register_all();
}

// ---- subcommands ----

const std::string& non_empty(const char* flag, const std::string& v) {
    // Hands back the same reference it was given, so the check can sit inside an assignment. The
    // empty case arises from `--out=` or a quoted empty word.
    if (v.empty()) throw UsageError{std::string(flag) + " needs a file name"};
    return v;
}

// A bad content folder or settings file is bad input, like a bad flag: status 2, before anything opens.
struct InputError {
    std::string message;
};
// Does nothing when the hook is not set. Otherwise an empty answer means no problem, and any other
// text becomes the message of the error. inspect and monkey pass an empty services path, as they
// have no --services flag.
void check_inputs(const AppHooks& hooks, const std::string& content_dir, const std::string& services_path) {
    if (!hooks.check_inputs) return;
    if (std::string problem = hooks.check_inputs(content_dir, services_path); !problem.empty())
        throw InputError{problem};
}

// Fills PlayOptions from the flags, leaving an option at the struct's own default when its flag is
// absent, and passes the whole to the play hook, whose result is the exit status.
int cmd_play(const Args& a, const AppHooks& hooks) {
    if (!a.positional.empty()) throw UsageError{"unexpected argument '" + a.positional.front() + "'"};
    PlayOptions o;
    o.content_dir = content_dir_of(a);
    o.prefs_path = prefs_path_of(a);
    if (auto v = a.value("--seed")) o.seed = parse_seed(*v);
    o.offline = a.has("--offline");
    o.mute = a.has("--mute");
    if (auto v = a.value("--services")) o.services_path = non_empty("--services", *v);
    if (auto v = a.value("--seconds")) o.seconds = parse_seconds("--seconds", *v);
    if (auto v = a.value("--scene")) {
        if (v->empty()) throw UsageError{"--scene needs a scene name"};
        o.first_scene = *v;
    }
    if (auto v = a.value("--screenshot")) {
        if (v->empty()) throw UsageError{"--screenshot needs a file name"};
        o.screenshot = *v;
    }
    if (auto v = a.value("--draw-size")) o.draw_size = parse_draw_size(*v);
    // Comes after the last flag is parsed, so a mistake in the arguments is reported ahead of one
    // in the content.
    check_inputs(hooks, o.content_dir, o.services_path);
    return hooks.play(o);
}

// --param NAME=VALUE, each at most once; the scenario says which names it takes.
ScenarioParams scenario_params(const Args& a) {
    ScenarioParams p;
    for (const std::string& v : a.params) {
        // Splits at the first '=', so "A=b=c" sets A to "b=c" and "A=" sets it to nothing. A
        // leading '=' would leave no name and is refused.
        size_t eq = v.find('=');
        if (eq == std::string::npos || eq == 0) throw UsageError{"--param takes NAME=VALUE, not '" + v + "'"};
        // emplace leaves an existing entry alone and reports false, which is how a repeated name
        // is noticed.
        if (!p.emplace(v.substr(0, eq), v.substr(eq + 1)).second)
            throw UsageError{"--param " + v.substr(0, eq) + " is given twice"};
    }
    if (!p.empty() && !a.value("--scenario")) throw UsageError{"--param sets a scenario's parameters; give --scenario"};
    return p;
}

// Goes in stages, each of which can end the command: flags, then the scenario, then content and
// settings, then the host with its store, then the run. The stages up to the content check end in
// status 2; a host that cannot be made gives 1. Once the host exists, finish() is called whatever
// the run's result, and the status returned is that of the combined result.
int cmd_run(const Args& a, const AppHooks& hooks, std::ostream& out, std::ostream& err) {
    if (!a.positional.empty()) throw UsageError{"unexpected argument '" + a.positional.front() + "'"};
    RunOptions ro;
    if (auto v = a.value("--seed")) ro.seed = parse_seed(*v);
    if (auto v = a.value("--seconds")) ro.seconds = parse_seconds("--seconds", *v);
    if (auto v = a.value("--until-scene")) {
        if (v->empty()) throw UsageError{"--until-scene needs a scene name"};
        ro.until_scene = *v;
    }
    if (auto v = a.value("--scene")) {
        if (v->empty()) throw UsageError{"--scene needs a scene name"};
        ro.first_scene = *v;
    }
    if (auto v = a.value("--time-limit")) ro.time_limit = parse_seconds("--time-limit", *v);
    if (auto v = a.value("--statement-limit")) {
        auto n = parse_int(*v);
        // The number goes through parse_int, so the largest limit that can be given is 2147483647.
        if (!n || *n < 1) throw UsageError{"--statement-limit takes a whole number (1 or more), not '" + *v + "'"};
        ro.statement_limit = *n;
    }
    if (auto v = a.value("--out")) ro.screenshot_dir = non_empty("--out", *v);
    ro.offline = a.has("--offline");
    ro.verbose = a.has("--verbose");
    const std::string* scenario_path = a.value("--scenario");
    // Refused instead of ignored, so nobody believes that a scenario was cut short by a bound that
    // had no effect.
    if (scenario_path && (a.value("--seconds") || a.value("--until-scene")))
        throw UsageError{
            "--seconds and --until-scene bound a run without --scenario; a scenario ends after its last line"};
    const ScenarioParams params = scenario_params(a);

    HostOptions ho;
    ho.content_dir = content_dir_of(a);
    ho.prefs_path = prefs_path_of(a);
    ho.reset_progress = a.has("--reset-progress");
    if (auto v = a.value("--services")) ho.services_path = non_empty("--services", *v);
    if (auto v = a.value("--trace")) {
        if (v->empty()) throw UsageError{"--trace needs a file name or '-'"};
        ho.trace_path = *v;
    }
    // The host gets the caller's stream and not std::cout, so output meant for standard output
    // stays on the stream that run_cli flushes and tests.
    ho.stdout_stream = &out;

    // The whole scenario is read and checked before a store or a world is opened.
    std::optional<Scenario> scenario;
    register_types();
    if (scenario_path) {
        try {
            // Both reading and the check after it print their text as it comes, without a "morsel
            // run:" prefix, and give status 2.
            scenario = load_scenario(*scenario_path, params);
        } catch (const ScenarioError& e) {
            err << e.what() << "\n";
            return 2;
        }
        if (auto problem = check_scenario(*scenario); !problem.empty()) {
            err << problem << "\n";
            return 2;
        }
    }

    check_inputs(hooks, ho.content_dir, ho.services_path);
    std::string error;
    std::unique_ptr<RunnerHost> host = hooks.make_host(ho, error);
    if (!host) {
        err << "morsel run: " << error << "\n";
        return 1;  // what is left is the store: in use, damaged, or refused by the disk
    }
    Runner runner(*host, ro, err);
    // A null pointer tells the runner that there is no scenario. The run itself begins only if
    // start() reported 0; otherwise its result is carried on to the end.
    RunResult r = runner.start(scenario ? &*scenario : nullptr);
    if (r.status == 0) r = scenario ? runner.run(*scenario) : runner.run_unscripted();
    // Progress the store refused is named even when the run failed for another reason first.
    if (std::string f = host->finish(); !f.empty()) {
        // A refused save turns a passing run into status 1. A run that had already failed keeps
        // its status and first message, and the save problem is added on a line of its own.
        if (r.status == 0)
            r = {1, "morsel run: " + f};
        else
            r.message += "\nmorsel run: " + f;
    }

    // With the trace on standard output, the summary must not mix into it.
    std::ostream& summary = ho.trace_path == "-" ? err : out;
    if (r.status != 0) err << r.message << "\n";
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.2f", runner.clock());
    // A scenario gets its summary only when it passed, as the error line tells the rest. A run
    // without one prints how far it came even when it failed, for instance when --until-scene was
    // not reached.
    if (scenario) {
        if (r.status == 0)
            summary << "morsel: " << scenario->file << " passed: " << scenario->statements.size() << " statements, "
                    << secs << " s of game time; " << runner.where() << "\n";
    } else {
        summary << "morsel: ran " << secs << " s of game time; " << runner.where() << "\n";
    }
    return r.status;
}

// At most one operand, the folder. The hook does the checking and the printing, and its result is
// the exit status.
int cmd_validate(const Args& a, const AppHooks& hooks, std::ostream& out, std::ostream& err) {
    if (a.positional.size() > 1) throw UsageError{"unexpected argument '" + a.positional[1] + "'"};
    register_types();
    return hooks.validate(a.positional.empty() ? default_content_dir() : a.positional[0], out, err);
}

// Makes a host like cmd_run does but runs no Runner: it loads the one scene, prints the
// description and finishes.
int cmd_inspect(const Args& a, const AppHooks& hooks, std::ostream& out, std::ostream& err) {
    if (a.positional.empty()) throw UsageError{"expected a scene name: morsel inspect SCENE"};
    if (a.positional.size() > 1) throw UsageError{"unexpected argument '" + a.positional[1] + "'"};
    const std::string& scene = a.positional[0];
    HostOptions ho;
    ho.content_dir = content_dir_of(a);
    ho.prefs_path = ":memory:";  // loading a scene runs behaviours; keep the player's store out of it
    ho.stdout_stream = &out;
    register_types();
    check_inputs(hooks, ho.content_dir, "");
    std::string error;
    auto host = hooks.make_host(ho, error);
    if (!host) {
        err << "morsel inspect: " << error << "\n";
        return 1;
    }
    if (!host->world().load_scene_now(scene)) {
        // A broken scene or a name that is none: bad input either way.
        if (std::string f = host->failure(); !f.empty())
            err << "morsel inspect: " << f << "\n";
        else
            err << "morsel inspect: no scene named " << escaped(scene) << "\n";
        return 2;
    }
    out << host->describe_scene();
    host->finish();
    return 0;
}

// Reads the flags into MonkeyOptions and leaves the play to run_monkey, taking only the status
// from its result. Zero events are allowed, unlike a statement limit of zero in cmd_run.
int cmd_monkey(const Args& a, const AppHooks& hooks, std::ostream& out, std::ostream& err) {
    if (!a.positional.empty()) throw UsageError{"unexpected argument '" + a.positional.front() + "'"};
    MonkeyOptions o;
    if (auto v = a.value("--seed")) o.seed = parse_seed(*v);
    if (auto v = a.value("--events")) {
        auto n = parse_int(*v);
        if (!n || *n < 0) throw UsageError{"--events takes a whole number (0 or more), not '" + *v + "'"};
        o.events = *n;
    }
    if (auto v = a.value("--scene")) {
        if (v->empty()) throw UsageError{"--scene needs a scene name"};
        o.scene = *v;
    }
    if (auto v = a.value("--out")) o.out = non_empty("--out", *v);
    o.content_dir = content_dir_of(a);
    register_types();
    check_inputs(hooks, o.content_dir, "");
    return run_monkey(o, hooks, out, err).status;
}

// Does the action on a store that is already open. It relies on cmd_prefs having checked the
// action's name and word count, and on `number` being filled when the action is "set".
int prefs_action(PrefStore& store, const std::string& action, const std::vector<std::string>& p,
                 std::optional<int> number, const std::string& path, std::ostream& out, std::ostream& err);

// Checks the action, its word count, the integer, the key and the text before the store is opened,
// so a mistyped command never touches the store file. Only then does it open the store and call
// prefs_action.
int cmd_prefs(const Args& a, const AppHooks& hooks, std::ostream& out, std::ostream& err) {
    const auto& p = a.positional;
    if (p.empty()) throw UsageError{"expected list, get, set, set-string or export"};
    const std::string& action = p[0];
    // p[0] is the action itself, hence the one added: `set KEY 5` has n = 2 and three words.
    auto arity = [&](size_t n, const char* shape) {
        if (p.size() != n + 1) throw UsageError{action + ": expected " + shape};
    };
    std::optional<int> number;
    if (action == "list" || action == "export") {
        arity(0, "no arguments");
    } else if (action == "get") {
        arity(1, "KEY");
    } else if (action == "set") {
        arity(2, "KEY INTEGER");
        number = parse_int(p[2]);
        if (!number) throw UsageError{"set: '" + p[2] + "' is not an integer (use set-string for text)"};
    } else if (action == "set-string") {
        arity(2, "KEY TEXT");
    } else {
        throw UsageError{"unknown action '" + action + "' (list, get, set, set-string, export)"};
    }
    // list and export have no p[1]. For the other actions arity has already made sure that it
    // exists.
    if (action != "list" && action != "export")
        if (std::string problem = pref_key_problem(p[1]); !problem.empty()) throw UsageError{action + ": " + problem};
    if (action == "set-string")
        if (std::string problem = pref_text_problem(p[2]); !problem.empty()) throw UsageError{"set-string: " + problem};

    std::string path = prefs_path_of(a), error;
    auto store = hooks.open_store(path, error);
    if (!store) {
        err << "morsel prefs: " << error << "\n";
        return 1;
    }
    // Covers the store's work only. The argument errors above are thrown outside it and go up to
    // run_command for status 2, while what the store throws here gives 1.
    try {
        return prefs_action(*store, action, p, number, path, out, err);
    } catch (const std::exception& e) {
        // A full disk or a failing one: the store names itself and the cause.
        err << "morsel prefs: " << e.what() << "\n";
        return 1;
    }
}

int prefs_action(PrefStore& store, const std::string& action, const std::vector<std::string>& p,
                 std::optional<int> number, const std::string& path, std::ostream& out, std::ostream& err) {
    if (action == "list") {
        for (auto& e : store.entries())
            out << shown_key(e.key) << " = " << (e.is_int ? std::to_string(e.int_value) : escaped(e.string_value))
                << "\n";
    } else if (action == "export") {
        // Starts as an object so that an empty store is exported as {}; a default json value would
        // print null.
        nlohmann::json j = nlohmann::json::object();
        for (auto& e : store.entries()) {
            // Hand-edited stores may hold broken UTF-8: such bytes become U+FFFD, and we say so.
            if (!valid_utf8(e.key) || (!e.is_int && !valid_utf8(e.string_value)))
                err << "morsel prefs: warning: " << escaped(e.key)
                    << " holds bytes that are not UTF-8; they are exported as U+FFFD\n";
            j[e.key] = e.is_int ? nlohmann::json(e.int_value) : nlohmann::json(e.string_value);
        }
        // Indents by two and, with false for ensure_ascii, leaves non-ASCII text as it is. The
        // replace handler matters: the default one throws on broken UTF-8, and one bad entry would
        // stop the whole export.
        out << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else if (action == "get") {
        // Searches the entries for the key and stops at the first match. Falling out of the loop
        // means it is not stored, which is status 1 and not 2, as the arguments were well formed.
        for (auto& e : store.entries()) {
            if (e.key != p[1]) continue;
            // Plain text prints as it is, for scripts; anything a terminal would obey prints escaped, as in `list`.
            bool plain = e.is_int || (valid_utf8(e.string_value) && !has_control(e.string_value));
            out << (e.is_int ? std::to_string(e.int_value) : plain ? e.string_value : escaped(e.string_value)) << "\n";
            return 0;
        }
        err << "morsel prefs: no preference " << escaped(p[1]) << " in " << path << "\n";
        return 1;
    } else if (action == "set") {
        // The dereference is sound because cmd_prefs refuses a "set" whose value does not parse as
        // an integer. The last branch is set-string by elimination, so a new action needs its own
        // branch above it.
        store.set_int(p[1], *number);
    } else {
        store.set_string(p[1], p[2]);
    }
    return 0;
}

}  // namespace

int TerminalSafeBuf::overflow(int c) {
    // An eof argument carries no character, so nothing is written and a value other than eof
    // reports success.
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    auto b = static_cast<unsigned char>(c);
    auto put_code = [&](unsigned code) {
        // Six characters and the terminating null fit in the eight, since the codes passed are
        // single bytes.
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\u%04x", code);
        return inner_->sputn(hex, 6) == 6;
    };
    bool ok = true;
    if (after_c2_) {
        after_c2_ = false;
        if (b >= 0x80 && b < 0xa0) return put_code(b) ? c : traits_type::eof();
        // Not a C1 control after all, so the held 0xc2 is written now. The current byte still goes
        // through the tests below, because it may be a control character or another 0xc2.
        ok = inner_->sputc(static_cast<char>(0xc2)) != traits_type::eof();
    }
    if (b == 0xc2) {
        after_c2_ = true;  // held until the next byte says whether it is a C1 control
        return ok ? c : traits_type::eof();
    }
    // Newline and tab stay, since ordinary output needs them. Carriage return is escaped like the
    // other controls, as it could move the cursor back over text already printed.
    if ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7f)
        ok = ok && put_code(b);
    else
        ok = ok && inner_->sputc(static_cast<char>(b)) != traits_type::eof();
    return ok ? c : traits_type::eof();
}

// Each stream is judged on its own, so with `morsel run > file` the file receives the bytes
// unchanged while errors on the terminal are still escaped. The buffers are declared before the
// streams that use them, and so outlive them.
int run_cli_on_std_streams(const std::vector<std::string>& args, const AppHooks& hooks) {
    TerminalSafeBuf safe_out(std::cout.rdbuf()), safe_err(std::cerr.rdbuf());
    std::ostream out(::isatty(1) ? &safe_out : std::cout.rdbuf()), err(::isatty(2) ? &safe_err : std::cerr.rdbuf());
    int status = run_cli(args, hooks, out, err);
    // Needed for a 0xc2 still held in a TerminalSafeBuf, which reaches the terminal only through
    // sync().
    out.flush();
    err.flush();
    return status;
}

int TerminalSafeBuf::sync() {
    // Output may end in the middle of a character, so a lone 0xc2 is written before the inner
    // buffer is synced. If that write fails, -1 puts the stream in a failed state.
    if (after_c2_ && inner_->sputc(static_cast<char>(0xc2)) == traits_type::eof()) return -1;
    after_c2_ = false;
    return inner_->pubsync();
}

std::string default_content_dir() {
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("MORSEL_CONTENT"); env && *env) return env;
    return MORSEL_SOURCE_CONTENT;
}

std::string default_prefs_path() {
    // A relative XDG_DATA_HOME is passed over in favour of HOME, since the store would otherwise
    // depend on the folder the command is started from.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/morsel/prefs.sqlite";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/morsel/prefs.sqlite";
    return "";
}

namespace {
int run_command(const std::vector<std::string>& args, const AppHooks& hooks, std::ostream& out, std::ostream& err);
}

// Output that never reached its reader (a full disk, a closed pipe) is a failed command, not a success.
int run_cli(const std::vector<std::string>& args, const AppHooks& hooks, std::ostream& out, std::ostream& err) {
    // Cleared so that the message below does not name an error from before the command.
    errno = 0;
    int status = run_command(args, hooks, out, err);
    // Must come before the test: a full disk or closed pipe may show only when buffered text is
    // really written.
    out.flush();
    // A command that has already failed keeps its own status and message, so only a success is
    // turned into a failure here.
    if (!out && status == 0) {
        // Only a command's name is added to "morsel"; after `morsel --version` the message starts
        // with plain "morsel", as a flag is no command.
        std::string cmd = args.empty() || args[0].empty() || args[0][0] == '-' ? "morsel" : "morsel " + args[0];
        err << cmd << ": cannot write to standard output"
            << (errno ? std::string(" (") + std::strerror(errno) + ")" : "") << "\n";
        return 1;
    }
    return status;
}

namespace {
// Handles the words that stand in place of a command first, then looks up the command, parses its
// arguments and dispatches. No arguments at all is an error: the usage goes to standard error with
// status 2, while --help prints the same text to standard output with 0.
int run_command(const std::vector<std::string>& args, const AppHooks& hooks, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << kUsage;
        return 2;
    }
    const std::string& cmd = args[0];
    if (cmd == "--help" || cmd == "-h") {
        out << kUsage;
        return 0;
    }
    if (cmd == "--version") {
        out << "morsel " << version() << "\n";
        return 0;
    }
    // Gets the whole list with "audio" still in front. It must stay ahead of the lookup because
    // command_specs has no entry for it, and the lookup would call it unknown.
    if (cmd == "audio") return run_audio_command(args, out, err);
    struct Command {
        std::string usage;
        FlagSet flags;
    };
    // Built once, on the first call that gets this far. The help text and the accepted flags of a
    // command come from the same CommandSpec here.
    static const std::map<std::string, Command> commands = [] {
        std::map<std::string, Command> m;
        for (const CommandSpec& c : command_specs()) {
            Command& cmd = m[c.name];
            cmd.usage = usage_of(c);
            for (const Option& o : c.options) (o.value ? cmd.flags.values : cmd.flags.switches).insert(o.flag);
        }
        return m;
    }();
    auto it = commands.find(cmd);
    if (it == commands.end()) {
        if (!cmd.empty() && cmd[0] == '-')
            err << "morsel: unknown flag '" << cmd << "' (see 'morsel --help')\n";
        else
            err << "morsel: unknown command '" << cmd << "' (play, run, validate, inspect, prefs, monkey, audio)\n";
        return 2;
    }
    try {
        Args a = parse_args(args, 1, it->second.flags);
        // Tested after parsing but before the command checks its operands, so `morsel inspect
        // --help` works without a SCENE.
        if (a.help) {
            out << it->second.usage << kExitStatus;
            return 0;
        }
        if (cmd == "play") return cmd_play(a, hooks);
        if (cmd == "run") return cmd_run(a, hooks, out, err);
        if (cmd == "validate") return cmd_validate(a, hooks, out, err);
        if (cmd == "inspect") return cmd_inspect(a, hooks, out, err);
        if (cmd == "monkey") return cmd_monkey(a, hooks, out, err);
        // prefs is the one name in the table that the tests above leave over.
        return cmd_prefs(a, hooks, out, err);
    } catch (const UsageError& e) {
        err << "morsel " << cmd << ": " << e.message << " (see 'morsel " << cmd << " --help')\n";
        // Unlike the usage errors above, this message carries no pointer to --help, because the
        // arguments were well formed and the fault lies in the content or settings.
        return 2;
    } catch (const InputError& e) {
        err << "morsel " << cmd << ": " << e.message << "\n";
        return 2;
    }
}

}  // namespace

}  // namespace morsel::app
