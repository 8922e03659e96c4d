// The `morsel` command line: subcommands, flags and their checks, and the prefs tool. Every
// argument is checked before anything is opened, so a bad command line never touches a store.
// Runs once at process start; the frame loop lives in the runner (runner.hpp) or the window.
#pragma once
#include <iosfwd>
#include <streambuf>
#include <string>
#include <vector>

#include "app/host.hpp"

namespace morsel::app {

// The process exit status: 0 done, 1 the command ran and failed or the store was refused, 2 bad
// input found before anything ran (the rule `--help` prints).
int run_cli(const std::vector<std::string>& args, const AppHooks& hooks, std::ostream& out, std::ostream& err);

// Passes text on to `inner` with the control characters a terminal would obey (C0 but newline
// and tab, DEL, C1) written as \u00XX, so nothing a file or a store holds can drive the terminal.
// The programs put it in front of standard output and error when they are terminals.
class TerminalSafeBuf final : public std::streambuf {
public:
    explicit TerminalSafeBuf(std::streambuf* inner) : inner_(inner) {}

protected:
    int overflow(int c) override;
    int sync() override;

private:
    std::streambuf* inner_;
    bool after_c2_ = false;  // the last byte opened a two-byte sequence that may be a C1 control
};

// run_cli on the process's standard output and error, each behind a TerminalSafeBuf when it is a
// terminal (pipes and files get the bytes as they are): what the programs' main functions call.
int run_cli_on_std_streams(const std::vector<std::string>& args, const AppHooks& hooks);

// --content, else $MORSEL_CONTENT, else the content folder of the source tree this was built from.
std::string default_content_dir();
// $XDG_DATA_HOME/morsel/prefs.sqlite, else ~/.local/share/morsel/prefs.sqlite; empty without a home.
std::string default_prefs_path();

}  // namespace morsel::app
