// The content files' JSON reader against nlohmann's parser as a reference: on every input,
// well-formed or not, and on every shipped content file, the Doc must read what the reference
// reads (the same document, to the number type) and refuse what it refuses; the content's own
// refusals (a key written twice, deep nesting) and the wording of problems have their own table.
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

// Where a Doc node answers the builders' questions differently from the Json it stands for
// (kinds, sizes, numbers as each type, member lookups); empty when it never does.
std::string mirror(const Node& n, const Json& j, const std::string& at) {
    auto differ = [&](const char* what) { return at + ": " + what + " differs"; };
    if (n.is_null() != j.is_null() || n.is_boolean() != j.is_boolean() || n.is_string() != j.is_string() ||
        n.is_number() != j.is_number() || n.is_number_integer() != j.is_number_integer() ||
        n.is_number_unsigned() != j.is_number_unsigned() || n.is_number_float() != j.is_number_float() ||
        n.is_array() != j.is_array() || n.is_object() != j.is_object())
        return differ("kind");
    if (n.size() != j.size() || n.empty() != j.empty()) return differ("size");
    if (n.dump() != j.dump()) return differ("text");
    if (j.is_boolean() && n.get<bool>() != j.get<bool>()) return differ("boolean");
    if (j.is_string() && n.get<std::string>() != j.get<std::string>()) return differ("string");
    if (j.is_number_integer() &&
        (n.get<long long>() != j.get<long long>() || n.get<unsigned long long>() != j.get<unsigned long long>() ||
         !same_bits(n.get<float>(), j.get<float>()) || !same_bits(n.get<double>(), j.get<double>())))
        return differ("integer");
    if (j.is_number_float() && !same_bits(n.get<double>(), j.get<double>())) return differ("number");
    if (j.is_array())
        for (size_t i = 0; i < j.size(); ++i)
            if (auto d = mirror(n[i], j[i], at + "[" + std::to_string(i) + "]"); !d.empty()) return d;
    if (j.is_object()) {
        auto it = n.begin();
        for (auto jt = j.begin(); jt != j.end(); ++jt, ++it) {
            if (it.key() != jt.key() || n.find(jt.key()) != it || !n.contains(jt.key())) return differ("member order");
            if (auto d = mirror(*it, *jt, at + "." + jt.key()); !d.empty()) return d;
        }
        if (it != n.end() || n.contains("\x01 absent") || !n["\x01 absent"].is_null()) return differ("members");
    }
    return "";
}

// Reads text with the Doc and with the reference; empty when they agree. Where the reference
// refuses, the Doc must refuse with exactly one problem.
std::string read_both_ways(const std::string& text) {
    ContentProblems p;
    auto doc = parse_doc_text(text, "t.json", p);
    const Json ref = Json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
    if (ref.is_discarded()) {
        if (doc) return "read what the reference refuses: " + typed_dump(doc->root().to_json());
        return p.errors.size() == 1 ? "" : "refused with " + std::to_string(p.errors.size()) + " problems";
    }
    if (!doc) return "refused what the reference reads: " + p.errors.front().to_string();
    if (!p.errors.empty()) return "read, yet reported: " + p.errors.front().to_string();
    std::string d = typed_dump(doc->root().to_json()), r = typed_dump(ref);
    if (d != r) return "doc:       " + d + "\nreference: " + r;
    return mirror(doc->root(), ref, "root");
}

TEST(JsonReader, TheDocAgreesWithTheReferenceOnTrickyInput) {
    const std::vector<std::string> cases = {
        // Well-formed: numbers of every kind and edge, strings, escapes, comments, nesting.
        R"({"a": 0, "b": -0, "c": 1.5, "d": -2.25e-3, "e": 1E10, "f": 123456789012345678})",
        R"([18446744073709551615, 9223372036854775807, -9223372036854775808, 1234567890123456789])",
        R"([0.1, 1e-400, 4.9406564584124654e-324, 2.2250738585072014e-308, 1.7976931348623157e308])",
        R"(["plain", "esc \" \\ \/ \b \f \n \r \t", "\u00e9\u4e2d\ud83d\ude00", "\u0000"])",
        "[\"caf\xc3\xa9\", \"\xe4\xb8\xad\", \"\xf0\x9f\x98\x80\"]",
        "\xef\xbb\xbf{\"bom\": true}",
        "// a comment\n{ /* inline */ \"k\" : [ true , false , null ] } // trailing",
        "{\"a\": 1 // line comment ends at CR LF\r\n}",
        // Indentation runs of every length around eight, up to the end of the text.
        "[1,\n        2,\n         3,\n       4\n                ]\n        ",
        "{\n                \"a\": 1 /* c */\n        // d\n        }\n       ",
        "\n    \t    \t[]\n        \t",
        R"({})",
        R"([])",
        R"({"a": {}, "b": [[]]})",
        "  7  ",
        "\"top\"",
        // Malformed or not quite: each must fail (or pass) exactly as the reference decides.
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
        "{\"a\":1} x",
        "/* never closed",
        "{} /",
        "[1] /* open",
        "[1e400]",
        "[-8e920]",
        "[99999999999999999999]",
        "[-99999999999999999999]",
        std::string(511, '[') + std::string(511, ']'),
        "{\"a\": [1, 2\n, 3], \"b\": \"\\u00zz\"}",
        "\xef\xbb{}",
        "{\"\":\"\"}",
    };
    for (const std::string& text : cases) EXPECT_EQ(read_both_ways(text), "") << "input: " << text;
}

TEST(JsonReader, ProblemsNameTheFileThePlaceAndTheCause) {
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    const std::pair<std::string, std::string> cases[] = {
        // The content's own refusals, which the reference would read.
        {R"({"a": 1, "a": 2})", R"(t.json: the key "a" is written twice in one object)"},
        {R"({"x": {"a": 1, "b": [1, {"a": 2, "a": 3}]}})", R"(t.json: the key "a" is written twice in one object)"},
        {"[1, 2, \"dup\", {\"k\": 1, \"k\": 1}]", R"(t.json: the key "k" is written twice in one object)"},
        {deep, "t.json: values nest more than 512 levels deep at line 1, column 513"},
        {"{\"a\": [0, {\"b\": 1e400}]}", "t.json: a[1].b: the number 1e400 at line 1, column 17 is out of range"},
        {"[-8e920]", "t.json: [0]: the number -8e920 at line 1, column 2 is out of range"},
        // Just past the largest double, where a reader may round to infinity instead.
        {"{\"a\": [0, 21e308]}", "t.json: a[1]: the number 21e308 at line 1, column 11 is out of range"},
        {"[-1.8e308]", "t.json: [0]: the number -1.8e308 at line 1, column 2 is out of range"},
        // Malformed text, with line and column.
        {"", "t.json: malformed JSON at line 1, column 1: unexpected end of the text (the document is empty)"},
        {"{\"a\": [1, 2\n, 3], \"b\": \"\\u00zz\"}",
         "t.json: malformed JSON at line 2, column 13: incorrect hex digit after \\u escape in string"},
        {"{\"a\":1,}", "t.json: malformed JSON at line 1, column 8: a ',' with no member after it before the '}'"},
        // A NUL is damage even where the reference takes it for the end of the text.
        {std::string("{\"a\":1}\0junk", 12), "t.json: malformed JSON at line 1, column 8: a NUL byte"},
        {"[\"\\udc00\"]", "t.json: malformed JSON at line 1, column 9: a lone surrogate in a \\u escape"},
        {"{\n  \"ok\": \"caf\xc3\xa9\", \"bad\": \"ab\xc3\x28\"}",
         "t.json: malformed JSON at line 2, column 28: a string that is not UTF-8"},
        {"[1,\n]", "t.json: malformed JSON at line 2, column 1: a ',' with no value after it before the ']'"},
        {"[tru]", "t.json: malformed JSON at line 1, column 2: unexpected 'tru'"},
        {"\xef\xbb\xbf{\"a\" 1}",
         "t.json: malformed JSON at line 1, column 9: missing a colon after a name of object member"},
    };
    for (const auto& [text, want] : cases) {
        ContentProblems p;
        EXPECT_FALSE(parse_doc_text(text, "t.json", p)) << text.substr(0, 40);
        ASSERT_EQ(p.errors.size(), 1u) << text.substr(0, 40);
        EXPECT_EQ(p.errors[0].to_string(), want) << text.substr(0, 40);
    }
}

TEST(JsonReader, DecimalsOfUpToSixteenDigitsReadTheSameAtEveryScale) {
    // Correctly rounded, as strtod is: both sides of the limits where readers take short cuts
    // (fifteen digits, powers of ten up to 22), signs, zeros and exponent forms.
    std::mt19937_64 rng(11);
    std::string text = "[";
    for (int digits = 1; digits <= 16; ++digits)
        for (int i = 0; i < 150; ++i) {
            std::string d;
            for (int k = 0; k < digits; ++k) d += static_cast<char>('0' + rng() % 10);
            size_t point = rng() % (d.size() + 1);
            std::string whole = d.substr(0, point);
            whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
            std::string n = (rng() % 2 ? "-" : "") + (whole.empty() ? "0" : whole) +
                            (point < d.size() ? "." + d.substr(point) : "");
            if (rng() % 2) {
                int x = static_cast<int>(rng() % 50) - 25;
                n += std::string(rng() % 2 ? "e" : "E") + (x >= 0 && rng() % 2 ? "+" : "") + std::to_string(x);
            }
            text += n + ",";
        }
    text += "0.0, -0.0, -0e5, 1e22, 1e23, 1e-22, 1e-23, 999999999999999e22, 9999999999999999e22, 0.000e0001]";
    ASSERT_FALSE(Json::parse(text, nullptr, false).is_discarded());
    EXPECT_EQ(read_both_ways(text), "");
}

TEST(JsonReader, StringsReadTheSameWithAnyKindOfByteAtAnyPlace) {
    // Every place of a byte that ends a plain run (escape, control byte, UTF-8, stray high byte,
    // quote), near and far from the ends of the string.
    for (const std::string special : {"\\n", "\\u00e9", "\x01", "\xc3\xa9", "\x80", "\"", "\\"})
        for (size_t len = 0; len <= 40; ++len)
            for (size_t at = 0; at <= len; ++at) {
                std::string body = std::string(at, 'a') + special + std::string(len - at, 'b');
                for (const std::string& text : {"[\"" + body + "\", 1]", "{\"" + body + "\": 1}", "\"" + body})
                    ASSERT_EQ(read_both_ways(text), "") << text;
            }
}

TEST(JsonReader, TheDocKeepsLargeValuesAndFindsARepeatAmongManyKeys) {
    // Strings and objects past the size of the Doc's blocks, and a repeat far from its first use.
    std::string many = "{";
    for (int i = 0; i < 3000; ++i)
        many += "\"k" + std::to_string((i * 7919) % 3000) + "\": [" + std::to_string(i) + "],";
    const std::string big = "[\"" + std::string(40000, 'x') + "\", \"" + std::string(16384, 'y') + "\", \"z\"]";
    for (const std::string& text : {many + "\"end\": {}}", big})
        EXPECT_EQ(read_both_ways(text), "") << text.substr(0, 80);
    ContentProblems p;
    EXPECT_FALSE(parse_doc_text(many + "\"k1500\": 0}", "t.json", p));
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_EQ(p.errors[0].message, "the key \"k1500\" is written twice in one object");
}

TEST(JsonReader, TheDocAgreesWithTheReferenceOnRandomNumbersAndMutatedFiles) {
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

TEST(JsonReader, TheDocAgreesWithTheReferenceOnEveryShippedContentFile) {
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
