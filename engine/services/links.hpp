// Which external addresses the game may open, and the desktop launcher for those it may. The
// check is pure; the launcher starts the desktop's opener directly, never through a shell.
// Called when a behaviour opens a link (a button's click, in the pointer phase).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace morsel {

// Why `url` must not be opened, or an empty string when it may: only http:// and https://
// addresses with a host, written in the characters an address may hold (others percent-encoded),
// so no other scheme, no spaces and no control characters.
std::string link_refusal(std::string_view url);

// check_link, the content check built on link_refusal, is declared with the Browser service.

// Hands an address that passed link_refusal to `xdg-open` as one argument. False when the opener
// cannot be started. Does not wait for it.
bool open_in_system_browser(const std::string& url);

}  // namespace morsel
