// Keys and text of the preference store: one rule for them wherever they come from (the game,
// `morsel prefs`, a scenario), and one escape for wherever they are shown on a terminal.
#pragma once
#include <string>
#include <string_view>

namespace morsel {

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing past U+10FFFF.
bool valid_utf8(std::string_view s);
// C0 controls, DEL, and the C1 controls (U+0080 to U+009F, which some terminals obey too).
bool has_control(std::string_view s);
// A quoted text that is safe on one line of a terminal: JSON escapes, and \xNN for each byte that
// is not part of well-formed UTF-8, so any stored bytes print without harm.
std::string escaped(std::string_view s);
// Why a key may not be stored ("the key \"...\" holds a control character"); empty when it may.
// Keys are printed one a line: a newline in one could forge another.
std::string pref_key_problem(std::string_view key);
// Why a text value may not be stored (it is not UTF-8); empty when it may.
std::string pref_text_problem(std::string_view text);

}  // namespace morsel
