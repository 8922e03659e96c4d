// Reads the stand-in services' settings file into a ServiceScript. Strict: an unknown field or a
// wrong type is an error naming file and field, never a silent default. Runs at start-up only.
#include "engine/services/script.hpp"

#include "engine/file_read.hpp"

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace morsel {

namespace {

// Turns a JSON settings file into a ServiceScript, or throws a ServiceScriptError at the first
// thing it cannot accept. The text is read, parsed with a callback that watches for repeated keys,
// checked to be one object, and then matched field by field against the known settings. The typed
// readers here check a value before converting it and share one way to fail, which puts the file
// and the field in front of the reason. They hold the path by reference, so a reader must not
// outlive it.
struct Reader {
    const std::filesystem::path& file;
    [[noreturn]] void fail(const std::string& field, const std::string& reason) const {
        throw ServiceScriptError(file.string() + ": field \"" + field + "\" " + reason);
    }
    bool boolean(const nlohmann::json& v, const std::string& field) const {
        if (!v.is_boolean()) fail(field, "must be true or false");
        return v.get<bool>();
    }
    // allow_negative is true for the two close times, where a negative value means that no timer
    // closes the overlay. The load delays pass false, since a completion cannot come due before
    // its request.
    double seconds(const nlohmann::json& v, const std::string& field, bool allow_negative) const {
        if (!v.is_number()) fail(field, "must be a number of seconds");
        double d = v.get<double>();
        if (!std::isfinite(d)) fail(field, "must be a finite number of seconds");
        if (!allow_negative && d < 0) fail(field, "must not be negative");
        return d;
    }
};

}  // namespace

const char* consent_status_name(ConsentStatus s) {
    switch (s) {
        case ConsentStatus::Unknown: return "unknown";
        case ConsentStatus::NotRequired: return "notrequired";
        case ConsentStatus::Required: return "required";
        case ConsentStatus::Obtained: return "obtained";
    }
    return "unknown";
}

// Compares against consent_status_name, so reading and printing share one spelling, and case
// matters. An unrecognised name gives nullopt, which is not the same as the valid status Unknown.
// A new status must be added to this list as well as to the switch.
std::optional<ConsentStatus> parse_consent_status(std::string_view name) {
    for (ConsentStatus s :
         {ConsentStatus::Unknown, ConsentStatus::NotRequired, ConsentStatus::Required, ConsentStatus::Obtained})
        if (name == consent_status_name(s)) return s;
    return std::nullopt;
}

ServiceScript load_service_script(const std::filesystem::path& path) {
    std::string why;
    auto text = read_input_file(path.string(), why);
    if (!text) throw ServiceScriptError(path.string() + ": " + why);
    nlohmann::json doc;
    // A key written twice would silently keep the later value: refused, as content refuses it.
    std::vector<std::set<std::string>> keys;
    std::string twice;
    // One set of keys for each object still open: pushed at its start, popped at its end. The same
    // name in two different objects is therefore fine, while a repeat inside one object, at any
    // depth, is caught. Only the first repeat is kept for the message, and returning true keeps
    // every parsed value.
    auto no_duplicates = [&](int, nlohmann::json::parse_event_t e, nlohmann::json& j) {
        using E = nlohmann::json::parse_event_t;
        if (e == E::object_start) keys.emplace_back();
        if (e == E::object_end && !keys.empty()) keys.pop_back();
        if (e == E::key && !keys.empty() && !keys.back().insert(j.get<std::string>()).second && twice.empty())
            twice = j.get<std::string>();
        return true;
    };
    try {
        doc = nlohmann::json::parse(*text, no_duplicates);
    } catch (const nlohmann::json::exception& e) {  // parse errors and numbers out of range alike
        std::string what = e.what();
        // Turns "[json.exception.parse_error.101] parse error at ..." into "parse error at ...".
        if (auto cut = what.find("] "); cut != std::string::npos) what.erase(0, cut + 2);  // the library's tag
        throw ServiceScriptError(path.string() + ": is not valid JSON (" + what + ")");
    }
    if (!twice.empty())
        throw ServiceScriptError(path.string() + ": field \"" + twice + "\" is given twice; give each setting once");
    if (!doc.is_object()) throw ServiceScriptError(path.string() + ": must hold a JSON object of settings");

    Reader r{path};
    ServiceScript s;
    // Fields that are absent leave the defaults of s untouched. The first bad field throws, so a
    // half-filled script never reaches the caller.
    for (const auto& [field, v] : doc.items()) {
        if (field == "online")
            s.online = r.boolean(v, field);
        else if (field == "appopen_fill")
            s.appopen_fill = r.boolean(v, field);
        else if (field == "appopen_fill_after")
            s.appopen_fill_after = r.seconds(v, field, false);
        else if (field == "appopen_close_after")
            s.appopen_close_after = r.seconds(v, field, true);
        else if (field == "consent_form_close_after")
            s.consent_form_close_after = r.seconds(v, field, true);
        else if (field == "appopen_show_failures") {
            if (!v.is_number_integer() || v.get<int64_t>() < -1000000 || v.get<int64_t>() > 1000000)
                r.fail(field, "must be a whole number of shows (negative: every show fails)");
            s.appopen_show_failures = static_cast<int>(v.get<int64_t>());
        } else if (field == "interstitial_fill")
            s.interstitial_fill = r.boolean(v, field);
        else if (field == "rewarded_watched")
            s.rewarded_watched = r.boolean(v, field);
        else if (field == "ad_latency")
            s.ad_latency = r.seconds(v, field, false);
        else if (field == "consent") {
            // A value that is not a string and a string that names no status both end as nullopt,
            // so one message covers both.
            auto c = v.is_string() ? parse_consent_status(v.get<std::string>()) : std::nullopt;
            if (!c) r.fail(field, "must be one of \"unknown\", \"notrequired\", \"required\", \"obtained\"");
            s.consent = *c;
        } else
            r.fail(field, "is not a setting of the stand-in services");
    }
    return s;
}

}  // namespace morsel
