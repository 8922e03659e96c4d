// The content files' JSON reader: its quick path must give exactly what nlohmann's parser gives
// (the same document, to the number type, and the same problems) on every input, well-formed or
// not, and on every shipped content file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/content/json_file.hpp"

using namespace morsel;
using namespace morsel::content;

namespace {

// The document as text with every number's kind visible (dump alone shows 1 and 1u alike).
std::string typed_dump(const Json& j) {
    std::string s;
    switch (j.type()) {
        case Json::value_t::object:
            s = "{";
            for (auto it = j.begin(); it != j.end(); ++it) s += Json(it.key()).dump() + ":" + typed_dump(*it) + ",";
            return s + "}";
        case Json::value_t::array:
            s = "[";
            for (auto& e : j) s += typed_dump(e) + ",";
            return s + "]";
        case Json::value_t::number_unsigned: return "u" + j.dump();
        case Json::value_t::number_integer: return "i" + j.dump();
        case Json::value_t::number_float: {
            std::ostringstream o;
            o.precision(17);
            o << "f" << j.get<double>();
            return o.str();
        }
        default: return j.dump();
    }
}

std::string read_both_ways(const std::string& text) {
    ContentProblems quick_p, ref_p;
    auto quick = parse_json_text(text, "t.json", quick_p);
    auto ref = parse_json_text_reference(text, "t.json", ref_p);
    std::string q = quick ? typed_dump(*quick) : "none", r = ref ? typed_dump(*ref) : "none";
    for (auto& e : quick_p.errors) q += "\n" + e.to_string();
    for (auto& e : ref_p.errors) r += "\n" + e.to_string();
    return q == r ? "" : "quick:     " + q + "\nreference: " + r;
}

TEST(JsonReader, TheQuickPathAgreesWithNlohmannOnTrickyInput) {
    const std::vector<std::string> cases = {
        // Well-formed: numbers of every kind and edge, strings, escapes, comments, nesting.
        R"({"a": 0, "b": -0, "c": 1.5, "d": -2.25e-3, "e": 1E10, "f": 123456789012345678})",
        R"([18446744073709551615, 9223372036854775807, -9223372036854775808, 1234567890123456789])",
        R"([0.1, 1e-400, 4.9406564584124654e-324, 2.2250738585072014e-308, 1.7976931348623157e308])",
        R"(["plain", "esc \" \\ \/ \b \f \n \r \t", "\u00e9\u4e2d\ud83d\ude00", "\u0000"])",
        "[\"caf\xc3\xa9\", \"\xe4\xb8\xad\", \"\xf0\x9f\x98\x80\"]",
        "\xef\xbb\xbf{\"bom\": true}",
        "// a comment\n{ /* inline */ \"k\" : [ true , false , null ] } // trailing",
        "{\"a\": 1 // line comment ends at CR\r}",
        R"({})",
        R"([])",
        R"({"a": {}, "b": [[]]})",
        "  7  ",
        "\"top\"",
        // Malformed or not quite: each must fail (or pass) exactly as nlohmann decides.
        "",
        "   ",
        "{",
        "[1,]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{a:1}",
        "[01]",
        "[-]",
        "[1.]",
        "[1e]",
        "[.5]",
        "[+1]",
        "[1 2]",
        "[tru]",
        "[nul]",
        "[True]",
        "[\"open]",
        "[\"tab\there\"]",
        "[\"\\x\"]",
        "[\"\\u12\"]",
        "[\"\\ud800\"]",
        "[\"\\udc00\"]",
        "[\"\\ud800\\u0041\"]",
        "[\"\xc0\xaf\"]",
        "[\"\xed\xa0\x80\"]",
        "[\"\xf4\x90\x80\x80\"]",
        "[\"\xe2\x82\"]",
        "[\"\x80\"]",
        std::string("{\"a\":1}\0junk", 12),
        "{\"a\":1} x",
        "/* never closed",
        "{} /",
        "[1] /* open",
        "[1e400]",
        "[-8e920]",
        "[99999999999999999999]",
        "[-99999999999999999999]",
        R"({"a": 1, "a": 2})",
        R"({"x": {"a": 1, "b": [1, {"a": 2, "a": 3}]}})",
        "[1, 2, \"dup\", {\"k\": 1, \"k\": 1}, ]",
        std::string(600, '[') + std::string(600, ']'),
        std::string(511, '[') + std::string(511, ']'),
        "{\"a\": [1, 2\n, 3], \"b\": \"\\u00zz\"}",
        "\xef\xbb{}",
        "{\"\":\"\"}",
    };
    for (const std::string& text : cases) EXPECT_EQ(read_both_ways(text), "") << "input: " << text;
}

TEST(JsonReader, TheQuickPathAgreesWithNlohmannOnRandomNumbersAndMutatedFiles) {
    std::mt19937_64 rng(7);
    std::string text = "[";
    for (int i = 0; i < 3000; ++i) {
        std::uniform_int_distribution<int> kind(0, 3);
        switch (kind(rng)) {
            case 0: text += std::to_string(static_cast<int64_t>(rng())); break;
            case 1: text += std::to_string(rng() % 100000) + "." + std::to_string(rng() % 1000000); break;
            case 2:
                text += std::to_string(rng() % 1000) + "e" + std::to_string(static_cast<int>(rng() % 80) - 40);
                break;
            default: {
                double d;
                uint64_t bits = rng();
                std::memcpy(&d, &bits, sizeof d);
                if (!std::isfinite(d)) d = 1;
                std::ostringstream o;
                o.precision(17);
                o << d;
                text += o.str();
            }
        }
        text += ",";
    }
    text += "0]";
    EXPECT_EQ(read_both_ways(text), "");
    // Single-byte damage to a small well-formed file, at every position, with bytes that matter.
    const std::string base = "{\"a\": [1, -2.5e3, \"x\\n\\u00e9\"], /* c */ \"b\": {\"c\": null, \"d\": true}}";
    for (size_t at = 0; at < base.size(); ++at)
        for (char c : {'"', '\\', '/', '*', ',', ':', '}', ']', '0', '-', 'e', '.', ' ', '\0', '\x80', '\xc3'}) {
            std::string t = base;
            t[at] = c;
            EXPECT_EQ(read_both_ways(t), "") << "damaged at " << at;
        }
}

TEST(JsonReader, TheQuickPathAgreesWithNlohmannOnEveryShippedContentFile) {
    size_t files = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(MORSEL_SOURCE_CONTENT)) {
        if (e.path().extension() != ".json") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        EXPECT_EQ(read_both_ways(ss.str()), "") << e.path();
        ++files;
    }
    EXPECT_GT(files, 5u);
}

}  // namespace
