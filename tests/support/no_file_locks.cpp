// Preloaded into a real quillbox process (LD_PRELOAD) by the tests: its file
// system then takes no locks, as some network shares take none. Every lock
// asked of fcntl (POSIX or open file description locks, set or tested)
// fails with ENOLCK; every other call goes through as it is.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

using FcntlFunction = int (*)(int, int, ...);

bool IsLock(int command) {
  switch (command) {
    case F_GETLK:
    case F_SETLK:
    case F_SETLKW:
    case F_OFD_GETLK:
    case F_OFD_SETLK:
    case F_OFD_SETLKW: return true;
    default: return false;
  }
}

int Fcntl(const char* name, int fd, int command, void* argument) {
  if (IsLock(command)) {
    errno = ENOLCK;
    return -1;
  }
  const auto next = reinterpret_cast<FcntlFunction>(::dlsym(RTLD_NEXT, name));
  if (next == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return next(fd, command, argument);
}

}  // namespace

extern "C" int fcntl(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  void* argument = va_arg(args, void*);
  va_end(args);
  return Fcntl("fcntl", fd, command, argument);
}

extern "C" int fcntl64(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  void* argument = va_arg(args, void*);
  va_end(args);
  return Fcntl("fcntl64", fd, command, argument);
}
