// Shared scenario pieces: reads a scenario file with the files it includes and the parameters
// they declare, and hands each file's text to the line parser (scenario.cpp). Paths, cycles, depth
// and parameter names are checked here, before anything runs.
#include <cctype>
#include <filesystem>

#include "app/scenario.hpp"
#include "engine/file_read.hpp"

namespace morsel::app {

namespace {

namespace fs = std::filesystem;

// Guards both declared names and the names on an include line. The casts matter because the
// <cctype> functions are undefined for a negative char, which a non-ASCII byte can be.
bool is_param_name(std::string_view n) {
    if (n.empty() || std::isdigit(static_cast<unsigned char>(n[0]))) return false;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// The line's words, a "quoted" one unquoted; `#` outside quotes ends it. Only for the two
// statements read here, whose shape is simple.
std::vector<std::string> words_of(std::string_view line, const std::string& at) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else {
            std::string w;
            bool in_string = false;
            // Quotes may open in the middle of a word, so NAME="a b" comes out as the single word
            // NAME=a b. A backslash is dropped only inside quotes and before a quote or another
            // backslash; elsewhere it stays in the word.
            for (; i < line.size(); ++i) {
                char d = line[i];
                if (!in_string && (d == ' ' || d == '\t' || d == '\r' || d == '#')) break;
                if (d == '\\' && in_string && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    w += line[++i];
                } else if (d == '"') {
                    in_string = !in_string;
                } else {
                    w += d;
                }
            }
            if (in_string) throw ScenarioError(at + "unterminated string (a closing \" is missing)");
            // A bare "" still counts as a word, so an empty default can be written.
            out.push_back(std::move(w));
        }
    }
    return out;
}

std::string read_file(const fs::path& path, const std::string& shown) {
    std::string why;
    auto text = read_input_file(path.string(), why);
    if (!text) throw ScenarioError(shown + ": cannot read the scenario file: it " + why);
    return std::move(*text);
}

// Reads depth first: load() calls include() for each include line, which checks the path and calls
// load() again, and each level returns its statements already spliced. One instance serves one
// load_scenario() call; an error abandons it, so chain_ is only unwound on success.
class Includer {
public:
    explicit Includer(fs::path root) : root_(std::move(root)) {}

    // `shown` names the file in messages; `set_at` is the include line that gives `given` ("FILE:LINE: "),
    // empty for the scenario itself, whose values come from --param.
    Scenario load(const fs::path& path, const std::string& shown, const ScenarioParams& given,
                  const std::string& set_at) {
        std::string text = read_file(path, shown);
        chain_.push_back({path, shown});
        std::vector<std::string> lines;
        // Text ending in a newline yields a last empty line, and empty text yields one line, so
        // joining the lines again below gives back the same numbering.
        for (size_t pos = 0;;) {
            size_t nl = text.find('\n', pos);
            lines.emplace_back(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
            if (nl == std::string::npos) break;
            pos = nl + 1;
        }
        auto at = [&](size_t i) { return shown + ":" + std::to_string(i + 1) + ": "; };

        // Declarations first, so a value can be used on any line.
        ScenarioParams values;
        std::map<std::string, size_t> declared;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::vector<std::string> w = words_of(lines[i], at(i));
            if (w.empty() || w[0] != "param") continue;
            if (w.size() < 2 || w.size() > 3 || !is_param_name(w[1]))
                throw ScenarioError(at(i) +
                                    "expected 'param NAME' or 'param NAME DEFAULT' (a name of letters, "
                                    "digits and _)");
            if (declared.count(w[1])) throw ScenarioError(at(i) + "parameter " + w[1] + " is declared twice");
            declared[w[1]] = i;
            // The default is stored as written: param lines are blanked before the substitution
            // pass, so a ${...} in a default is not replaced.
            if (w.size() == 3) values[w[1]] = w[2];
            // Blanked rather than erased, so that later lines keep their numbers in messages and
            // in Statement::line.
            lines[i].clear();
        }
        for (auto& [name, value] : given) {
            if (!declared.count(name))
                throw ScenarioError((set_at.empty() ? "--param " + name + ": " : set_at) + shown +
                                    " has no parameter " + name);
            // Runs after the defaults are collected, so a given value wins over the default.
            values[name] = value;
        }
        for (auto& [name, line] : declared)
            if (!values.count(name))
                throw ScenarioError(at(line) + "parameter " + name + " has no default and was not set (" +
                                    (set_at.empty() ? "--param " + name + "=VALUE"
                                                    : "at " + set_at + "include ... " + name + "=VALUE") +
                                    ")");

        std::vector<Include> includes;
        for (size_t i = 0; i < lines.size(); ++i) {
            // Substitution comes before the split into words, so an include line can take its file
            // name or its arguments from parameters. An included file sees only what is passed to
            // it, not the values of the file around it.
            lines[i] = substitute(lines[i], values, at(i));
            std::vector<std::string> w = words_of(lines[i], at(i));
            if (w.empty() || w[0] != "include") continue;
            includes.push_back({i + 1, include(path, shown, w, at(i))});
            lines[i].clear();
        }

        std::string joined;
        for (size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i];
        // The parser sees one file at a time, so the partner indexes it sets count from the start
        // of this file's own statements; splice() has to renumber them.
        Scenario own = parse_scenario(joined, shown);
        // Only files still being read stay in the chain, so including the same piece twice in a
        // row is no cycle.
        chain_.pop_back();
        return splice(std::move(own), std::move(includes));
    }

private:
    struct Include {
        size_t line;  // 1-based, in the including file
        Scenario sc;
    };

    static std::string substitute(const std::string& line, const ScenarioParams& values, const std::string& at) {
        std::string out;
        bool in_string = false;
        for (size_t i = 0; i < line.size(); ++i) {
            char c = line[i];
            if (c == '#' && !in_string) return out + line.substr(i);  // a comment is left as written
            if (c == '"') in_string = !in_string;
            // Both characters are copied together, so an escaped quote does not end the string
            // here and words_of() still finds the escape to undo.
            if (c == '\\' && in_string && i + 1 < line.size()) {
                out += line.substr(i++, 2);
                continue;
            }
            if (c != '$' || i + 1 >= line.size() || line[i + 1] != '{') {
                out += c;
                continue;
            }
            size_t close = line.find('}', i + 2);
            if (close == std::string::npos) throw ScenarioError(at + "'${' without a closing '}'");
            // In `tap ${B}` the $ is at 4 and the brace at 7, so the name is substr(6, 1), "B".
            // Setting i to the brace then resumes just after it, and the inserted value is not
            // itself searched for ${.
            std::string name = line.substr(i + 2, close - i - 2);
            auto it = values.find(name);
            if (it == values.end()) throw ScenarioError(at + "${" + name + "}: no parameter " + name + " is declared");
            out += it->second;
            i = close;
        }
        return out;
    }

    Scenario include(const fs::path& from, const std::string& from_shown, const std::vector<std::string>& w,
                     const std::string& at) {
        if (w.size() < 2 || w[1].empty()) throw ScenarioError(at + "expected a file name in quotes after 'include'");
        fs::path rel(w[1]);
        std::string shown = (fs::path(from_shown).parent_path() / rel).lexically_normal().string();
        std::error_code ec;
        // Resolves symbolic links and ".." so that the folder check and the cycle check compare
        // real locations, not spellings.
        fs::path target = fs::weakly_canonical(from.parent_path() / rel, ec);
        fs::path inside = target.lexically_relative(root_);
        // Measured from the outermost scenario's folder, not the including file's: a piece in a
        // subfolder may go up with ".." as long as it stays under the root. With root /g/s,
        // /g/x.scn becomes ../x.scn and is refused.
        if (rel.is_absolute() || inside.empty() || *inside.begin() == "..")
            throw ScenarioError(at + "include \"" + w[1] + "\": only files in the scenario's own folder (" +
                                root_.string() + ") and below can be included");
        if (ec || !fs::is_regular_file(target, ec))
            throw ScenarioError(at + "include \"" + w[1] + "\": there is no such file");
        std::string chain;
        for (auto& c : chain_) chain += c.second + " -> ";
        for (auto& c : chain_)
            if (c.first == target)
                throw ScenarioError(at + "include \"" + w[1] + "\" comes back to a file already being read (" + chain +
                                    shown + ")");
        // The chain also holds the scenario itself, so its size is 1 at the first include. Eight
        // nested levels pass (size 8 at the eighth); the ninth finds size 9 and throws.
        if (static_cast<int>(chain_.size()) > kMaxIncludeDepth)
            throw ScenarioError(at + "include \"" + w[1] + "\": includes nest more than " +
                                std::to_string(kMaxIncludeDepth) + " deep (" + chain + shown + ")");
        ScenarioParams args;
        for (size_t k = 2; k < w.size(); ++k) {
            // Splits at the first '=', so A=b=c sets A to "b=c" and A= sets it to an empty value.
            // If a name is repeated, the last one wins.
            size_t eq = w[k].find('=');
            if (eq == std::string::npos || !is_param_name(w[k].substr(0, eq)))
                throw ScenarioError(at + "expected NAME=VALUE after the file name, not '" + w[k] + "'");
            args[w[k].substr(0, eq)] = w[k].substr(eq + 1);
        }
        return load(target, shown, args, at);
    }

    // The included statements go where their include line was; block partners follow.
    static Scenario splice(Scenario own, std::vector<Include> includes) {
        if (includes.empty()) return own;
        Scenario out;
        out.file = own.file;
        // Maps each of the file's own statements from its old index to its index in the merged
        // list.
        std::vector<size_t> moved(own.statements.size());
        size_t next = 0;
        auto take_own_before = [&](size_t line) {
            for (; next < own.statements.size() && static_cast<size_t>(own.statements[next].line) < line; ++next) {
                moved[next] = out.statements.size();
                out.statements.push_back(std::move(own.statements[next]));
            }
        };
        // Relies on includes being in ascending line order, which load() ensures by collecting
        // them from top to bottom.
        for (auto& inc : includes) {
            take_own_before(inc.line);
            size_t base = out.statements.size();
            for (auto& s : inc.sc.statements) {
                // These partners already count from the start of the included list, nested
                // includes and all, so shifting them by where that list begins is enough.
                if (s.cmd == Cmd::Repeat || s.cmd == Cmd::End) s.partner += base;
                out.statements.push_back(std::move(s));
            }
        }
        take_own_before(SIZE_MAX);
        // Has to wait until every own statement is placed, since an End may land after several
        // includes. Example: Repeat, an include of two statements, End. The own indexes 0 and 1
        // move to 0 and 3, so Repeat's partner 1 becomes 3 and End's partner 0 stays 0.
        for (size_t i = 0; i < moved.size(); ++i) {
            Statement& s = out.statements[moved[i]];
            if (s.cmd == Cmd::Repeat || s.cmd == Cmd::End) s.partner = moved[s.partner];
        }
        return out;
    }

    fs::path root_;
    std::vector<std::pair<fs::path, std::string>> chain_;  // the files being read, outermost first
};

}  // namespace

Scenario load_scenario(const std::string& path, const ScenarioParams& params) {
    std::error_code ec;
    // Canonical like the include targets, so that a file including the scenario itself is
    // recognised as a cycle.
    fs::path file = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) throw ScenarioError(path + ": cannot read the scenario file");
    Includer includer(file.parent_path());
    // The empty set_at makes parameter errors speak of --param instead of an include line.
    return includer.load(file, path, params, "");
}

std::string statement_at(const Scenario& sc, const Statement& s) {
    // After splicing, a statement may come from an included file, so its own file name goes with
    // its line number; the scenario's name is used only when the statement has none.
    return (s.file.empty() ? sc.file : s.file) + ":" + std::to_string(s.line) + ": ";
}

}  // namespace morsel::app
