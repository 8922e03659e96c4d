// Fuzz target: the scenario parser. A text that parses is printed back one statement a line in its
// canonical form, and that must parse to the same statements again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/scenario.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morsel::app;
    std::string text(reinterpret_cast<const char*>(data), size);
    Scenario first;
    try {
        first = parse_scenario(text, "fuzz.scn");
    } catch (const ScenarioError&) { return 0; }
    std::string printed;
    for (auto& s : first.statements) printed += describe(s) + "\n";
    Scenario second;
    try {
        second = parse_scenario(printed, "printed.scn");
    } catch (const ScenarioError& e) {
        std::fprintf(stderr, "the printed form does not parse: %s\n%s", e.what(), printed.c_str());
        std::abort();
    }
    std::string reprinted;
    for (auto& s : second.statements) reprinted += describe(s) + "\n";
    if (reprinted != printed) {
        std::fprintf(stderr, "printed:\n%s\nprinted again:\n%s", printed.c_str(), reprinted.c_str());
        std::abort();
    }
    return 0;
}
