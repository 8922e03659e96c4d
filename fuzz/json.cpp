// Fuzz target: any bytes through the content files' JSON reader, against nlohmann's parser as a
// reference. The Doc must read what the reference reads (the same document, number kinds
// included) and refuse what it refuses with one problem; it may refuse more only for the
// content's own rules (a key written twice, deep nesting, a NUL byte). A disagreement stops the
// run, as a crash would.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/content/json_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morsel;
    using namespace morsel::content;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ContentProblems p;
    auto doc = parse_doc_text(text, "f.json", p);
    const auto ref = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
    if (doc.has_value() == !p.errors.empty() || (!doc && p.errors.size() != 1)) std::abort();
    if (ref.is_discarded()) {
        if (doc) std::abort();  // read what is not JSON
        return 0;
    }
    if (!doc) {
        const std::string& why = p.errors.front().message;
        if (why.find("is written twice in one object") == std::string::npos &&
            why.find("levels deep") == std::string::npos && why.find("a NUL byte") == std::string::npos)
            std::abort();  // refused well-formed JSON for no rule of ours
        return 0;
    }
    // dump() writes numbers by kind (1, 1.0), and -0.0 apart from 0.0.
    if (doc->root().dump() != ref.dump()) std::abort();
    return 0;
}
