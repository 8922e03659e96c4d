// A SQLite VFS for tests that counts every write, sync and truncate and fails the chosen ones with
// a full disk (ENOSPC) or an I/O error (EIO), the way SQLite's own tests inject faults. It wraps
// the real VFS and changes nothing else; while installed it is the default, so stores use it.
#pragma once
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace morsel::test {

enum class Fault { disk_full, io_error };

struct FaultPlan {
    long fail_at = 0;         // the 1-based I/O call that fails first; 0: none fails
    bool persistent = false;  // false: only that call fails (a passing fault); true: every later one too
    Fault kind = Fault::disk_full;
    bool read_only = false;  // the store file opens read-only, as one without write permission does
    bool shm_full = false;   // growing the shared-memory index fails with ENOSPC, as on a full disk
    long calls = 0;          // writes, syncs and truncates seen so far
    long injected = 0;       // how many of them were failed
};

namespace fault_vfs_detail {

inline FaultPlan*& plan() {
    static FaultPlan* p = nullptr;
    return p;
}
inline sqlite3_vfs*& real() {
    static sqlite3_vfs* r = nullptr;
    return r;
}

struct File {
    sqlite3_file base;
    sqlite3_file* real;  // lives right after this struct
};

inline sqlite3_file* inner(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

// Whether this I/O call fails, and with which code.
inline int fault(int io_error_code) {
    FaultPlan* p = plan();
    if (!p) return SQLITE_OK;
    ++p->calls;
    if (p->fail_at == 0 || p->calls < p->fail_at || (!p->persistent && p->calls != p->fail_at)) return SQLITE_OK;
    ++p->injected;
    return p->kind == Fault::disk_full ? SQLITE_FULL : io_error_code;
}

inline int x_close(sqlite3_file* f) {
    sqlite3_file* r = inner(f);
    int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
    return rc;
}
inline int x_read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
    return inner(f)->pMethods->xRead(inner(f), b, n, o);
}
inline int x_write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    if (int rc = fault(SQLITE_IOERR_WRITE)) return rc;
    return inner(f)->pMethods->xWrite(inner(f), b, n, o);
}
inline int x_truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (int rc = fault(SQLITE_IOERR_TRUNCATE)) return rc;
    return inner(f)->pMethods->xTruncate(inner(f), size);
}
inline int x_sync(sqlite3_file* f, int flags) {
    if (int rc = fault(SQLITE_IOERR_FSYNC)) return rc == SQLITE_FULL ? SQLITE_IOERR_FSYNC : rc;
    return inner(f)->pMethods->xSync(inner(f), flags);
}
inline int x_size(sqlite3_file* f, sqlite3_int64* s) { return inner(f)->pMethods->xFileSize(inner(f), s); }
inline int x_lock(sqlite3_file* f, int l) { return inner(f)->pMethods->xLock(inner(f), l); }
inline int x_unlock(sqlite3_file* f, int l) { return inner(f)->pMethods->xUnlock(inner(f), l); }
inline int x_check(sqlite3_file* f, int* out) { return inner(f)->pMethods->xCheckReservedLock(inner(f), out); }
inline int x_control(sqlite3_file* f, int op, void* arg) { return inner(f)->pMethods->xFileControl(inner(f), op, arg); }
inline int x_sector(sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); }
inline int x_caps(sqlite3_file* f) { return inner(f)->pMethods->xDeviceCharacteristics(inner(f)); }
inline int x_shm_map(sqlite3_file* f, int pg, int sz, int extend, void volatile** p) {
    if (plan() && plan()->shm_full && extend) {
        errno = ENOSPC;
        return SQLITE_IOERR_SHMSIZE;
    }
    return inner(f)->pMethods->xShmMap(inner(f), pg, sz, extend, p);
}
inline int x_shm_lock(sqlite3_file* f, int off, int n, int flags) {
    return inner(f)->pMethods->xShmLock(inner(f), off, n, flags);
}
inline void x_shm_barrier(sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); }
inline int x_shm_unmap(sqlite3_file* f, int del) { return inner(f)->pMethods->xShmUnmap(inner(f), del); }
inline int x_fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
    return inner(f)->pMethods->xFetch(inner(f), o, n, p);
}
inline int x_unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return inner(f)->pMethods->xUnfetch(inner(f), o, p); }

inline const sqlite3_io_methods* methods() {
    static const sqlite3_io_methods m = {
        3,         x_close,  x_read, x_write,   x_truncate, x_sync,        x_size,      x_lock,  x_unlock, x_check,
        x_control, x_sector, x_caps, x_shm_map, x_shm_lock, x_shm_barrier, x_shm_unmap, x_fetch, x_unfetch};
    return &m;
}

inline int x_open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* out_flags) {
    File* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    std::memset(file->real, 0, static_cast<size_t>(real()->szOsFile));
    if (plan() && plan()->read_only && (flags & SQLITE_OPEN_MAIN_DB))
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    int rc = real()->xOpen(real(), name, file->real, flags, out_flags);
    // A failed open leaves no methods, so SQLite will not close what was never opened.
    file->base.pMethods = file->real->pMethods ? methods() : nullptr;
    (void)vfs;
    return rc;
}
inline int x_delete(sqlite3_vfs*, const char* n, int sync) { return real()->xDelete(real(), n, sync); }
inline int x_access(sqlite3_vfs*, const char* n, int flags, int* out) { return real()->xAccess(real(), n, flags, out); }
inline int x_full(sqlite3_vfs*, const char* n, int size, char* out) {
    return real()->xFullPathname(real(), n, size, out);
}
inline int x_random(sqlite3_vfs*, int n, char* out) { return real()->xRandomness(real(), n, out); }
inline int x_sleep(sqlite3_vfs*, int us) { return real()->xSleep(real(), us); }
inline int x_time(sqlite3_vfs*, double* t) { return real()->xCurrentTime(real(), t); }
inline int x_error(sqlite3_vfs*, int n, char* out) { return real()->xGetLastError(real(), n, out); }
inline int x_time64(sqlite3_vfs*, sqlite3_int64* t) { return real()->xCurrentTimeInt64(real(), t); }

}  // namespace fault_vfs_detail

// Installs the faulting VFS as the default for its lifetime; stores opened meanwhile use `plan`.
// Open and close stores inside one scope: a store must not outlive it.
class FaultVfs {
public:
    explicit FaultVfs(FaultPlan& plan) {
        namespace d = fault_vfs_detail;
        if (!d::real()) d::real() = sqlite3_vfs_find(nullptr);
        vfs_ = *d::real();
        vfs_.iVersion = 2;
        vfs_.szOsFile = static_cast<int>(sizeof(d::File)) + d::real()->szOsFile;
        vfs_.zName = "morsel-fault";
        vfs_.pNext = nullptr;
        vfs_.xOpen = d::x_open;
        vfs_.xDelete = d::x_delete;
        vfs_.xAccess = d::x_access;
        vfs_.xFullPathname = d::x_full;
        vfs_.xRandomness = d::x_random;
        vfs_.xSleep = d::x_sleep;
        vfs_.xCurrentTime = d::x_time;
        vfs_.xGetLastError = d::x_error;
        vfs_.xCurrentTimeInt64 = d::x_time64;
        d::plan() = &plan;
        if (sqlite3_vfs_register(&vfs_, 1) != SQLITE_OK) throw std::runtime_error("cannot install the fault VFS");
    }
    ~FaultVfs() {
        sqlite3_vfs_unregister(&vfs_);
        fault_vfs_detail::plan() = nullptr;
    }
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

private:
    sqlite3_vfs vfs_{};
};

}  // namespace morsel::test
