/* A library preloaded into a program under test that kills the program
 * (SIGKILL, as a power cut would stop it) just before it touches one chosen
 * file: KALVENTO_KILL_AT="call:name", where call is
 *   rename  - a rename whose new name is `name`,
 *   unlink  - a removal of `name` (unlink, unlinkat, remove),
 *   open    - an open of `name` (any open, creating or not),
 * and `name` is a file name without its folder, compared whole. Without the
 * variable the library changes nothing.
 *
 * Built without sanitizers: the program's own runtime interposes the same
 * calls and is reached through RTLD_NEXT. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include <unistd.h>

static const char* BaseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != NULL ? slash + 1 : path;
}

static void KillIfAt(const char* call, const char* path) {
  const char* at = getenv("KALVENTO_KILL_AT");
  if (at == NULL || path == NULL) return;
  const size_t length = strlen(call);
  if (strncmp(at, call, length) != 0 || at[length] != ':') return;
  if (strcmp(at + length + 1, BaseName(path)) != 0) return;
  kill(getpid(), SIGKILL);
}

static void* Next(const char* name) {
  void* next = dlsym(RTLD_NEXT, name);
  if (next == NULL) abort();
  return next;
}

/* Each call's next definition. Looked up once, when the library is loaded:
 * a lookup later would reset the dlerror() text a caller may be reading. */
#define NEXT(name) \
  if (next_##name == NULL) next_##name = (__typeof__(&name))Next(#name)
#define NEXT_OF(name) static __typeof__(&name) next_##name;

/* The checked opens of a fortified build; glibc declares them only there. */
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dir, const char* path, int flags);
int __openat64_2(int dir, const char* path, int flags);

NEXT_OF(rename)
NEXT_OF(renameat)
NEXT_OF(renameat2)
NEXT_OF(unlink)
NEXT_OF(unlinkat)
NEXT_OF(remove)
NEXT_OF(open)
NEXT_OF(open64)
NEXT_OF(openat)
NEXT_OF(openat64)
NEXT_OF(__open_2)
NEXT_OF(__open64_2)
NEXT_OF(__openat_2)
NEXT_OF(__openat64_2)

__attribute__((constructor)) static void LookUpAll(void) {
  NEXT(rename);
  NEXT(renameat);
  NEXT(renameat2);
  NEXT(unlink);
  NEXT(unlinkat);
  NEXT(remove);
  NEXT(open);
  NEXT(open64);
  NEXT(openat);
  NEXT(openat64);
  NEXT(__open_2);
  NEXT(__open64_2);
  NEXT(__openat_2);
  NEXT(__openat64_2);
}

static int NeedsMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

int rename(const char* from, const char* to) {
  NEXT(rename);
  KillIfAt("rename", to);
  return next_rename(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  NEXT(renameat);
  KillIfAt("rename", to);
  return next_renameat(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  NEXT(renameat2);
  KillIfAt("rename", to);
  return next_renameat2(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) {
  NEXT(unlink);
  KillIfAt("unlink", path);
  return next_unlink(path);
}

int unlinkat(int dir, const char* path, int flags) {
  NEXT(unlinkat);
  KillIfAt("unlink", path);
  return next_unlinkat(dir, path, flags);
}

int remove(const char* path) {
  NEXT(remove);
  KillIfAt("unlink", path);
  return next_remove(path);
}

#define OPEN(name)                                    \
  int name(const char* path, int flags, ...) {        \
    NEXT(name);       \
    KillIfAt("open", path);                           \
    if (!NeedsMode(flags)) return next_##name(path, flags); \
    va_list arguments;                                \
    va_start(arguments, flags);                       \
    const mode_t mode = va_arg(arguments, mode_t);    \
    va_end(arguments);                                \
    return next_##name(path, flags, mode);            \
  }
OPEN(open)
OPEN(open64)

#define OPENAT(name)                                       \
  int name(int dir, const char* path, int flags, ...) {    \
    NEXT(name);       \
    KillIfAt("open", path);                                \
    if (!NeedsMode(flags)) return next_##name(dir, path, flags); \
    va_list arguments;                                     \
    va_start(arguments, flags);                            \
    const mode_t mode = va_arg(arguments, mode_t);         \
    va_end(arguments);                                     \
    return next_##name(dir, path, flags, mode);            \
  }
OPENAT(openat)
OPENAT(openat64)

int __open_2(const char* path, int flags) {
  NEXT(__open_2);
  KillIfAt("open", path);
  return next___open_2(path, flags);
}

int __open64_2(const char* path, int flags) {
  NEXT(__open64_2);
  KillIfAt("open", path);
  return next___open64_2(path, flags);
}

int __openat_2(int dir, const char* path, int flags) {
  NEXT(__openat_2);
  KillIfAt("open", path);
  return next___openat_2(dir, path, flags);
}

int __openat64_2(int dir, const char* path, int flags) {
  NEXT(__openat64_2);
  KillIfAt("open", path);
  return next___openat64_2(dir, path, flags);
}
