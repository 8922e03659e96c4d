// Fuzz target: any bytes through the content files' JSON reader, every way: the quick path, the
// Doc and nlohmann's parser alone must agree on the document (number kinds included) and the problems.
// A disagreement stops the run, as a crash would.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/content/json_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morsel;
    using namespace morsel::content;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ContentProblems quick_p, ref_p, doc_p;
    auto quick = parse_json_text(text, "f.json", quick_p);
    auto ref = parse_json_text_reference(text, "f.json", ref_p);
    auto doc = parse_doc_text(text, "f.json", doc_p);
    // dump() writes numbers by kind (1, 1.0), and -0.0 apart from 0.0.
    bool same = quick.has_value() == ref.has_value() && (!quick || quick->dump() == ref->dump()) &&
                quick_p.errors == ref_p.errors && doc.has_value() == ref.has_value() &&
                (!doc || doc->root().dump() == ref->dump()) && doc_p.errors == ref_p.errors;
    if (!same) std::abort();
    return 0;
}
