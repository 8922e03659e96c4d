// The scenario parser: text to statements, one line at a time, stopping at the first bad line
// with a message naming the file, the line and what was expected there. It checks the shape of
// each line only; whether a type or field exists is checked against the registry before a run.
#include "app/scenario.hpp"

#include "engine/file_read.hpp"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace morsel::app {

// Spells each operator as LineParser::tokenize reads it, so the text describe builds from a parsed
// comparison can be read as one again. The return after the switch covers a value outside the six
// cases.
const char* compare_text(Compare c) {
    switch (c) {
        case Compare::Eq: return "==";
        case Compare::Ne: return "!=";
        case Compare::Lt: return "<";
        case Compare::Le: return "<=";
        case Compare::Gt: return ">";
        case Compare::Ge: return ">=";
    }
    return "?";
}

namespace {

// One lexical piece of a line. Word and String are kept apart so that a quoted "true" or "within"
// is text, while the bare word can be a literal or a keyword.
struct Token {
    enum Kind { Word, String, Op, End } kind = End;
    std::string text;
};

// The inverse of the string reading in tokenize: only the quote and the backslash are escaped,
// because those are the only two escapes tokenize undoes. For example, a"b becomes "a\"b". A new
// escape has to be added in both places.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}
// Exact for std::string, so argument lookup never picks std::quoted instead.
std::string quoted(const std::string& s) { return quoted(std::string_view(s)); }

// Ten significant digits drop the noise of binary fractions, so 0.1 prints as 0.1, and still show
// every int exactly, since -2147483648 has ten digits. Longer numbers are rounded: 12345678901
// prints as 1.23456789e+10. The longest result of this format fits well inside 32 characters.
std::string number_text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// Full-token number: no trailing junk, finite (or, when `overflow` allows, too large for a double).
std::optional<double> parse_number(std::string_view w, bool overflow = false) {
    // Without this test an empty word would be accepted as 0: strtod would stop where it started,
    // which is also the end of the string.
    if (w.empty()) return std::nullopt;
    std::string s(w);
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // The first half rejects a word that strtod read only in part, such as 12px. With `overflow`
    // set, 1e999 passes as positive infinity, and -1e999 is still refused because of v > 0. The
    // literal word inf also gets through here, and the character check below stops it.
    if (end != s.c_str() + s.size() || !(std::isfinite(v) || (overflow && v > 0))) return std::nullopt;
    // strtod also takes "inf", "nan" and hex; a scenario means plain decimals.
    for (char c : s)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    return v;
}

// Reads seconds with an optional single s at the end, so 2.5 and 2.5s give the same value, while
// 2ss fails because only one s is removed. Zero is accepted. The result can be infinity, so
// callers must pass it to check_duration before using it.
std::optional<double> parse_duration(std::string_view w) {
    if (!w.empty() && w.back() == 's') w.remove_suffix(1);
    auto v = parse_number(w, true);  // past a double's range is just too long, said as such
    if (!v || *v < 0) return std::nullopt;
    return v;
}

// Also lets callers tell a count that is too large from a word that is no count: when parse_count
// fails but this holds, the limit was the reason. An empty word is not a number.
bool all_digits(std::string_view w) {
    if (w.empty()) return false;
    for (char c : w)
        if (c < '0' || c > '9') return false;
    return true;
}

// Plain digits up to `max`; more than that reads as nothing, like any other bad count.
std::optional<uint64_t> parse_count(std::string_view w, uint64_t max = UINT64_MAX) {
    if (!all_digits(w)) return std::nullopt;
    uint64_t v = 0;
    for (char c : w) {
        auto d = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so v * 10 + d can neither wrap nor pass `max`. With max 255
        // and v at 25, the digit 5 gives (255 - 5) / 10 = 25 and is accepted, while the digit 6
        // gives 249 / 10 = 24 and is refused. Since the subtraction is unsigned, `max` must be at
        // least 9.
        if (v > (max - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::string count_text(int64_t n) { return std::to_string(n); }

// Turns one line into one Statement. The constructor splits the whole line into tokens, and
// parse() then walks them with the cursor i_. Each parsing helper either moves the cursor past
// what it read or throws through fail(). The cursor is not reset, so an object serves for a single
// parse() call.
class LineParser {
public:
    // Tokenizing can already throw, for instance on an unclosed string, and fail() needs file_ and
    // line_, which are set before the body runs. The tokens copy their text, so `text` need not
    // outlive the constructor, but `file` must outlive the parser.
    LineParser(const std::string& file, int line, std::string_view text) : file_(file), line_(line) { tokenize(text); }

    // The End token is appended to every line, so a size of one means that nothing else was found:
    // the line is blank or holds just a comment.
    bool empty() const { return toks_.size() == 1; }

    // Reads an optional `maybe`, then the first word, which picks the branch that fills the fields
    // for that command. The checks after the chain apply to every statement, so a branch need only
    // consume its own arguments. A branch for a new command must set s.cmd and move past
    // everything it accepts.
    Statement parse() {
        Statement s;
        s.line = line_;
        if (word_is("maybe")) {
            ++i_;
            s.maybe = true;
        }
        if (peek().kind != Token::Word) fail("expected a statement" + std::string(s.maybe ? " after 'maybe'" : ""));
        std::string first = take().text;
        // Error messages quote stmt_ as the statement being read. Branches with a longer form,
        // such as `tap at` or `until op`, extend it once the second word is known, so that later
        // errors name the exact form.
        stmt_ = first;
        if (first == "online" || first == "offline") {
            s.cmd = first == "online" ? Cmd::Online : Cmd::Offline;
        } else if (first == "seed") {
            // The kind is tested first so that a quoted "7" is refused; parse_count sees only the
            // text and could not tell the difference.
            auto v = peek().kind == Token::Word ? parse_count(peek().text) : std::nullopt;
            if (!v) fail("expected a whole number after 'seed'");
            ++i_;
            s.cmd = Cmd::Seed;
            s.seed = *v;
        } else if (first == "pref") {
            s.cmd = Cmd::SetPref;
            s.name = string("a preference key in quotes after 'pref'");
            s.value = literal("after the key");
            // Numbers are held as doubles, so wholeness and the int range are checked by value
            // rather than by spelling: 1e3 passes as 1000, while 2.5 and 3000000000 are refused.
            // The whole-number test does not apply to strings, which pass as they are.
            bool whole = s.value.kind == Literal::Number && s.value.number == std::floor(s.value.number) &&
                         s.value.number >= INT_MIN && s.value.number <= INT_MAX;
            if (s.value.kind == Literal::Bool || (s.value.kind == Literal::Number && !whole))
                fail("expected a whole number or \"text\" after the key" + in());
        } else if (first == "ads") {
            parse_ads(s);
        } else if (first == "consent") {
            s.cmd = Cmd::Consent;
            std::string w = peek().kind == Token::Word ? peek().text : "";
            if (w == "required")
                s.consent = ConsentStatus::Required;
            else if (w == "notrequired")
                s.consent = ConsentStatus::NotRequired;
            else if (w == "obtained")
                s.consent = ConsentStatus::Obtained;
            else
                fail("expected 'required', 'notrequired' or 'obtained' after 'consent'");
            ++i_;
        } else if (first == "wait") {
            parse_wait(s);
        } else if (first == "until") {
            parse_until(s);
        } else if (first == "tap") {
            // A bare `at` cannot be mistaken for a target, because target names are quoted. An
            // object really called at is written "at" and takes the other branch.
            if (word_is("at")) {
                ++i_;
                stmt_ = "tap at";
                s.cmd = Cmd::TapAt;
                s.x = pixel("a screen x in pixels after 'at'");
                s.y = pixel("a screen y in pixels after the x");
            } else {
                s.cmd = Cmd::Tap;
                s.target = target("after 'tap'");
            }
        } else if (first == "press") {
            if (word_is("op")) {
                ++i_;
                stmt_ = "press op";
                s.cmd = Cmd::PressOp;
                s.name = string("an operation name in quotes after 'op'");
                // The argument is optional, so whatever remains on the line is taken to be it.
                // Anything left over after that is caught by the end-of-line check in parse().
                if (peek().kind != Token::End) s.value = literal("after the operation name");
            } else {
                s.cmd = Cmd::Press;
                s.target = target("after 'press'");
            }
        } else if (first == "release") {
            s.cmd = Cmd::Release;
        } else if (first == "hold") {
            if (word_is("op")) {
                ++i_;
                stmt_ = "hold op";
                s.cmd = Cmd::HoldOp;
                s.name = string("an operation name in quotes after 'op'");
                // Two words left: an argument, then the duration; one: the duration alone.
                if (toks_.size() - i_ > 2) s.value = literal("after the operation name");
                s.seconds = duration("a duration (like 2s) after the operation");
            } else {
                s.cmd = Cmd::Hold;
                s.target = target("after 'hold'");
                s.seconds = duration("a duration (like 2s) after the target");
            }
        } else if (first == "repeat") {
            std::string w = peek().kind == Token::Word ? peek().text : "";
            auto n = parse_count(w, kMaxRepeat);
            // A number that is well formed but above the limit gets its own message. Without this
            // test it would be reported as not being a whole number.
            if (!n && all_digits(w))
                fail("'repeat " + w + "' is more than a run can hold (at most " + count_text(kMaxRepeat) + " times)");
            if (!n) fail("expected a whole number of times after 'repeat'");
            ++i_;
            s.cmd = Cmd::Repeat;
            s.count = static_cast<int64_t>(*n);
        } else if (first == "end") {
            s.cmd = Cmd::End;
        } else if (first == "drag") {
            s.cmd = Cmd::Drag;
            s.target = target("after 'drag'");
            keyword("to", "after the first target");
            s.target2 = target("after 'to'");
            keyword("over", "after the second target");
            s.seconds = duration("a duration (like 0.5s) after 'over'");
        } else if (first == "click") {
            if (word_is("op")) {
                ++i_;
                stmt_ = "click op";
                s.cmd = Cmd::ClickOp;
                s.name = string("an operation name in quotes after 'op'");
                if (peek().kind != Token::End) s.value = literal("after the operation name");
            } else {
                s.cmd = Cmd::Click;
                // Click takes a plain quoted name and nothing else, so it builds the Target
                // directly instead of calling target(), which would also accept tag, with and
                // field.
                s.target = {Target::Name, string("a button's object name in quotes (or op \"name\") after 'click'"),
                            ""};
            }
        } else if (first == "expect") {
            parse_expect(s);
        } else if (first == "screenshot") {
            s.cmd = Cmd::Screenshot;
            s.name = string("a PNG file name in quotes after 'screenshot'");
            if (s.name.empty()) fail("expected a PNG file name in quotes after 'screenshot'; \"\" names no file");
        } else {
            fail("unknown statement '" + first + "'");
        }
        // Rejects leftover tokens for every command in one place. `release now` ends up here,
        // because the release branch consumes nothing after its own word.
        if (peek().kind != Token::End) fail("unexpected '" + peek().text + "' at the end of '" + stmt_ + "'");
        // Runs last because the command is not settled until the branches have finished: `tap at`
        // and `tap "Play"` begin alike, but only the second may follow `maybe`.
        if (s.maybe && !has_target(s))
            fail("'maybe' applies only to a statement with a target, not to '" + stmt_ + "'");
        return s;
    }

private:
    // Decides which commands accept `maybe`. The default is false, so a new command refuses the
    // prefix until it is listed here. The press, hold and click forms with `op` count too,
    // although they carry an operation name rather than a Target.
    static bool has_target(const Statement& s) {
        switch (s.cmd) {
            case Cmd::UntilActive:
            case Cmd::Tap:
            case Cmd::Press:
            case Cmd::Hold:
            case Cmd::PressOp:
            case Cmd::HoldOp:
            case Cmd::Drag:
            case Cmd::Click:
            case Cmd::ClickOp:
            case Cmd::ExpectActive:
            case Cmd::ExpectInactive:
            case Cmd::ExpectText:
            case Cmd::ExpectField: return true;
            default: return false;
        }
    }

    // Reads the kind of ad and then its outcome word. s.flag carries the good outcome for each
    // kind, fill or watched, and describe(const Statement&) depends on that meaning.
    void parse_ads(Statement& s) {
        std::string kind = peek().kind == Token::Word ? peek().text : "";
        if (kind != "appopen" && kind != "rewarded" && kind != "interstitial")
            fail("expected 'appopen', 'rewarded' or 'interstitial' after 'ads'");
        ++i_;
        stmt_ = "ads " + kind;
        // Left empty when the next token is a string, an operator or the end of the line. No
        // accepted word is empty, so each of those falls through to the error for its kind.
        std::string w = peek().kind == Token::Word ? peek().text : "";
        if (kind == "appopen") {
            s.cmd = Cmd::AdsAppOpen;
            if (w == "nofill") {
                ++i_;
                s.flag = false;
                return;
            }
            if (w == "showfail") {
                ++i_;
                s.cmd = Cmd::AdsAppOpenShowFail;
                // Minus one stands for a showfail written without a count, and describe prints no
                // number for it. A written count, including 0, is stored as it is, so the two stay
                // distinct.
                s.frames = -1;
                if (peek().kind != Token::End) {
                    auto n = peek().kind == Token::Word ? parse_count(peek().text) : std::nullopt;
                    if (!n || *n > 1000000) fail("expected a number of shows after 'showfail'");
                    ++i_;
                    s.frames = static_cast<int64_t>(*n);
                }
                return;
            }
            if (w != "fill") fail("expected 'fill', 'nofill' or 'showfail' after 'appopen' in 'ads appopen'");
            ++i_;
            s.flag = true;
            s.seconds = -1;  // keep the current latency unless given
            // Both parts are optional but their order is fixed: `fill after 3s close after 7s` is
            // accepted, while with `close` first the later `after 3s` is left over and refused by
            // parse().
            if (word_is("after")) {
                ++i_;
                s.seconds = duration("a duration (like 3s) after 'fill after'");
            }
            if (word_is("close")) {
                ++i_;
                keyword("after", "after 'close'");
                s.seconds2 = duration("a duration (like 7s) after 'close after'");
            }
        } else if (kind == "rewarded") {
            s.cmd = Cmd::AdsRewarded;
            if (w != "watched" && w != "skipped")
                fail("expected 'watched' or 'skipped' after 'rewarded' in 'ads rewarded'");
            ++i_;
            s.flag = w == "watched";
        } else {
            s.cmd = Cmd::AdsInterstitial;
            if (w != "fill" && w != "nofill")
                fail("expected 'fill' or 'nofill' after 'interstitial' in 'ads interstitial'");
            ++i_;
            s.flag = w == "fill";
        }
    }

    // The first word is taken before its meaning is known, because the unit comes after it. `wait
    // 12 frames` becomes WaitFrames with 12, while `wait 12` and `wait 12s` both become
    // WaitSeconds.
    void parse_wait(Statement& s) {
        if (peek().kind != Token::Word)
            fail("expected a duration (like 2.5s) or a frame count (like 12 frames) after 'wait'");
        std::string w = take().text;
        if (word_is("frames") || word_is("frame")) {
            ++i_;
            auto n = parse_count(w, kMaxScenarioFrames);
            if (!n && all_digits(w))
                fail("'" + w + " frames' is more than a run can hold (at most " + count_text(kMaxScenarioFrames) +
                     " frames) in 'wait'");
            if (!n) fail("expected a whole number of frames before 'frames' in 'wait'");
            s.cmd = Cmd::WaitFrames;
            s.frames = static_cast<int64_t>(*n);
            return;
        }
        auto d = parse_duration(w);
        if (!d) fail("expected a duration (like 2.5s) or a frame count (like 12 frames) after 'wait'");
        // Called directly because the word has already been consumed here, so duration(), which
        // reads from the cursor, cannot be used. It must come before the value is stored, since
        // parse_duration can return infinity.
        check_duration(w, *d);
        s.cmd = Cmd::WaitSeconds;
        s.seconds = *d;
    }

    // Three forms share one ending. Each branch consumes its subject and the word `within`, and
    // the limit itself is read once at the bottom, so no form can be written without a time limit.
    void parse_until(Statement& s) {
        if (word_is("scene")) {
            ++i_;
            stmt_ = "until scene";
            s.cmd = Cmd::UntilScene;
            scene(s, "after 'scene'");
            keyword("within", "after the scene");
        } else if (word_is("active")) {
            ++i_;
            stmt_ = "until active";
            s.cmd = Cmd::UntilActive;
            s.target = target("after 'active'");
            keyword("within", "after the target");
        } else if (word_is("op")) {
            ++i_;
            stmt_ = "until op";
            s.cmd = Cmd::UntilOp;
            s.name = string("an operation name in quotes after 'op'");
            // A bare `within` here means that no argument was given; a quoted "within" is a string
            // token and is read as the argument. At the end of the line nothing is read, so that
            // the next call reports the missing `within` rather than a missing value.
            if (!word_is("within") && peek().kind != Token::End) s.value = literal("after the operation name");
            keyword("within", "after the operation");
        } else {
            fail("expected 'scene', 'active' or 'op' after 'until'");
        }
        s.seconds = duration("a duration (like 10s) after 'within'");
    }

    // The word after `expect` selects the command, and most forms then finish with comparison().
    // Words from the tokenizer hold at least one character, so an empty w means that the next
    // token is not a word.
    void parse_expect(Statement& s) {
        std::string w = peek().kind == Token::Word ? peek().text : "";
        static const char* kinds = "'scene', 'pref', 'active', 'inactive', 'text', 'field', 'log' or 'event'";
        if (w.empty()) fail(std::string("expected ") + kinds + " after 'expect'");
        ++i_;
        stmt_ = "expect " + w;
        if (w == "scene") {
            s.cmd = Cmd::ExpectScene;
            scene(s, "after 'scene'");
        } else if (w == "pref") {
            s.cmd = Cmd::ExpectPref;
            s.name = string("a preference key in quotes after 'pref'");
            comparison(s, "after the key");
        } else if (w == "active" || w == "inactive") {
            s.cmd = w == "active" ? Cmd::ExpectActive : Cmd::ExpectInactive;
            s.target = target("after '" + w + "'");
        } else if (w == "text") {
            s.cmd = Cmd::ExpectText;
            s.target = target("after 'text'");
            comparison(s, "after the target");
        } else if (w == "field") {
            s.cmd = Cmd::ExpectField;
            s.name = string("a behaviour type in quotes after 'field'");
            s.field = string("a field name in quotes after the type");
            comparison(s, "after the field");
        } else if (w == "log") {
            s.cmd = Cmd::ExpectLog;
            s.name = string("the log text in quotes after 'log'");
        } else if (w == "event") {
            s.cmd = Cmd::ExpectEvent;
            s.name = string("an event type in quotes (like \"photo\") after 'event'");
            // Conditions follow one another without separators, each taking exactly three tokens:
            // key, operator, value. `expect event "photo" width == 822 height > 100` gives two of
            // them, and a line that stops after the event type gives none. A key may be quoted,
            // which allows blanks or operator characters in it.
            while (peek().kind != Token::End) {
                EventCondition c;
                if (peek().kind != Token::Word && peek().kind != Token::String)
                    fail("expected a field of the event (like width == 822)" + in());
                c.key = take().text;
                comparison(c.op, c.value, "after '" + c.key + "'");
                s.conditions.push_back(std::move(c));
            }
        } else {
            stmt_ = "expect";
            fail(std::string("expected ") + kinds + " after 'expect'");
        }
    }

    // ---- pieces ----

    void scene(Statement& s, const std::string& after) {
        if (peek().kind == Token::String) {
            s.name = take().text;
            s.scene_index = -1;
            return;
        }
        auto n = peek().kind == Token::Word ? parse_count(peek().text) : std::nullopt;
        if (!n || *n > 1000000) fail("expected a scene name in quotes or a build index " + after + in());
        ++i_;
        s.scene_index = static_cast<int>(*n);
    }

    // Reads one of the four target spellings and leaves the cursor after it. A quoted string alone
    // is a name; the other forms start with a bare keyword. No return is needed at the end because
    // fail() does not come back.
    Target target(const std::string& after) {
        if (peek().kind == Token::String) return {Target::Name, take().text, ""};
        if (word_is("tag") || word_is("with")) {
            std::string kw = take().text;
            std::string what = kw == "tag" ? "a tag in quotes after 'tag'" : "a behaviour type in quotes after 'with'";
            return {kw == "tag" ? Target::Tag : Target::With, string(what), ""};
        }
        if (word_is("field")) {
            ++i_;
            std::string type = string("a behaviour type in quotes after 'field'");
            // The type is read into a variable before the field name is read, which keeps the two
            // in the order they are written on the line.
            return {Target::Field, type, string("a reference field's name in quotes after the type")};
        }
        fail("expected a target (\"name\", tag \"x\", with \"Type\" or field \"Type\" \"name\") " + after + in());
    }

    void comparison(Statement& s, const std::string& after) { comparison(s.op, s.value, after); }
    // Reads an operator and the value after it into the two outputs. Taking references lets the
    // same code fill a Statement or an EventCondition.
    void comparison(Compare& to, Literal& value, const std::string& after) {
        if (peek().kind != Token::Op) fail("expected a comparison (== != < <= > >=) " + after + in());
        std::string op = take().text;
        // The last case needs no test: tokenize lets through only the six operators, so what
        // remains is >=.
        to = op == "=="   ? Compare::Eq
             : op == "!=" ? Compare::Ne
             : op == "<"  ? Compare::Lt
             : op == "<=" ? Compare::Le
             : op == ">"  ? Compare::Gt
                          : Compare::Ge;
        value = literal("after '" + op + "'");
        // Ordering is defined here for numbers alone, so `< "b"` and `>= true` are refused while
        // parsing. This can be checked only after the value has been read.
        if (to != Compare::Eq && to != Compare::Ne && value.kind != Literal::Number)
            fail("'" + op + "' compares numbers; text and true/false take == or !=" + in());
    }

    // The token kind decides the type: "5" is text, 5 is a number, and a bare true is a Bool.
    // parse_number is called without `overflow`, so 1e999 is not a value. The result always has a
    // kind other than None, which describe uses to mean that no argument was given.
    Literal literal(const std::string& after) {
        Literal v;
        const Token& t = peek();
        if (t.kind == Token::String) {
            v.kind = Literal::String;
            v.text = t.text;
        } else if (t.kind == Token::Word && (t.text == "true" || t.text == "false")) {
            v.kind = Literal::Bool;
            v.flag = t.text == "true";
        } else if (auto n = t.kind == Token::Word ? parse_number(t.text) : std::nullopt) {
            v.kind = Literal::Number;
            v.number = *n;
        } else {
            fail("expected a value (a number, \"text\", true or false) " + after + in());
        }
        ++i_;
        return v;
    }

    std::string string(const std::string& what) {
        if (peek().kind != Token::String) fail("expected " + what + in());
        return take().text;
    }

    double duration(const std::string& what) {
        auto d = peek().kind == Token::Word ? parse_duration(peek().text) : std::nullopt;
        if (!d) fail("expected " + what + in());
        // The value is parsed from peek() first and the token taken only now, so a word that is no
        // duration is reported as such, and the limit message can quote the text as written.
        check_duration(take().text, *d);
        return *d;
    }

    // Infinity compares greater than the limit as well, so 1e999s gets this message instead of a
    // complaint about its form.
    void check_duration(const std::string& written, double seconds) const {
        if (seconds > kMaxScenarioSeconds)
            fail("'" + written + "' is longer than a run can hold (at most " + number_text(kMaxScenarioSeconds) + "s)" +
                 in());
    }

    // Fractions and negative positions are accepted. The limit applies to the absolute value, and
    // is tested as a double before the value is narrowed to float.
    float pixel(const std::string& what) {
        auto v = peek().kind == Token::Word ? parse_number(peek().text) : std::nullopt;
        if (!v) fail("expected " + what + in());
        if (std::fabs(*v) > kMaxPixel)
            fail("'" + peek().text + "' is farther than a pointer can go (at most " + number_text(kMaxPixel) +
                 " pixels)" + in());
        ++i_;
        return static_cast<float>(*v);
    }

    void keyword(const char* kw, const std::string& after) {
        if (!word_is(kw)) fail(std::string("expected '") + kw + "' " + after + in());
        ++i_;
    }

    std::string in() const { return " in '" + stmt_ + "'"; }
    bool word_is(std::string_view w) const { return peek().kind == Token::Word && peek().text == w; }
    // Returns a reference into toks_, which does not change after construction. The cursor stays
    // in range because callers check for a wanted kind before moving on, so nothing steps past the
    // End token.
    const Token& peek() const { return toks_[i_]; }
    const Token& take() { return toks_[i_++]; }

    // The noreturn mark matters to the callers: after `if (!v) fail(...)` they dereference v
    // without another test, and some functions end in a call to it in place of a return.
    [[noreturn]] void fail(const std::string& what) const {
        throw ScenarioError(file_ + ":" + std::to_string(line_) + ": " + what);
    }

    // Splits the line from left to right. Blanks separate tokens but are not required around
    // quotes and operators, so `width==822` gives the same three tokens as `width == 822`. A
    // carriage return counts as a blank, which lets files with Windows line endings parse.
    void tokenize(std::string_view s) {
        size_t i = 0;
        while (i < s.size()) {
            char c = s[i];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
            } else if (c == '#') {
                break;
            } else if (c == '"') {
                std::string text;
                ++i;
                bool closed = false;
                while (i < s.size()) {
                    // A backslash is special only before a quote or another backslash; in front of
                    // anything else it stays in the text, so "a\d" keeps both characters. The pair
                    // is tested before the closing quote, otherwise \" would end the string.
                    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) {
                        text += s[i + 1];
                        i += 2;
                    } else if (s[i] == '"') {
                        closed = true;
                        ++i;
                        break;
                    } else {
                        text += s[i++];
                    }
                }
                if (!closed) fail("unterminated string (a closing \" is missing)");
                toks_.push_back({Token::String, std::move(text)});
            } else if (c == '=' || c == '!' || c == '<' || c == '>') {
                std::string op(1, c);
                if (i + 1 < s.size() && s[i + 1] == '=') op += '=';
                i += op.size();
                // A lone = or ! is refused here, so the parsing code never meets an operator
                // outside the six.
                if (op == "=" || op == "!") fail("unknown operator '" + op + "'; comparisons are == != < <= > >=");
                toks_.push_back({Token::Op, op});
            } else {
                size_t j = i;
                // The stop characters are those that the branches above handle. The first
                // character is none of them, so j moves at least once and the outer loop makes
                // progress.
                while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\r' && s[j] != '"' && s[j] != '#' &&
                       s[j] != '=' && s[j] != '!' && s[j] != '<' && s[j] != '>')
                    ++j;
                toks_.push_back({Token::Word, std::string(s.substr(i, j - i))});
                i = j;
            }
        }
        // This closing token lets the parser look at the next token without a bounds check, and
        // empty() and the count in `hold op` include it.
        toks_.push_back({Token::End, "the end of the line"});
    }

    const std::string& file_;
    int line_;
    std::vector<Token> toks_;
    size_t i_ = 0;
    std::string stmt_;
};

// The statement as written: comment and surrounding blanks removed, quotes respected.
std::string source_of(std::string_view line) {
    bool in_string = false;
    size_t end = line.size();
    for (size_t i = 0; i < line.size(); ++i) {
        // Skipping the character after a backslash keeps an escaped quote from flipping in_string.
        // Without it, a # later in a string such as "a\"b#c" would be taken for the start of a
        // comment. The string rules must stay in step with tokenize.
        if (line[i] == '\\' && in_string) {
            ++i;
        } else if (line[i] == '"') {
            in_string = !in_string;
        } else if (line[i] == '#' && !in_string) {
            end = i;
            break;
        }
    }
    std::string_view s = line.substr(0, end);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return std::string(s);
}

std::string seconds_text(double s) { return number_text(s) + "s"; }

}  // namespace

// Cuts the text into lines, parses each one that is not blank, and links every `repeat` with its
// `end`. Any error leaves by exception, so a caller gets either the whole scenario or nothing.
Scenario parse_scenario(std::string_view text, const std::string& file) {
    Scenario sc;
    sc.file = file;
    int line = 0;
    size_t pos = 0;
    // Used as a stack of indexes into sc.statements, so an `end` closes the innermost open
    // `repeat`. Indexes remain valid when the vector grows, which pointers to its elements would
    // not.
    std::vector<size_t> open;  // the repeats whose end is still to come
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view l = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        // Counted before the emptiness test, so blank and comment lines still advance the number
        // that messages show.
        ++line;
        LineParser p(file, line, l);
        if (!p.empty()) {
            Statement s = p.parse();
            s.source = source_of(l);
            s.file = file;
            if (s.cmd == Cmd::Repeat) open.push_back(sc.statements.size());
            if (s.cmd == Cmd::End) {
                if (open.empty())
                    throw ScenarioError(file + ":" + std::to_string(line) + ": 'end' without a 'repeat' before it");
                s.partner = open.back();
                // The `end` has not been pushed yet, so the current size is the index it is about
                // to get. With `repeat`, `tap`, `end` at 0, 1 and 2, the repeat gets partner 2 and
                // the end gets partner 0. Pushing first would shift the link by one.
                sc.statements[open.back()].partner = sc.statements.size();
                open.pop_back();
            }
            sc.statements.push_back(std::move(s));
        }
        // This is how the loop ends. After a final newline pos equals text.size(), so one more,
        // empty line is read and skipped; empty text is handled the same way.
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    // With several left open, the message names the line of the latest one that is still
    // unmatched.
    if (!open.empty())
        throw ScenarioError(file + ":" + std::to_string(sc.statements[open.back()].line) +
                            ": 'repeat' without an 'end' after it");
    return sc;
}

std::string describe(const Target& t) {
    switch (t.kind) {
        case Target::Name: return quoted(t.text);
        case Target::Tag: return "tag " + quoted(t.text);
        case Target::With: return "with " + quoted(t.text);
        case Target::Field: return "field " + quoted(t.text) + " " + quoted(t.field);
        case Target::None: break;
    }
    return "(no target)";
}

std::string describe(const Literal& v) {
    switch (v.kind) {
        case Literal::Number: return number_text(v.number);
        case Literal::String: return quoted(v.text);
        case Literal::Bool: return v.flag ? "true" : "false";
        case Literal::None: break;
    }
    return "";
}

// A key made of letters, digits and underscores is printed bare, anything else in quotes. The
// quotes are required for a key with blanks or operator characters, and for an empty one, which
// would otherwise vanish. parse_expect accepts both spellings.
std::string describe(const EventCondition& c) {
    bool bare = !c.key.empty();
    for (char ch : c.key)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_')) bare = false;
    return (bare ? c.key : quoted(c.key)) + " " + compare_text(c.op) + " " + describe(c.value);
}

// Builds the statement again from its fields, in the word order that LineParser accepts. Spacing
// and number spelling are normalised, so `wait 2.50` comes out as wait 2.5s. A change to a
// statement's grammar needs the matching change here.
std::string describe(const Statement& s) {
    std::string out = s.maybe ? "maybe " : "";
    // The helpers arg and cmp begin with their own space, so an absent argument leaves no double
    // blank. The callers of scene add the space themselves.
    auto arg = [&] { return s.value.kind != Literal::None ? " " + describe(s.value) : std::string(); };
    auto scene = [&] { return s.scene_index >= 0 ? std::to_string(s.scene_index) : quoted(s.name); };
    auto cmp = [&] { return std::string(" ") + compare_text(s.op) + " " + describe(s.value); };
    switch (s.cmd) {
        case Cmd::Online: return out + "online";
        case Cmd::Offline: return out + "offline";
        case Cmd::Seed: return out + "seed " + std::to_string(s.seed);
        case Cmd::SetPref: return out + "pref " + quoted(s.name) + " " + describe(s.value);
        case Cmd::AdsAppOpen:
            if (!s.flag) return out + "ads appopen nofill";
            out += "ads appopen fill";
            // A negative time means that this part was not written, so it is omitted. Zero counts
            // as given and is printed as after 0s.
            if (s.seconds >= 0) out += " after " + seconds_text(s.seconds);
            if (s.seconds2 >= 0) out += " close after " + seconds_text(s.seconds2);
            return out;
        case Cmd::AdsAppOpenShowFail:
            return out + "ads appopen showfail" + (s.frames >= 0 ? " " + std::to_string(s.frames) : "");
        case Cmd::AdsRewarded: return out + "ads rewarded " + (s.flag ? "watched" : "skipped");
        case Cmd::AdsInterstitial: return out + "ads interstitial " + (s.flag ? "fill" : "nofill");
        case Cmd::Consent:
            return out + "consent " +
                   (s.consent == ConsentStatus::Required      ? "required"
                    : s.consent == ConsentStatus::NotRequired ? "notrequired"
                                                              : "obtained");
        case Cmd::WaitSeconds: return out + "wait " + seconds_text(s.seconds);
        case Cmd::WaitFrames: return out + "wait " + std::to_string(s.frames) + (s.frames == 1 ? " frame" : " frames");
        case Cmd::UntilScene: return out + "until scene " + scene() + " within " + seconds_text(s.seconds);
        case Cmd::UntilActive: return out + "until active " + describe(s.target) + " within " + seconds_text(s.seconds);
        case Cmd::Tap: return out + "tap " + describe(s.target);
        case Cmd::TapAt: return out + "tap at " + number_text(s.x) + " " + number_text(s.y);
        case Cmd::Press: return out + "press " + describe(s.target);
        case Cmd::Release: return out + "release";
        case Cmd::Hold: return out + "hold " + describe(s.target) + " " + seconds_text(s.seconds);
        case Cmd::Drag:
            return out + "drag " + describe(s.target) + " to " + describe(s.target2) + " over " +
                   seconds_text(s.seconds);
        case Cmd::Click: return out + "click " + describe(s.target);
        case Cmd::ClickOp: return out + "click op " + quoted(s.name) + arg();
        case Cmd::ExpectScene: return out + "expect scene " + scene();
        case Cmd::ExpectPref: return out + "expect pref " + quoted(s.name) + cmp();
        case Cmd::ExpectActive: return out + "expect active " + describe(s.target);
        case Cmd::ExpectInactive: return out + "expect inactive " + describe(s.target);
        case Cmd::ExpectText: return out + "expect text " + describe(s.target) + cmp();
        case Cmd::ExpectField: return out + "expect field " + quoted(s.name) + " " + quoted(s.field) + cmp();
        case Cmd::ExpectLog: return out + "expect log " + quoted(s.name);
        case Cmd::Screenshot: return out + "screenshot " + quoted(s.name);
        case Cmd::PressOp: return out + "press op " + quoted(s.name) + arg();
        case Cmd::HoldOp: return out + "hold op " + quoted(s.name) + arg() + " " + seconds_text(s.seconds);
        case Cmd::UntilOp: return out + "until op " + quoted(s.name) + arg() + " within " + seconds_text(s.seconds);
        case Cmd::Repeat: return out + "repeat " + std::to_string(s.count);
        case Cmd::End: return out + "end";
        case Cmd::ExpectEvent:
            out += "expect event " + quoted(s.name);
            for (auto& c : s.conditions) out += " " + describe(c);
            return out;
    }
    return out;
}

}  // namespace morsel::app
