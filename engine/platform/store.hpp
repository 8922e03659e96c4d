// The preference store: a SQLite file in the user's data folder (or memory, for tests), where
// every set is committed and synced before it returns. It never deletes or overwrites a file it
// cannot read. Called from whichever phase a behaviour reads or writes a key, on the main thread.
#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/services.hpp"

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

// A store that lives as long as the object (tests, `--prefs :memory:`).
std::unique_ptr<PrefStore> memory_store();

// `$XDG_DATA_HOME/morsel/prefs.sqlite`, else `~/.local/share/morsel/prefs.sqlite`. Throws
// StoreError when neither variable gives an absolute folder.
std::filesystem::path default_store_path();

// Moves the store file (and its -wal and -shm files) aside to `<name>.<UTC timestamp>.bak`, so
// the old progress stays readable. Returns the new name of the main file, or an empty path when
// there was no file. Never overwrites: a name already taken gets a counter before ".bak".
std::filesystem::path reset_store(const std::filesystem::path& path,
                                  std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace morsel
