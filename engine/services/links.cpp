// The link check and the desktop launcher. Strict on purpose: addresses come from content, and a
// link that slips through could start anything the desktop knows how to open.
// Called from whichever phase opens a link.
#include "engine/services/links.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "engine/services/services.hpp"

extern char** environ;

namespace morsel {

namespace {

bool iequals_prefix(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Unreserved, reserved and '%', as an address may hold them; everything else must be encoded.
bool address_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

}  // namespace

std::string link_refusal(std::string_view url) {
    if (url.empty()) return "the address is empty";
    for (char c : url) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return "the address holds a control character";
        if (c == ' ') return "the address holds a space";
        if (!address_char(c)) return "the address holds a character that must be percent-encoded";
    }
    size_t rest;
    if (iequals_prefix(url, "https://"))
        rest = 8;
    else if (iequals_prefix(url, "http://"))
        rest = 7;
    else
        return "only http and https addresses are opened";
    std::string_view authority = url.substr(rest, url.find_first_of("/?#", rest) - rest);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.empty() || authority.front() == ':') return "the address has no host";
    return {};
}

void check_link(std::string_view field, std::string_view url, std::vector<std::string>& errors) {
    if (std::string why = link_refusal(url); !why.empty())
        errors.push_back(std::string(field) + ": " + why + " (the link would be refused when clicked)");
}

bool open_in_system_browser(const std::string& url) {
    if (!link_refusal(url).empty()) return false;
    std::string prog = "xdg-open";
    char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    // Reap it without making the caller wait for the browser.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace morsel
