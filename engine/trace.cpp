// Builds the trace lines: fixed key order through an insertion-ordered JSON object, the clock
// rounded so float noise below a microsecond never changes the bytes. Runs in any frame phase.
#include "engine/trace.hpp"

#include <cmath>
#include <nlohmann/json.hpp>
#include <ostream>

#include "engine/world.hpp"

namespace morsel {

using Line = nlohmann::ordered_json;

const char* log_level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

template <class Fill>
void Trace::emit(const char* event, Fill&& fill) {
    Line j;
    double t = time_ ? std::round(time_->clock * 1e6) / 1e6 : 0.0;
    j["t"] = t;
    j["frame"] = time_ ? time_->frame : 0;
    j["event"] = event;
    fill(j);
    // Keys and texts come from content and may hold broken UTF-8: replace, never throw.
    std::string s = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (out_) {
        *out_ << s << '\n';
        out_->flush();
    }
    if (observer_) observer_(event, s);
    lines_.push_back(std::move(s));
    events_.push_back(event);
}

void Trace::scene_loaded(std::string_view name, int index) {
    emit("scene_loaded", [&](Line& j) {
        j["name"] = name;
        j["index"] = index;
    });
}

void Trace::pref_set(std::string_view key, int value) {
    emit("pref_set", [&](Line& j) {
        j["key"] = key;
        j["value"] = value;
    });
}

void Trace::pref_set(std::string_view key, std::string_view value) {
    emit("pref_set", [&](Line& j) {
        j["key"] = key;
        j["value"] = value;
    });
}

void Trace::pref_unsaved(std::string_view key, std::string_view reason) {
    emit("pref_unsaved", [&](Line& j) {
        j["key"] = key;
        j["reason"] = reason;
    });
}

void Trace::haptic(std::string_view preset) {
    emit("haptic", [&](Line& j) { j["preset"] = preset; });
}

void Trace::ad(std::string_view call, std::string_view network, std::string_view position) {
    emit("ad", [&](Line& j) {
        j["call"] = call;
        j["network"] = network;
        j["position"] = position;
    });
}

void Trace::link_opened(std::string_view url) {
    emit("link_opened", [&](Line& j) { j["url"] = url; });
}

void Trace::log(LogLevel level, std::string_view text) {
    emit("log", [&](Line& j) {
        j["level"] = log_level_name(level);
        j["text"] = text;
    });
    log_texts_.emplace_back(text);
}

void Trace::photo(int width, int height, std::string_view file) {
    emit("photo", [&](Line& j) {
        j["width"] = width;
        j["height"] = height;
        j["file"] = file;
    });
}

void Trace::audio(std::string_view object, std::string_view clip) {
    emit("audio", [&](Line& j) {
        j["object"] = object;
        j["clip"] = clip;
    });
}

void Trace::expect(int line, bool ok) {
    emit("expect", [&](Line& j) {
        j["line"] = line;
        j["ok"] = ok;
    });
}

bool Trace::has_log(std::string_view text) const {
    for (const auto& t : log_texts_)
        if (t == text) return true;
    return false;
}

size_t Trace::count(std::string_view event) const {
    size_t n = 0;
    for (const char* e : events_) n += event == e;
    return n;
}

}  // namespace morsel
