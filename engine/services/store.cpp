// The SQLite and in-memory preference stores, and the helpers that find and reset the store file.
// Validation reads first and writes only once the file is known to be ours, so a foreign or
// damaged file is never touched. Main thread, whichever phase a key is read or written in.
#include "engine/services/store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

namespace morsel {

namespace fs = std::filesystem;

namespace {

std::string describe(const fs::path& file, const std::string& reason) {
    return file.empty() ? reason : file.string() + ": " + reason;
}

constexpr int kSchemaVersion = 1;
constexpr const char* kCreate =
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL CHECK (kind IN ('int', 'string')), "
    "int_value INTEGER, text_value TEXT)";
constexpr const char* kSet =
    "INSERT INTO prefs (key, kind, int_value, text_value) VALUES (?1, ?2, ?3, ?4) ON CONFLICT (key) DO UPDATE SET "
    "kind = excluded.kind, int_value = excluded.int_value, text_value = excluded.text_value";
constexpr const char* kList = "SELECT key, kind, int_value, text_value FROM prefs ORDER BY key";

// Resets a reused statement however the caller leaves.
struct StatementUse {
    sqlite3_stmt* s;
    ~StatementUse() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

// A row read the way get_int/get_string read it, so entries() and the getters agree.
struct Row {
    bool is_int = false, is_string = false;
    int int_value = 0;
    std::string text;
};

Row read_row(sqlite3_stmt* s, int first) {
    Row r;
    std::string_view kind(reinterpret_cast<const char*>(sqlite3_column_text(s, first)),
                          static_cast<size_t>(sqlite3_column_bytes(s, first)));
    if (kind == "int" && sqlite3_column_type(s, first + 1) == SQLITE_INTEGER) {
        sqlite3_int64 v = sqlite3_column_int64(s, first + 1);
        // Only the game writes here, but a hand-edited file may hold anything: out of range reads as absent.
        if (v >= INT_MIN && v <= INT_MAX) {
            r.is_int = true;
            r.int_value = static_cast<int>(v);
        }
    } else if (kind == "string" && sqlite3_column_type(s, first + 2) == SQLITE_TEXT) {
        r.is_string = true;
        r.text.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, first + 2)),
                      static_cast<size_t>(sqlite3_column_bytes(s, first + 2)));
    }
    return r;
}

fs::path with_suffix(const fs::path& p, const char* suffix) {
    fs::path out = p;
    out += suffix;
    return out;
}

class SqliteStore final : public PrefStore {
public:
    explicit SqliteStore(fs::path path) : path_(std::move(path)) {}
    ~SqliteStore() override {
        sqlite3_finalize(set_);
        sqlite3_finalize(version_);
        sqlite3_close_v2(db_);
    }

    void open() {
        // A file we may not write is refused before SQLite sees it: reading a WAL store would
        // leave -wal and -shm files behind that a read-only connection cannot clean up.
        std::error_code ec;
        bool on_disk = path_ != ":memory:" && fs::exists(path_, ec);
        if (on_disk && ::access(path_.c_str(), W_OK) != 0)
            fail("cannot be written: it is read-only (" + std::string(std::strerror(errno)) + ")");
        // A new store needs a folder that takes new files; SQLite would only say the file is missing.
        if (path_ != ":memory:" && !on_disk) {
            fs::path folder = path_.has_parent_path() ? path_.parent_path() : fs::path(".");
            if (::access(folder.c_str(), W_OK) != 0) {
                if (errno == EROFS) fail("cannot be created: the filesystem is read-only");
                fail("cannot be created: its folder does not take new files (" + std::string(std::strerror(errno)) +
                     ")");
            }
        }
        bool had_wal = fs::exists(with_suffix(path_, "-wal"), ec);
        bool had_shm = fs::exists(with_suffix(path_, "-shm"), ec);
        try {
            open_db();
        } catch (const StoreError&) {
            // A store we refuse keeps nothing of ours: take back the companions the look inside
            // made (an empty -wal, the -shm index); a journal that was there before stays.
            sqlite3_close_v2(db_);
            db_ = nullptr;
            if (path_ != ":memory:") {
                fs::path wal = with_suffix(path_, "-wal"), shm = with_suffix(path_, "-shm");
                if (!had_wal && fs::is_regular_file(wal, ec) && fs::file_size(wal, ec) == 0) fs::remove(wal, ec);
                if (!had_shm && !fs::exists(wal, ec) && fs::is_regular_file(shm, ec)) fs::remove(shm, ec);
            }
            throw;
        }
    }

    void open_db() {
        int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            if (!db_) fail("cannot be opened (out of memory)");
            fail_sql("cannot be opened");
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, 2000);  // `morsel prefs` may look in while the game writes

        // Read-only checks first: nothing below writes until the file is known to be a store. One
        // read transaction, so a store another process is creating is seen whole or not at all.
        exec("BEGIN", "cannot be read");
        bool fresh = classify();
        exec("COMMIT", "cannot be read");
        if (sqlite3_db_readonly(db_, "main") == 1) fail("cannot be written: it is read-only");

        exec_waiting("PRAGMA journal_mode = WAL", "cannot be written");
        exec("PRAGMA synchronous = FULL", "cannot be written");
        if (fresh) {
            // Another process may have made the schema since the look above: decide again under
            // the write lock, so exactly one of them creates it.
            exec_waiting("BEGIN IMMEDIATE", "cannot be written");
            if (classify()) {
                exec(kCreate, "cannot be written");
                exec("PRAGMA user_version = " + std::to_string(kSchemaVersion), "cannot be written");
            }
            exec("COMMIT", "cannot be written");
        }
        set_ = prepare(kSet);
        version_ = prepare("PRAGMA data_version");
        reload();
    }

    // Reads come from a copy of the file, loaded again whenever another connection (`morsel
    // prefs set` beside the game) has committed since: behaviours read keys every tick, and a
    // value set from outside must be what the game reads and adds to.
    int get_int(std::string_view key, int fallback) override {
        const Row* r = cached(key);
        return r && r->is_int ? r->int_value : fallback;
    }
    std::string get_string(std::string_view key, std::string_view fallback) override {
        const Row* r = cached(key);
        return r && r->is_string ? r->text : std::string(fallback);
    }
    void set_int(std::string_view key, int value) override {
        StatementUse use{set_};
        bind_text(1, key);
        bind_text(2, "int");
        sqlite3_bind_int64(set_, 3, value);
        sqlite3_bind_null(set_, 4);
        step_done(set_);
        Row& r = slot(key);  // only once the file has it
        r.is_int = true;
        r.is_string = false;
        r.int_value = value;
        r.text.clear();
    }
    void set_string(std::string_view key, std::string_view value) override {
        StatementUse use{set_};
        bind_text(1, key);
        bind_text(2, "string");
        sqlite3_bind_null(set_, 3);
        bind_text(4, value);
        step_done(set_);
        Row& r = slot(key);
        r.is_int = false;
        r.is_string = true;
        r.int_value = 0;
        r.text.assign(value);
    }
    std::vector<PrefEntry> entries() override {
        refresh();
        std::vector<PrefEntry> out;
        out.reserve(cache_.size());
        for (const auto& [key, r] : cache_) {
            PrefEntry e;
            e.key = key;
            e.is_int = !r.is_string;
            e.int_value = r.int_value;
            e.string_value = r.text;
            out.push_back(std::move(e));
        }
        return out;
    }

private:
    [[noreturn]] void fail(const std::string& reason) const { throw StoreError(path_, reason); }
    [[noreturn]] void fail_sql(const std::string& what) const {
        int code = sqlite3_extended_errcode(db_);
        int errno_value = sqlite3_system_errno(db_);
        std::string os = errno_value ? std::string(" (") + std::strerror(errno_value) + ")" : "";
        // What the system said beats SQLite's general word for it.
        if (errno_value == ENOSPC) fail("cannot be used: the disk is full");
        if (errno_value == EROFS) fail("cannot be written: the filesystem is read-only");
        switch (code & 0xff) {
            case SQLITE_NOTADB: fail("is not a preference store (not a database); it was left untouched");
            case SQLITE_CORRUPT: fail("is damaged (" + std::string(sqlite3_errmsg(db_)) + "); it was left untouched");
            case SQLITE_FULL: fail("cannot be written: the disk is full");
            case SQLITE_IOERR: fail(what + ": input/output error");
            case SQLITE_READONLY: fail("cannot be written: it is read-only");
            case SQLITE_CANTOPEN:
                fail("cannot be opened or created" + (os.empty() ? " (" + std::string(sqlite3_errmsg(db_)) + ")" : os));
            case SQLITE_PERM: fail("cannot be opened: permission denied");
            default: fail(what + " (" + sqlite3_errmsg(db_) + ")");
        }
    }

    template <class OnRow>
    void exec_rows(const std::string& sql, OnRow&& on_row, const char* what = "cannot be read") {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) fail_sql(what);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) on_row(s);
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) fail_sql(what);
    }
    void exec(const std::string& sql, const char* what) {
        exec_rows(
            sql, [](sqlite3_stmt*) {}, what);
    }
    // Switching the journal and taking the write lock while another process creates the same
    // store can be refused at once, without the busy handler: wait a little and try again.
    void exec_waiting(const std::string& sql, const char* what) {
        for (int tries = 0;; ++tries) {
            int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK) return;
            if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) fail_sql(what);
            if (tries == 200) fail("is in use: another program holds it locked");
            sqlite3_sleep(10);
        }
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            fail_sql("cannot be read");
        return s;
    }
    void bind_text(int index, std::string_view text) {
        sqlite3_bind_text64(set_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    void step_done(sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE) fail_sql("cannot be written");
    }
    // True for an empty database (ours to create); throws for anything that is not our store.
    bool classify() {
        int version = 0;
        exec_rows("PRAGMA user_version", [&](sqlite3_stmt* s) { version = sqlite3_column_int(s, 0); });
        std::set<std::string> objects;
        exec_rows("SELECT name FROM sqlite_master",
                  [&](sqlite3_stmt* s) { objects.insert(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))); });
        if (version == 0 && objects.empty()) return true;
        if (version > kSchemaVersion)
            fail("was written by a newer version of the game (schema " + std::to_string(version) +
                 "); it was left untouched");
        if (version != kSchemaVersion) fail("is a SQLite database but not a preference store; it was left untouched");
        std::set<std::string> columns;
        exec_rows("PRAGMA table_info(prefs)",
                  [&](sqlite3_stmt* s) { columns.insert(reinterpret_cast<const char*>(sqlite3_column_text(s, 1))); });
        if (columns != std::set<std::string>{"key", "kind", "int_value", "text_value"})
            fail("has schema version 1 but not its prefs table; it was left untouched");
        return false;
    }
    void reload() {
        std::map<std::string, Row, std::less<>> rows;
        exec_rows(kList, [&](sqlite3_stmt* s) {
            std::string key(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                            static_cast<size_t>(sqlite3_column_bytes(s, 0)));
            rows.emplace(std::move(key), read_row(s, 1));
        });
        cache_ = std::move(rows);
        seen_version_ = data_version();
    }
    // -1 when the file cannot be read just now.
    int64_t data_version() {
        StatementUse use{version_};
        return sqlite3_step(version_) == SQLITE_ROW ? sqlite3_column_int64(version_, 0) : -1;
    }
    // The copy stays as it was when the file cannot be read just now; a set still goes to the file.
    void refresh() {
        int64_t v = data_version();
        if (v < 0 || v == seen_version_) return;
        try {
            reload();
        } catch (const StoreError&) {}
    }
    const Row* cached(std::string_view key) {
        refresh();
        auto it = cache_.find(key);
        return it == cache_.end() ? nullptr : &it->second;
    }
    Row& slot(std::string_view key) {
        auto it = cache_.find(key);
        if (it == cache_.end()) it = cache_.emplace(std::string(key), Row{}).first;
        return it->second;
    }

    fs::path path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* set_ = nullptr;
    sqlite3_stmt* version_ = nullptr;
    int64_t seen_version_ = 0;
    std::map<std::string, Row, std::less<>> cache_;  // every row of the file, byte order as SQLite sorts keys
};

class MemoryStore final : public PrefStore {
public:
    int get_int(std::string_view key, int fallback) override {
        auto it = values_.find(key);
        return it != values_.end() && it->second.is_int ? it->second.int_value : fallback;
    }
    std::string get_string(std::string_view key, std::string_view fallback) override {
        auto it = values_.find(key);
        return it != values_.end() && !it->second.is_int ? it->second.string_value : std::string(fallback);
    }
    void set_int(std::string_view key, int value) override {
        PrefEntry& e = slot(key);
        e.is_int = true;
        e.int_value = value;
        e.string_value.clear();
    }
    void set_string(std::string_view key, std::string_view value) override {
        PrefEntry& e = slot(key);
        e.is_int = false;
        e.int_value = 0;
        e.string_value = value;
    }
    std::vector<PrefEntry> entries() override {
        std::vector<PrefEntry> out;
        out.reserve(values_.size());
        for (const auto& [k, e] : values_) out.push_back(e);
        return out;
    }

private:
    PrefEntry& slot(std::string_view key) {
        auto it = values_.find(key);
        if (it == values_.end()) {
            PrefEntry e;
            e.key = key;
            it = values_.emplace(std::string(key), std::move(e)).first;
        }
        return it->second;
    }
    std::map<std::string, PrefEntry, std::less<>> values_;  // byte order, as SQLite sorts keys
};

bool taken(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

StoreError::StoreError(const fs::path& file, const std::string& reason)
    : std::runtime_error(describe(file, reason)), file_(file) {}

std::unique_ptr<PrefStore> open_sqlite_store(const fs::path& path) {
    if (path != ":memory:") {
        std::error_code ec;
        if (fs::is_directory(path, ec)) throw StoreError(path, "is a folder, not a store file");
        if (path.has_parent_path() && !fs::exists(path.parent_path(), ec)) {
            fs::create_directories(path.parent_path(), ec);
            if (ec) throw StoreError(path, "its folder cannot be created (" + ec.message() + ")");
        }
    }
    auto store = std::make_unique<SqliteStore>(path);
    store->open();
    return store;
}

std::unique_ptr<PrefStore> memory_store() { return std::make_unique<MemoryStore>(); }

StoreLock::~StoreLock() { ::close(fd_); }

std::unique_ptr<StoreLock> lock_store(const fs::path& path) {
    std::error_code ec;
    if (path.has_parent_path() && !fs::exists(path.parent_path(), ec)) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) throw StoreError(path, "its folder cannot be created (" + ec.message() + ")");
    }
    fs::path file = with_suffix(path, ".lock");
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        // Nowhere to keep the lock (a read-only folder): opening the store will say what is wrong.
        if (errno == EROFS || errno == EACCES) return nullptr;
        throw StoreError(path, "cannot be locked: " + file.string() + " (" + std::strerror(errno) + ")");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK)
            throw StoreError(path, "is in use by another running game; close it first (nothing was written)");
        throw StoreError(path, "cannot be locked (" + std::string(std::strerror(e)) + ")");
    }
    return std::make_unique<StoreLock>(fd);
}

// ---- SafePrefStore ----

const PrefEntry* SafePrefStore::pending(std::string_view key) const {
    for (const PrefEntry& e : pending_)
        if (e.key == key) return &e;
    return nullptr;
}

bool SafePrefStore::write(const PrefEntry& e) {
    try {
        if (e.is_int)
            inner_->set_int(e.key, e.int_value);
        else
            inner_->set_string(e.key, e.string_value);
        return true;
    } catch (const std::exception& x) {
        last_reason_ = x.what();
        if (on_failure_) on_failure_(e.key, last_reason_);
        return false;
    }
}

bool SafePrefStore::flush() {
    while (!pending_.empty()) {
        if (!write(pending_.front())) return false;
        pending_.erase(pending_.begin());
    }
    return true;
}

void SafePrefStore::set(PrefEntry e) {
    bool was_unsaved = unsaved();
    // The new value replaces a waiting one; the older unsaved values go first, and while the disk
    // still refuses them the new one waits behind them rather than landing out of order.
    std::erase_if(pending_, [&](const PrefEntry& p) { return p.key == e.key; });
    if (!flush()) {
        if (on_failure_) on_failure_(e.key, last_reason_);
        pending_.push_back(std::move(e));
    } else if (!write(e)) {
        pending_.push_back(std::move(e));
    }
    if (was_unsaved && !unsaved() && on_healed_) on_healed_();
}

std::vector<std::string> SafePrefStore::save_waiting(int attempts, const std::function<void()>& pause) {
    for (int i = 0; i < attempts && unsaved(); ++i) {
        if (i > 0 && pause) pause();
        retry();
    }
    std::vector<std::string> lost;
    for (const PrefEntry& p : pending_) lost.push_back(p.key);
    return lost;
}

std::vector<PrefEntry> SafePrefStore::stored_entries() {
    try {
        return inner_->entries();
    } catch (const std::exception& x) {
        if (on_failure_) on_failure_("", x.what());
        return {};
    }
}

void SafePrefStore::retry() {
    bool was_unsaved = unsaved();
    if (flush() && was_unsaved && on_healed_) on_healed_();
}

int SafePrefStore::get_int(std::string_view key, int fallback) {
    if (const PrefEntry* p = pending(key)) return p->is_int ? p->int_value : fallback;
    try {
        return inner_->get_int(key, fallback);
    } catch (const std::exception& x) {
        if (on_failure_) on_failure_(key, x.what());
        return fallback;
    }
}

std::string SafePrefStore::get_string(std::string_view key, std::string_view fallback) {
    if (const PrefEntry* p = pending(key)) return p->is_int ? std::string(fallback) : p->string_value;
    try {
        return inner_->get_string(key, fallback);
    } catch (const std::exception& x) {
        if (on_failure_) on_failure_(key, x.what());
        return std::string(fallback);
    }
}

void SafePrefStore::set_int(std::string_view key, int value) {
    PrefEntry e;
    e.key = key;
    e.is_int = true;
    e.int_value = value;
    set(std::move(e));
}

void SafePrefStore::set_string(std::string_view key, std::string_view value) {
    PrefEntry e;
    e.key = key;
    e.is_int = false;
    e.string_value = value;
    set(std::move(e));
}

std::vector<PrefEntry> SafePrefStore::entries() {
    std::vector<PrefEntry> out;
    try {
        out = inner_->entries();
    } catch (const std::exception& x) {
        if (on_failure_) on_failure_("", x.what());
    }
    for (const PrefEntry& p : pending_) {
        auto it = std::lower_bound(out.begin(), out.end(), p.key,
                                   [](const PrefEntry& e, const std::string& k) { return e.key < k; });
        if (it != out.end() && it->key == p.key)
            *it = p;
        else
            out.insert(it, p);
    }
    return out;
}

fs::path default_store_path() {
    auto absolute_env = [](const char* name) -> fs::path {
        const char* v = std::getenv(name);
        // Relative values are to be ignored, as the XDG base-directory rules say.
        if (!v || !*v || !fs::path(v).is_absolute()) return {};
        return fs::path(v);
    };
    fs::path base = absolute_env("XDG_DATA_HOME");
    if (base.empty()) {
        fs::path home = absolute_env("HOME");
        if (home.empty()) throw StoreError({}, "no folder for the preference store: set XDG_DATA_HOME or HOME");
        base = home / ".local" / "share";
    }
    return base / "morsel" / "prefs.sqlite";
}

fs::path reset_store(const fs::path& path, std::chrono::system_clock::time_point now,
                     const std::function<void()>& step) {
    const char* companions[] = {"-wal", "-shm"};
    if (!taken(path) && !taken(with_suffix(path, "-wal"))) return {};

    std::time_t tt = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&tt, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);

    auto free_name = [&](const fs::path& candidate) {
        if (taken(candidate)) return false;
        for (const char* c : companions)
            if (taken(with_suffix(candidate, c))) return false;
        return true;
    };
    fs::path target = with_suffix(path, (std::string(".") + stamp + ".bak").c_str());
    for (int n = 2; !free_name(target); ++n)
        target = with_suffix(path, (std::string(".") + stamp + "-" + std::to_string(n) + ".bak").c_str());

    // Every file gets its new name as a second link before any old name goes, and the main file
    // loses its old name first: a kill at any point leaves the old store whole, or a whole copy
    // under the new name (the journal left behind without its main file holds nothing of it).
    std::vector<std::pair<fs::path, fs::path>> files;
    for (const char* c : {"", "-wal", "-shm"})
        if (taken(with_suffix(path, c))) files.emplace_back(with_suffix(path, c), with_suffix(target, c));
    std::vector<fs::path> linked;
    auto undo = [&] {
        std::error_code ec;
        for (auto& l : linked) fs::remove(l, ec);
    };
    bool links = true;
    for (auto& [from, to] : files) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            linked.push_back(to);
            if (step) step();
            continue;
        }
        int e = errno;
        undo();
        if (e != EPERM && e != EXDEV && e != ENOTSUP && e != EMLINK && e != ENOSYS)
            throw StoreError(from, "cannot be moved aside to " + to.string() + " (" + std::strerror(e) + ")");
        links = false;
        break;
    }
    if (links) {
        for (auto& [from, to] : files) {
            std::error_code ec;
            fs::remove(from, ec);
            if (ec)
                throw StoreError(from,
                                 "was copied to " + to.string() + " but cannot be removed (" + ec.message() + ")");
            if (step) step();
        }
        return taken(target) ? target : fs::path{};
    }

    // No hard links here: fold the journal into the main file first, so renaming it alone is whole.
    if (sqlite3* db = nullptr; sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
    } else {
        sqlite3_close_v2(db);
    }
    std::vector<std::pair<fs::path, fs::path>> moved;
    auto move = [&](const fs::path& from, const fs::path& to) {
        if (!taken(from)) return;
        std::error_code ec;
        fs::rename(from, to, ec);
        if (ec) {
            std::string reason = "cannot be moved aside to " + to.string() + " (" + ec.message() + ")";
            for (auto it = moved.rbegin(); it != moved.rend(); ++it) fs::rename(it->second, it->first, ec);
            throw StoreError(from, reason);
        }
        moved.emplace_back(from, to);
        if (step) step();
    };
    move(path, target);
    for (const char* c : companions) move(with_suffix(path, c), with_suffix(target, c));
    return taken(target) ? target : fs::path{};
}

}  // namespace morsel
