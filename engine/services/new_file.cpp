// Numbered files written once: a temporary file, synced, then renamed to a free name without
// replacing anything (renameat2 RENAME_NOREPLACE, or a hard link where that is not supported, or,
// where neither is, a look and a rename).
#include "engine/services/new_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace morsel {

namespace fs = std::filesystem;

namespace {

std::string numbered(const std::string& prefix, int n, const std::string& suffix) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", n);
    return prefix + digits + suffix;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Moves `from` to `to` in the folder only when `to` is free; false with errno EEXIST when taken.
bool rename_if_free(int dir, const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // No RENAME_NOREPLACE on this filesystem: a link fails on a taken name just the same.
    if (::linkat(dir, from, dir, to, 0) == 0) {
        ::unlinkat(dir, from, 0);
        return true;
    }
    if (errno == EEXIST) return false;
    // Neither (the browser's in-memory file system, where this page is the only writer): the
    // name is looked at, then taken.
    struct stat st;
    if (::fstatat(dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT) return false;
    return ::renameat(dir, from, dir, to) == 0;
}

}  // namespace

int highest_numbered(const fs::path& folder, const std::string& prefix, const std::string& suffix) {
    int highest = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const char* b = name.data() + prefix.size();
        const char* e = name.data() + name.size() - suffix.size();
        int n = 0;
        auto [p, err] = std::from_chars(b, e, n);
        if (err == std::errc() && p == e && n > highest) highest = n;
    }
    return highest;
}

fs::path write_numbered_file(const fs::path& folder, const std::string& prefix, const std::string& suffix, int after,
                             std::span<const uint8_t> bytes, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (dir.fd < 0) {
        error = "cannot open the folder " + folder.string() + " (" + std::strerror(errno) + ")";
        return {};
    }
    std::string temp = "." + prefix + std::to_string(::getpid()) + ".tmp";
    {
        ::unlinkat(dir.fd, temp.c_str(), 0);  // one left by a process killed mid-write, with our pid again
        Fd out{::openat(dir.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
        if (out.fd < 0) {
            error = "cannot create a file in " + folder.string() + " (" + std::strerror(errno) + ")";
            return {};
        }
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(out.fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = "cannot write in " + folder.string() + " (" + std::strerror(n < 0 ? errno : ENOSPC) + ")";
                ::unlinkat(dir.fd, temp.c_str(), 0);
                return {};
            }
            done += static_cast<size_t>(n);
        }
        if (::fsync(out.fd) != 0) {
            error = "cannot write in " + folder.string() + " (" + std::strerror(errno) + ")";
            ::unlinkat(dir.fd, temp.c_str(), 0);
            return {};
        }
    }
    for (int n = std::max(after, highest_numbered(folder, prefix, suffix)) + 1; n < 1000000; ++n) {
        std::string name = numbered(prefix, n, suffix);
        if (rename_if_free(dir.fd, temp.c_str(), name.c_str())) {
            ::fsync(dir.fd);
            return folder / name;
        }
        if (errno != EEXIST) break;
    }
    error = "cannot name the file in " + folder.string() + " (" + std::strerror(errno) + ")";
    ::unlinkat(dir.fd, temp.c_str(), 0);
    return {};
}

}  // namespace morsel
