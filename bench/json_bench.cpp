// The content reader against RapidJSON on the biggest shipped scene, the kitchen: parsing the
// text held in memory into a document, as a scene load does after reading the file. RapidJSON is
// timed with the flags our content needs (comments) and, as the fair pair, with correctly rounded
// numbers too, which ours gives and the game's traces depend on.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/content/json_file.hpp"

namespace {

const std::string& kitchen() {
    static const std::string text = [] {
        std::ifstream f(std::string(MORSEL_SOURCE_CONTENT) + "/scenes/kitchen scene.json", std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }();
    return text;
}

void BM_KitchenOurs(benchmark::State& state) {
    const std::string& text = kitchen();
    for (auto _ : state) {
        morsel::ContentProblems problems;
        auto doc = morsel::content::parse_doc_text(text, "scenes/kitchen scene.json", problems);
        if (!doc) state.SkipWithError("the kitchen did not parse");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_KitchenOurs)->Unit(benchmark::kMicrosecond);

template <unsigned Flags>
void BM_KitchenRapidJson(benchmark::State& state) {
    const std::string& text = kitchen();
    for (auto _ : state) {
        rapidjson::Document doc;
        doc.Parse<Flags>(text.data(), text.size());
        if (doc.HasParseError()) state.SkipWithError("the kitchen did not parse");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_KitchenRapidJson<rapidjson::kParseCommentsFlag>)
    ->Name("BM_KitchenRapidJson/comments")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitchenRapidJson<rapidjson::kParseCommentsFlag | rapidjson::kParseFullPrecisionFlag>)
    ->Name("BM_KitchenRapidJson/comments+exact_numbers")
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
