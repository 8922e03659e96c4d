// One open, one fstat, reads of at most the limit plus one byte: a file that grows past the limit
// while read is caught as well as one that was too big from the start.
#include "engine/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morsel {

std::optional<std::string> read_input_file(const std::string& path, std::string& why, size_t limit) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below anyway.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = errno == ENOENT ? "does not exist" : "cannot be read (" + std::string(std::strerror(errno)) + ")";
        return std::nullopt;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = "cannot be read (" + std::string(std::strerror(errno)) + ")";
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        why = "is a folder, not a file";
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "is not a regular file (a device, pipe or socket)";
        return std::nullopt;
    }
    auto too_big = [&] {
        why = "is larger than " + std::to_string(limit >> 20) + " MiB, the most the game reads from one file";
        return std::nullopt;
    };
    if (static_cast<unsigned long long>(st.st_size) > limit) return too_big();
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (text.size() > limit) return too_big();
            text.resize(std::min(limit + 1, text.size() + 65536));
        }
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = "cannot be read (" + std::string(std::strerror(errno)) + ")";
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    if (got > limit) return too_big();
    text.resize(got);
    return text;
}

}  // namespace morsel
