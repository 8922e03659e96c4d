// The trace: the game's flight recorder, one JSON object per line (JSON Lines), stamped with the
// player's clock and the frame. It records; it never decides anything. Written from whichever
// phase the recorded call happens in (services, scene loads, the scenario runner).
#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/services/services.hpp"

namespace morsel {

struct Time;

const char* log_level_name(LogLevel level);  // "info", "warning", "error"

// Every line reads {"t":..., "frame":..., "event":"...", <fields in the order listed below>}, with
// `t` rounded to 6 decimals, so two runs of the same scenario give the same bytes.
class Trace {
public:
    explicit Trace(std::ostream* out = nullptr) : out_(out) {}

    // Where `t` and `frame` come from (World::time()); 0 for both until set.
    void set_time(const Time* time) { time_ = time; }
    // Each line is also written here, and flushed, so a crash keeps what came before it.
    void set_output(std::ostream* out) { out_ = out; }
    // Sees every line as it is made (event name, line without the newline), with or without an
    // output: how a scenario checks for events without the trace keeping them. Empty: none.
    using Observer = std::function<void(std::string_view event, std::string_view line)>;
    void set_observer(Observer observer) { observer_ = std::move(observer); }

    void scene_loaded(std::string_view name, int index);
    void pref_set(std::string_view key, int value);
    void pref_set(std::string_view key, std::string_view value);
    // A value the store refused to save (kept in memory and tried again at the next set).
    void pref_unsaved(std::string_view key, std::string_view reason);
    void haptic(std::string_view preset);
    // Fields that do not apply to a call are empty strings, so every ad line has the same keys.
    void ad(std::string_view call, std::string_view network = "", std::string_view position = "");
    void link_opened(std::string_view url);
    void log(LogLevel level, std::string_view text);
    void photo(int width, int height, std::string_view file);
    void audio(std::string_view object, std::string_view clip);
    void expect(int line, bool ok);

    // Whether lines() keeps every line (on by default, for tools and tests). The game turns it
    // off: with no output nothing of a line outlives the call that made it.
    void keep_lines(bool keep) { keep_lines_ = keep; }
    // Every line so far, without the newline, while keep_lines is on.
    const std::vector<std::string>& lines() const { return lines_; }
    // Whether a diagnostic log line with exactly this text was written.
    bool has_log(std::string_view text) const;
    // How many lines carry this event name.
    size_t count(std::string_view event) const;

    class Writer;

private:
    template <class Fill>
    void emit(const char* event, Fill&& fill);

    std::ostream* out_ = nullptr;
    Observer observer_;
    const Time* time_ = nullptr;
    bool keep_lines_ = true;
    std::string line_;  // reused, so a line costs no allocation once it has grown
    std::vector<std::string> lines_;
    std::vector<std::pair<const char*, size_t>> counts_;  // lines per event name (literals), for count()
    std::vector<std::string> log_texts_;
};

}  // namespace morsel
