// The preference store: a SQLite file in the user's data folder (or memory, for tests), where
// every set is committed and synced before it returns. It never deletes or overwrites a file it
// cannot read. Called from whichever phase a behaviour reads or writes a key, on the main thread.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/services/services.hpp"

namespace morsel {

// A store file that cannot be opened, read or written. The message names the file.
class StoreError : public std::runtime_error {
public:
    StoreError(const std::filesystem::path& file, const std::string& reason);
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

// Types: a key holds an integer or a string. Reading it as the other type reads the fallback;
// writing it as the other type replaces value and type (the later write wins), so a key always
// has exactly one type and one value.

// Opens or creates the store at `path`, creating missing folders. ":memory:" opens a private
// in-memory database. Throws StoreError for a file that is not a database, has another schema or
// a newer version, or cannot be read; such a file is left exactly as it was.
std::unique_ptr<PrefStore> open_sqlite_store(const std::filesystem::path& path);

// Keeps the game going when the disk refuses a write (full, failing, gone): the value stays in
// memory, reads see it, and the next write tries the unsaved ones again first, so a passing fault
// heals by itself. Reads that fail read the fallback. Nothing it forwards can throw past it.
class SafePrefStore final : public PrefStore {
public:
    // Called for each key whose value could not be stored, with the store's reason.
    using OnFailure = std::function<void(std::string_view key, const std::string& reason)>;
    // Called once when every unsaved value has reached the disk again.
    using OnHealed = std::function<void()>;

    explicit SafePrefStore(std::unique_ptr<PrefStore> inner) : inner_(std::move(inner)) {}
    void on_failure(OnFailure f) { on_failure_ = std::move(f); }
    void on_healed(OnHealed f) { on_healed_ = std::move(f); }
    // Whether some value lives only in memory.
    bool unsaved() const { return !pending_.empty(); }
    // Tries the unsaved values once more (at the end of a run, so a passing fault loses nothing).
    void retry();
    // At exit: tries the unsaved values up to `attempts` times, calling `pause` between tries, and
    // returns the keys still not saved (empty when everything reached the disk).
    std::vector<std::string> save_waiting(int attempts, const std::function<void()>& pause);
    // Why the last write was refused.
    const std::string& last_reason() const { return last_reason_; }
    // What the store itself holds, without the values waiting in memory.
    std::vector<PrefEntry> stored_entries();

    int get_int(std::string_view key, int fallback = 0) override;
    void set_int(std::string_view key, int value) override;
    std::string get_string(std::string_view key, std::string_view fallback = "") override;
    void set_string(std::string_view key, std::string_view value) override;
    std::vector<PrefEntry> entries() override;

private:
    void set(PrefEntry e);
    bool flush();                    // writes the waiting values in order; false at the first refusal
    bool write(const PrefEntry& e);  // false, reported, when the store refused it
    const PrefEntry* pending(std::string_view key) const;

    std::unique_ptr<PrefStore> inner_;
    std::vector<PrefEntry> pending_;  // in the order they first failed, one entry a key
    std::string last_reason_;
    OnFailure on_failure_;
    OnHealed on_healed_;
};

// One game per store: held for the game's life, so a second game on the same store is refused at
// once rather than writing back its own copy over the first one's progress. `morsel prefs` takes
// none and works beside a running game. The lock is an advisory flock on `<store>.lock`; the
// kernel drops it when the process ends, however it ends.
class StoreLock {
public:
    explicit StoreLock(int fd) : fd_(fd) {}
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_;
};

// Throws StoreError ("is in use by another running game") when another game holds it.
std::unique_ptr<StoreLock> lock_store(const std::filesystem::path& path);

// A store that lives as long as the object (tests, `--prefs :memory:`).
std::unique_ptr<PrefStore> memory_store();

// `$XDG_DATA_HOME/morsel/prefs.sqlite`, else `~/.local/share/morsel/prefs.sqlite`. Throws
// StoreError when neither variable gives an absolute folder.
std::filesystem::path default_store_path();

// Moves the store file (and its -wal and -shm files) aside to `<name>.<UTC timestamp>.bak`, so
// the old progress stays readable. Returns the new name of the main file, or an empty path when
// there was no file. Never overwrites: a name already taken gets a counter before ".bak".
// A kill at any moment leaves the old store whole or a whole copy under the new name; `step`
// (tests) is called after each change on disk.
std::filesystem::path reset_store(const std::filesystem::path& path,
                                  std::chrono::system_clock::time_point now = std::chrono::system_clock::now(),
                                  const std::function<void()>& step = {});

}  // namespace morsel
