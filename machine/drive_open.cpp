// Opening a host file of the drive so that nothing outside the drive's
// directory is reached, and nothing but a regular file is opened.
//
// A DOS name can climb no higher than the drive's root (files.cpp), but the
// drive may hold symbolic links, and a link to "../outside/file" or to an
// absolute path would lead out of it; a dangling one opened for creating
// would make its target out there.  So the path is first resolved the way
// the host would resolve it: every link followed (a dangling last one
// included, to the file a create would make), and the result must lie in
// the drive's directory as resolved the same way.  Links that stay inside
// work as the files they name.
//
// The resolved path is then opened relative to the drive's directory with
// no symbolic link allowed on the way (openat2's RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS where the kernel has them, O_NOFOLLOW on the last
// component otherwise), so a link put in place between the check and the
// open fails the open instead of leading out.
//
// A FIFO, a device or a socket is no file of the program's: opening one
// could block forever (a FIFO without a writer) or do something to the
// device.  Such names are refused before the open, and the open itself
// does not block (O_NONBLOCK), so one that appears in between is refused
// after it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#if defined(__linux__) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#include <sys/syscall.h>
#define ORBEX_MACHINE_HAVE_OPENAT2 1
#endif

#include "machine/internal.h"

namespace orbex::machine::detail {
namespace {

// Links followed from a dangling last component before giving up, as the
// host gives up on a loop.
constexpr int kMostLinks = 40;

// The drive's directory is only a starting point for the opens: where the
// host can, it needs no permission to list it.
#ifdef O_PATH
constexpr int kDirectoryHandle = O_PATH;
#else
constexpr int kDirectoryHandle = O_RDONLY;
#endif

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string Parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LastName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where `path` leads on the host: every symbolic link resolved.  A last
// component that does not exist stays as named (the file a create makes),
// and one that is a dangling link is followed to its target.  Empty (errno
// set) when that cannot be said: a missing directory, a loop.
std::string Resolve(std::string path) {
    for (int links = 0; links <= kMostLinks; ++links) {
        if (std::string real = RealPath(path); !real.empty()) return real;
        if (errno != ENOENT) return {};
        const std::string directory = RealPath(Parent(path));
        if (directory.empty()) return {};
        const std::string name = LastName(path);
        std::string candidate = directory == "/" ? "/" + name : directory + "/" + name;
        struct stat st;
        if (lstat(candidate.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return candidate;
        char target[PATH_MAX];
        const ssize_t n = readlink(candidate.c_str(), target, sizeof target - 1);
        if (n < 0) return {};
        target[n] = '\0';
        path = target[0] == '/' ? std::string(target) : directory + "/" + target;
    }
    errno = ELOOP;
    return {};
}

// `resolved` relative to `root` ("." for the root itself); empty when it
// does not lie in it.
std::string Beneath(const std::string& root, const std::string& resolved) {
    if (resolved == root) return std::string(1, '.');
    const std::string prefix = root == "/" ? root : root + "/";
    if (resolved.compare(0, prefix.size(), prefix) != 0) return {};
    return resolved.substr(prefix.size());
}

// Opens `relative` in the directory `rootFd` with no symbolic link on the
// way; -1 with errno set otherwise.
int OpenWithoutLinks(int rootFd, const std::string& relative, int flags) {
    const mode_t mode = flags & O_CREAT ? 0644 : 0;
#ifdef ORBEX_MACHINE_HAVE_OPENAT2
    open_how how{};
    how.flags = uint64_t(flags);
    how.mode = mode;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return int(fd);
    // A kernel before openat2, or a sandbox that refuses it.
#endif
    return openat(rootFd, relative.c_str(), flags | O_NOFOLLOW, mode);
}

}  // namespace

int OpenInDrive(const std::string& drive, const std::string& path, int flags) {
    const std::string root = RealPath(drive.empty() ? "." : drive);
    if (root.empty()) return -1;
    const std::string resolved = Resolve(path);
    if (resolved.empty()) return -1;
    const std::string relative = Beneath(root, resolved);
    if (relative.empty()) {
        errno = EXDEV;
        return -1;
    }
    const int rootFd = open(root.c_str(), kDirectoryHandle | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return -1;
    struct stat st;
    int fd = -1;
    if (fstatat(rootFd, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    else
        fd = OpenWithoutLinks(rootFd, relative, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    const int error = errno;
    close(rootFd);
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        fd = -1;
        errno = ENXIO;
        return -1;
    }
    if (fd < 0) {
        errno = error;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace orbex::machine::detail
