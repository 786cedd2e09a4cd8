/* A fault shim for runs of the real program, loaded with LD_PRELOAD.
 *
 * It counts the program's file operations (open and openat, stat, fstatat of a name, read, write,
 * lseek, fstat, close, rename and renameat, posix_fallocate, ftruncate, and opendir/readdir/
 * closedir of the name lookup) and makes the Nth one fail, or delivers a signal there. openat is
 * logged as "open", renameat as "rename", posix_fallocate as "fallocate", with the name as given.
 * Only operations on files are counted: opens of paths under /dev, /proc and /sys are left alone,
 * and so is every descriptor that a counted open did not return (the standard streams, a terminal).
 *
 * It is driven only by the environment that the test harness gives the run:
 *   FAULT_LOG=path     append one line per counted operation: "N op flags result path"
 *   FAULT_NTH=n        the 1-based operation to act on (0 or unset: count only)
 *   FAULT_ALSO=m       a second operation to act on in the same way (a fault that makes the
 *                      program take another way, then one on that way)
 *   FAULT_ERRNO=e      make it fail with errno e
 *   FAULT_SHORT=k      (a write) write only k bytes (half of them when k is not less than
 *                      the size), and let every later write fail with ENOSPC: the disk is
 *                      full from then on
 *   FAULT_EINTR=1      make it fail once with EINTR, as a call cut short by a signal
 *   FAULT_SIGNAL=s     raise signal s just before the operation, then carry it out (or, with
 *                      FAULT_EINTR=1, let it fail with EINTR as if the signal had cut it short)
 *   FAULT_FIRED=path   create this file when the fault fires, so a test can tell
 *   FAULT_ONLY=text    count only the operations on paths that hold `text` (with FAULT_NTH=1
 *                      and FAULT_SIGNAL=19, a test stops a run at its first open of a file)
 */
#define _GNU_SOURCE
// The shim defines open and open64 (and their kin) side by side: the build's 64-bit file
// offsets would make the one a second name of the other.
#undef _FILE_OFFSET_BITS
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#define MAX_FDS 1024
#define MAX_DIRS 16
#define PATH_KEPT 200

static int initialised;
static long count;
static long nth;
static long also;
static int fault_errno;
static long short_bytes = -1;
static int fail_eintr;
static int fault_signal;
static int disk_full;
static const char* log_path;
static const char* fired_path;
static const char* only_text;

static char tracked[MAX_FDS];
static char fd_paths[MAX_FDS][PATH_KEPT];
static DIR* dirs[MAX_DIRS];
static char dir_paths[MAX_DIRS][PATH_KEPT];

static void* Real(const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (f == NULL) {
    static const char message[] = "fault shim: a real function is missing\n";
    (void)!write(2, message, sizeof message - 1);
    _exit(99);
  }
  return f;
}

static long EnvNumber(const char* name, long fallback) {
  const char* value = getenv(name);
  return value != NULL && *value != '\0' ? strtol(value, NULL, 10) : fallback;
}

static void Init(void) {
  if (initialised) return;
  initialised = 1;
  nth = EnvNumber("FAULT_NTH", 0);
  also = EnvNumber("FAULT_ALSO", 0);
  fault_errno = (int)EnvNumber("FAULT_ERRNO", 0);
  short_bytes = EnvNumber("FAULT_SHORT", -1);
  fail_eintr = (int)EnvNumber("FAULT_EINTR", 0);
  fault_signal = (int)EnvNumber("FAULT_SIGNAL", 0);
  log_path = getenv("FAULT_LOG");
  fired_path = getenv("FAULT_FIRED");
  if (log_path != NULL && *log_path == '\0') log_path = NULL;
  if (fired_path != NULL && *fired_path == '\0') fired_path = NULL;
  only_text = getenv("FAULT_ONLY");
  if (only_text != NULL && *only_text == '\0') only_text = NULL;
}

static int Counted(const char* path) {
  Init();
  if (path != NULL && only_text != NULL && strstr(path, only_text) == NULL) return 0;
  return path != NULL && strncmp(path, "/dev/", 5) != 0 && strncmp(path, "/proc/", 6) != 0 &&
         strncmp(path, "/sys/", 5) != 0;
}

static int TrackedFd(int fd) { return fd >= 0 && fd < MAX_FDS && tracked[fd]; }

static int DirSlot(DIR* dir) {
  for (int i = 0; i < MAX_DIRS; ++i) {
    if (dir != NULL && dirs[i] == dir) return i;
  }
  return -1;
}

/* Writes straight to the log file, through the real calls, so nothing here is counted. */
static void Log(long n, const char* op, long flags, long result, const char* path) {
  if (log_path == NULL) return;
  static int (*real_open)(const char*, int, ...);
  static ssize_t (*real_write)(int, const void*, size_t);
  static int (*real_close)(int);
  if (real_open == NULL) {
    real_open = Real("open");
    real_write = Real("write");
    real_close = Real("close");
  }
  char line[PATH_KEPT + 96];
  int size = snprintf(line, sizeof line, "%ld %s %ld %ld %s\n", n, op, flags, result,
                      path != NULL ? path : "-");
  if (size < 0) return;
  if ((size_t)size >= sizeof line) size = (int)sizeof line - 1;
  int fd = real_open(log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!real_write(fd, line, (size_t)size);
  real_close(fd);
}

static void MarkFired(void) {
  if (fired_path == NULL) return;
  static int (*real_open)(const char*, int, ...);
  static int (*real_close)(int);
  if (real_open == NULL) {
    real_open = Real("open");
    real_close = Real("close");
  }
  int fd = real_open(fired_path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) real_close(fd);
}

/* What to do with one counted operation. */
enum Action { kGoOn, kFail, kShort };

static enum Action Decide(long* n) {
  Init();
  *n = ++count;
  if (nth <= 0 || (*n != nth && *n != also)) return kGoOn;
  MarkFired();
  if (fault_signal > 0) {
    raise(fault_signal);
    return fail_eintr ? kFail : kGoOn;
  }
  if (short_bytes >= 0) return kShort;
  return kFail;
}

static int FailWith(void) { return fail_eintr ? EINTR : fault_errno; }

static int OpenCommon(const char* op, int dirfd, const char* path, int flags, mode_t mode) {
  static int (*real_openat)(int, const char*, int, ...);
  if (real_openat == NULL) real_openat = Real("openat");
  Init();
  if (!Counted(path)) return real_openat(dirfd, path, flags, mode);
  long n = 0;
  if (Decide(&n) == kFail) {
    int error = FailWith();
    Log(n, op, flags, -error, path);
    errno = error;
    return -1;
  }
  int fd = real_openat(dirfd, path, flags, mode);
  int saved = errno;
  Log(n, op, flags, fd >= 0 ? fd : -saved, path);
  if (fd >= 0 && fd < MAX_FDS) {
    tracked[fd] = 1;
    snprintf(fd_paths[fd], PATH_KEPT, "%s", path);
  }
  errno = saved;
  return fd;
}

static mode_t ModeArgument(int flags, va_list args) {
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) return va_arg(args, mode_t);
  return 0;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return OpenCommon("open", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return OpenCommon("open", AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return OpenCommon("open", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = ModeArgument(flags, args);
  va_end(args);
  return OpenCommon("open", dirfd, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t size) {
  static ssize_t (*real_read)(int, void*, size_t);
  if (real_read == NULL) real_read = Real("read");
  Init();
  if (!TrackedFd(fd)) return real_read(fd, buffer, size);
  long n = 0;
  if (Decide(&n) != kGoOn) {
    int error = FailWith();
    Log(n, "read", (long)size, -error, fd_paths[fd]);
    errno = error;
    return -1;
  }
  ssize_t got = real_read(fd, buffer, size);
  int saved = errno;
  Log(n, "read", (long)size, got >= 0 ? (long)got : -saved, fd_paths[fd]);
  errno = saved;
  return got;
}

ssize_t write(int fd, const void* data, size_t size) {
  static ssize_t (*real_write)(int, const void*, size_t);
  if (real_write == NULL) real_write = Real("write");
  Init();
  if (!TrackedFd(fd)) return real_write(fd, data, size);
  long n = 0;
  enum Action action = Decide(&n);
  if (action == kFail || (action == kGoOn && disk_full)) {
    int error = action == kFail ? FailWith() : ENOSPC;
    Log(n, "write", (long)size, -error, fd_paths[fd]);
    errno = error;
    return -1;
  }
  if (action == kShort) {
    disk_full = 1;
    size_t part = (size_t)short_bytes < size ? (size_t)short_bytes : size / 2;
    ssize_t put = part > 0 ? real_write(fd, data, part) : 0;
    Log(n, "write", (long)size, (long)put, fd_paths[fd]);
    return put;
  }
  ssize_t put = real_write(fd, data, size);
  int saved = errno;
  Log(n, "write", (long)size, put >= 0 ? (long)put : -saved, fd_paths[fd]);
  errno = saved;
  return put;
}

static off_t SeekCommon(int fd, off_t offset, int whence) {
  static off_t (*real_lseek)(int, off_t, int);
  if (real_lseek == NULL) real_lseek = Real("lseek");
  Init();
  if (!TrackedFd(fd)) return real_lseek(fd, offset, whence);
  long n = 0;
  if (Decide(&n) != kGoOn) {
    int error = FailWith();
    Log(n, "lseek", (long)offset, -error, fd_paths[fd]);
    errno = error;
    return -1;
  }
  off_t at = real_lseek(fd, offset, whence);
  int saved = errno;
  Log(n, "lseek", (long)offset, at >= 0 ? (long)at : -saved, fd_paths[fd]);
  errno = saved;
  return at;
}

off_t lseek(int fd, off_t offset, int whence) { return SeekCommon(fd, offset, whence); }
off_t lseek64(int fd, off_t offset, int whence) { return SeekCommon(fd, offset, whence); }

static int FstatCommon(int fd, struct stat* status) {
  static int (*real_fstat)(int, struct stat*);
  if (real_fstat == NULL) real_fstat = Real("fstat");
  Init();
  if (!TrackedFd(fd)) return real_fstat(fd, status);
  long n = 0;
  if (Decide(&n) != kGoOn) {
    int error = FailWith();
    Log(n, "fstat", 0, -error, fd_paths[fd]);
    errno = error;
    return -1;
  }
  int result = real_fstat(fd, status);
  int saved = errno;
  Log(n, "fstat", 0, result == 0 ? (long)status->st_size : -saved, fd_paths[fd]);
  errno = saved;
  return result;
}

int fstat(int fd, struct stat* status) { return FstatCommon(fd, status); }
int fstat64(int fd, struct stat64* status) { return FstatCommon(fd, (struct stat*)status); }

static int StatCommon(const char* path, struct stat* status) {
  static int (*real_stat)(const char*, struct stat*);
  if (real_stat == NULL) real_stat = Real("stat");
  Init();
  if (!Counted(path)) return real_stat(path, status);
  long n = 0;
  if (Decide(&n) != kGoOn) {
    int error = FailWith();
    Log(n, "stat", 0, -error, path);
    errno = error;
    return -1;
  }
  int result = real_stat(path, status);
  int saved = errno;
  Log(n, "stat", 0, result == 0 ? 0 : -saved, path);
  errno = saved;
  return result;
}

static int FstatatCommon(int dirfd, const char* path, struct stat* status, int flags) {
  static int (*real_fstatat)(int, const char*, struct stat*, int);
  if (real_fstatat == NULL) real_fstatat = Real("fstatat");
  Init();
  /* A look at an open descriptor itself (AT_EMPTY_PATH) is no look at a name. */
  if (path == NULL || *path == '\0' || !Counted(path))
    return real_fstatat(dirfd, path, status, flags);
  long n = 0;
  if (Decide(&n) != kGoOn) {
    int error = FailWith();
    Log(n, "fstatat", flags, -error, path);
    errno = error;
    return -1;
  }
  int result = real_fstatat(dirfd, path, status, flags);
  int saved = errno;
  Log(n, "fstatat", flags, result == 0 ? 0 : -saved, path);
  errno = saved;
  return result;
}

int fstatat(int dirfd, const char* path, struct stat* status, int flags) {
  return FstatatCommon(dirfd, path, status, flags);
}
int fstatat64(int dirfd, const char* path, struct stat64* status, int flags) {
  return FstatatCommon(dirfd, path, (struct stat*)status, flags);
}

int stat(const char* path, struct stat* status) { return StatCommon(path, status); }
int stat64(const char* path, struct stat64* status) {
  return StatCommon(path, (struct stat*)status);
}

int close(int fd) {
  static int (*real_close)(int);
  if (real_close == NULL) real_close = Real("close");
  Init();
  if (!TrackedFd(fd)) return real_close(fd);
  long n = 0;
  tracked[fd] = 0;
  if (Decide(&n) != kGoOn) {
    /* A close that fails has still released the descriptor, as on Linux. */
    int error = FailWith();
    real_close(fd);
    Log(n, "close", 0, -error, fd_paths[fd]);
    errno = error;
    return -1;
  }
  int result = real_close(fd);
  int saved = errno;
  Log(n, "close", 0, result == 0 ? 0 : -saved, fd_paths[fd]);
  errno = saved;
  return result;
}

int rename(const char* from, const char* to) {
  static int (*real_rename)(const char*, const char*);
  if (real_rename == NULL) real_rename = Real("rename");
  Init();
  if (!Counted(from)) return real_rename(from, to);
  long n = 0;
  if (Decide(&n) != kGoOn) {
    int error = FailWith();
    Log(n, "rename", 0, -error, from);
    errno = error;
    return -1;
  }
  int result = real_rename(from, to);
  int saved = errno;
  Log(n, "rename", 0, result == 0 ? 0 : -saved, from);
  errno = saved;
  return result;
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static int (*real_renameat)(int, const char*, int, const char*);
  if (real_renameat == NULL) real_renameat = Real("renameat");
  Init();
  if (!Counted(from)) return real_renameat(from_dir, from, to_dir, to);
  long n = 0;
  if (Decide(&n) != kGoOn) {
    int error = FailWith();
    Log(n, "rename", 0, -error, from);
    errno = error;
    return -1;
  }
  int result = real_renameat(from_dir, from, to_dir, to);
  int saved = errno;
  Log(n, "rename", 0, result == 0 ? 0 : -saved, from);
  errno = saved;
  return result;
}

/* posix_fallocate returns its error instead of setting errno. */
static int FallocateCommon(int fd, off_t offset, off_t length) {
  static int (*real_fallocate)(int, off_t, off_t);
  if (real_fallocate == NULL) real_fallocate = Real("posix_fallocate64");
  Init();
  if (!TrackedFd(fd)) return real_fallocate(fd, offset, length);
  long n = 0;
  if (Decide(&n) != kGoOn) {
    int error = FailWith();
    Log(n, "fallocate", (long)length, -error, fd_paths[fd]);
    return error;
  }
  int result = real_fallocate(fd, offset, length);
  Log(n, "fallocate", (long)length, -result, fd_paths[fd]);
  return result;
}

int posix_fallocate(int fd, off_t offset, off_t length) {
  return FallocateCommon(fd, offset, length);
}
int posix_fallocate64(int fd, off_t offset, off_t length) {
  return FallocateCommon(fd, offset, length);
}

static int FtruncateCommon(int fd, off_t length) {
  static int (*real_ftruncate)(int, off_t);
  if (real_ftruncate == NULL) real_ftruncate = Real("ftruncate64");
  Init();
  if (!TrackedFd(fd)) return real_ftruncate(fd, length);
  long n = 0;
  if (Decide(&n) != kGoOn) {
    int error = FailWith();
    Log(n, "ftruncate", (long)length, -error, fd_paths[fd]);
    errno = error;
    return -1;
  }
  int result = real_ftruncate(fd, length);
  int saved = errno;
  Log(n, "ftruncate", (long)length, result == 0 ? 0 : -saved, fd_paths[fd]);
  errno = saved;
  return result;
}

int ftruncate(int fd, off_t length) { return FtruncateCommon(fd, length); }
int ftruncate64(int fd, off_t length) { return FtruncateCommon(fd, length); }

DIR* opendir(const char* path) {
  static DIR* (*real_opendir)(const char*);
  if (real_opendir == NULL) real_opendir = Real("opendir");
  Init();
  if (!Counted(path)) return real_opendir(path);
  long n = 0;
  if (Decide(&n) != kGoOn) {
    int error = FailWith();
    Log(n, "opendir", 0, -error, path);
    errno = error;
    return NULL;
  }
  DIR* dir = real_opendir(path);
  int saved = errno;
  Log(n, "opendir", 0, dir != NULL ? 0 : -saved, path);
  for (int i = 0; dir != NULL && i < MAX_DIRS; ++i) {
    if (dirs[i] == NULL) {
      dirs[i] = dir;
      snprintf(dir_paths[i], PATH_KEPT, "%s", path);
      break;
    }
  }
  errno = saved;
  return dir;
}

static struct dirent* ReaddirCommon(DIR* dir) {
  static struct dirent* (*real_readdir)(DIR*);
  if (real_readdir == NULL) real_readdir = Real("readdir");
  Init();
  int slot = DirSlot(dir);
  if (slot < 0) return real_readdir(dir);
  long n = 0;
  if (Decide(&n) != kGoOn) {
    int error = FailWith();
    Log(n, "readdir", 0, -error, dir_paths[slot]);
    errno = error;
    return NULL;
  }
  struct dirent* entry = real_readdir(dir);
  int saved = errno;
  Log(n, "readdir", 0, entry != NULL ? 1 : 0, dir_paths[slot]);
  errno = saved;
  return entry;
}

struct dirent* readdir(DIR* dir) {
  return ReaddirCommon(dir);
}
struct dirent64* readdir64(DIR* dir) {
  return (struct dirent64*)ReaddirCommon(dir);
}

int closedir(DIR* dir) {
  static int (*real_closedir)(DIR*);
  if (real_closedir == NULL) real_closedir = Real("closedir");
  Init();
  int slot = DirSlot(dir);
  if (slot < 0) return real_closedir(dir);
  dirs[slot] = NULL;
  long n = 0;
  if (Decide(&n) != kGoOn) {
    int error = FailWith();
    real_closedir(dir);
    Log(n, "closedir", 0, -error, dir_paths[slot]);
    errno = error;
    return -1;
  }
  int result = real_closedir(dir);
  Log(n, "closedir", 0, result, dir_paths[slot]);
  return result;
}
