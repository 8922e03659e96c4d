// Fuzz target: `morsel prefs` with any key and value (the input split at NUL bytes) against a
// SQLite store in memory: set, set-string, get, list and export. Whatever is stored, list prints
// exactly one line a key, so no key or value can forge another line.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/host.hpp"
#include "engine/services/store.hpp"

namespace {
// Forwards to one store for the whole input, as a file would outlive each command.
class Shared : public morsel::PrefStore {
public:
    explicit Shared(morsel::PrefStore& s) : s_(s) {}
    int get_int(std::string_view k, int f) override { return s_.get_int(k, f); }
    void set_int(std::string_view k, int v) override { s_.set_int(k, v); }
    std::string get_string(std::string_view k, std::string_view f) override { return s_.get_string(k, f); }
    void set_string(std::string_view k, std::string_view v) override { s_.set_string(k, v); }
    std::vector<morsel::PrefEntry> entries() override { return s_.entries(); }

private:
    morsel::PrefStore& s_;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morsel;
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i])
            parts.back().push_back(char(data[i]));
        else
            parts.emplace_back();
    }
    auto store = open_sqlite_store(":memory:");
    app::AppHooks hooks;
    hooks.open_store = [&](const std::string&, std::string&) { return std::make_unique<Shared>(*store); };
    std::ostringstream out, err;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        const char* action = (parts[i].size() % 2) ? "set-string" : "set";
        app::run_cli({"prefs", action, parts[i], parts[i + 1], "--prefs", "x"}, hooks, out, err);
        app::run_cli({"prefs", "get", parts[i], "--prefs", "x"}, hooks, out, err);
    }
    // A stored key may hold anything a hand-edited file could: put the raw bytes in too.
    if (parts.size() >= 2) store->set_string(parts[0], parts[1]);
    out.str("");
    app::run_cli({"prefs", "list", "--prefs", "x"}, hooks, out, err);
    std::string listed = out.str();
    size_t lines = 0;
    for (char c : listed) lines += c == '\n';
    if (lines != store->entries().size()) std::abort();  // a key or value forged a line
    app::run_cli({"prefs", "export", "--prefs", "x"}, hooks, out, err);
    return 0;
}
