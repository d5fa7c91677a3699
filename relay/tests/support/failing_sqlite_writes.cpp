/*
 * Wraps SQLite's default VFS in a copy whose files can be told to refuse writes. Each opened file
 * is a small header followed, in the same block, by the real VFS's own file object, and the method
 * table hands calls on from the first to the second. The write method alone looks at the owner's
 * flag, so a change of the flag also reaches files already open through this VFS. Those files keep
 * a pointer to the owner, which must therefore outlive them.
 */
#include "failing_sqlite_writes.h"

namespace {

// SQLite sees only the leading sqlite3_file, so base must stay the first member for the cast in Of
// to hold.
struct FaultyFile {
  sqlite3_file base;
  const FailingSqliteWrites* owner;
  // The real file starts right behind this struct, in the extra bytes that szOsFile asks for.
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

FaultyFile* Of(sqlite3_file* file) { return reinterpret_cast<FaultyFile*>(file); }
sqlite3_file* Real(sqlite3_file* file) { return Of(file)->real(); }

int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  // Refused before the real file is touched, so nothing of the data is written.
  if (Of(file)->owner->failing()) return SQLITE_FULL;
  return Real(file)->pMethods->xWrite(Real(file), data, amount, offset);
}

// Everything but the writes goes to the real file as it is.
constexpr sqlite3_io_methods Methods = {
    3,
    [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); },
    [](sqlite3_file* f, void* d, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), d, n, o); },
    Write,
    [](sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); },
    [](sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); },
    [](sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); },
    [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); },
    [](sqlite3_file* f, int lock) { return Real(f)->pMethods->xUnlock(Real(f), lock); },
    [](sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); },
    [](sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); },
    [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); },
    [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); },
    [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
      return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
    },
    [](sqlite3_file* f, int offset, int n, int flags) {
      return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
    },
    [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); },
    [](sqlite3_file* f, int remove) { return Real(f)->pMethods->xShmUnmap(Real(f), remove); },
    [](sqlite3_file* f, sqlite3_int64 o, int n, void** out) { return Real(f)->pMethods->xFetch(Real(f), o, n, out); },
    [](sqlite3_file* f, sqlite3_int64 o, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), o, p); },
};

}  // namespace

FailingSqliteWrites::FailingSqliteWrites() {
  real_ = sqlite3_vfs_find(nullptr);
  vfs_ = *real_;
  vfs_.zName = "tessaro-failing-writes";
  // Room for both objects: a 16-byte header and a 120-byte real file would make SQLite allocate
  // 136 bytes.
  vfs_.szOsFile = static_cast<int>(sizeof(FaultyFile)) + real_->szOsFile;
  // Open is static and finds its object again through this pointer.
  vfs_.pAppData = this;
  vfs_.xOpen = Open;
  // The 1 makes it the default, so connections that name no VFS go through it.
  sqlite3_vfs_register(&vfs_, 1);
}

FailingSqliteWrites::~FailingSqliteWrites() {
  sqlite3_vfs_unregister(&vfs_);
  // Registering a VFS that is already known just makes it the default again.
  sqlite3_vfs_register(real_, 1);
}

int FailingSqliteWrites::Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* self = static_cast<FailingSqliteWrites*>(vfs->pAppData);
  FaultyFile* faulty = Of(file);
  faulty->owner = self;
  // The real open gets its own VFS, not the copy, whose name, size and pAppData have been
  // replaced.
  const int rc = self->real_->xOpen(self->real_, name, faulty->real(), flags, outFlags);
  // SQLite calls xClose only on a file whose pMethods is set.
  faulty->base.pMethods = rc == SQLITE_OK && faulty->real()->pMethods != nullptr ? &Methods : nullptr;
  return rc;
}
