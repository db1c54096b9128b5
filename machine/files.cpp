// DOS-like untyped files with a record size of 1, over POSIX files.
//
// The program sees one drive, C:, which is a host directory: the machine's
// `drive` setting, or the current directory when it is empty.  Its root is
// also the program's current directory.  Names use DOS syntax: backslashes
// (or slashes) separate directories and "C:" may come first, so
// "C:\IMAGES\A.PNG", "\images\a.png" and "images\a.png" are all
// "images/a.png" in the drive.
// "." and ".." are resolved in the name itself, and ".." at the root stays
// at the root as in DOS, so nothing a program names is outside the drive.
// When a path component does not exist as written, the directory is
// searched for it ignoring case, as DOS would find it.
//
// Errors are the DOS numbers the runtime reports through LastIoResult: 2 file
// not found, 3 path not found (also a missing or non-directory component,
// or another drive letter), 4 too many open files, 5 access denied,
// 12 invalid access code, 100 read past the end, 101 disk full, 103 file
// not open.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "machine/internal.h"
#include "machine/machine.h"
#include "machine/printable.h"

namespace orbex::machine {
namespace {

constexpr int kFileNotFound = 2, kPathNotFound = 3, kTooManyFiles = 4, kAccessDenied = 5;
constexpr int kInvalidAccess = 12, kReadPastEnd = 100, kDiskFull = 101, kNotOpen = 103;

uint8_t g_fileOpenMode = 2;
int g_lastIoResult = 0;
std::set<int> g_openHandles;  // closed at shutdown: a second boot starts clean
bool g_driveHintGiven = false;  // once per run, with the first file not found

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// `name` in `dir` ("" = the current directory), exactly or else ignoring
// case; empty when neither exists.
std::string FindInDirectory(const std::string& dir, const std::string& name) {
    std::string exact = Join(dir, name);
    if (Exists(exact)) return exact;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = Join(dir, e->d_name);
            break;
        }
    }
    closedir(d);
    return found;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The components of a DOS name below the drive's root, with "." and ".."
// resolved; false for a drive other than C:.
bool DosComponents(std::string_view name, std::vector<std::string>& parts) {
    if (name.size() >= 2 && name[1] == ':') {
        if (std::toupper(static_cast<unsigned char>(name[0])) != 'C') return false;
        name.remove_prefix(2);
    }
    while (!name.empty()) {
        const size_t end = std::min(name.find_first_of("\\/"), name.size());
        const std::string_view part = name.substr(0, end);
        name.remove_prefix(std::min(end + 1, name.size()));
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.emplace_back(part);
    }
    return true;
}

// Host path of a DOS name; with `error` set to "path not found" when no
// directory of the drive can hold it, the path as named (empty for another
// drive).
std::string HostPath(std::string_view dosName, int& error) {
    std::vector<std::string> parts;
    error = 0;
    if (!DosComponents(dosName, parts)) {
        error = kPathNotFound;
        return {};
    }
    std::string path = CurrentConfig().drive;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string found = FindInDirectory(path, parts[i]);
        if (i + 1 == parts.size()) return found.empty() ? Join(path, parts[i]) : found;
        if (found.empty() || !IsDirectory(found)) {
            // The rest as written: where the file was looked for.
            error = kPathNotFound;
            for (; i < parts.size(); ++i) path = Join(path, parts[i]);
            return path;
        }
        path = found;
    }
    return path.empty() ? "." : path;  // the root itself
}

int DosError(int error) {
    switch (error) {
        case ENOENT: return kFileNotFound;
        case ENOTDIR:
        case EXDEV: return kPathNotFound;  // a link out of the drive
        case EMFILE:
        case ENFILE: return kTooManyFiles;
        case ENOSPC:
        case EFBIG: return kDiskFull;  // past the host's file-size limit
        default: return kAccessDenied;
    }
}

void SetError(int error) { g_lastIoResult = error; }

const char* DosErrorText(int error) {
    switch (error) {
        case kFileNotFound: return "file not found";
        case kPathNotFound: return "path not found";
        case kTooManyFiles: return "too many open files";
        case kDiskFull: return "disk full";
        default: return "access denied";
    }
}

// The program shows its own message (or none); this line tells the user
// which file it was and where on the host it was looked for, and `why`
// (when given) what the DOS error does not say.
void ReportOpenFailure(const std::string& dosName, const std::string& path, int error, const char* why) {
    const std::string name = Printable(dosName);
    const std::string reason = std::string(DosErrorText(error)) + (why ? std::string(": ") + why : "");
    if (path.empty()) {
        std::fprintf(stderr, "Orbex machine: cannot open \"%s\": the machine has only drive C: (%s)\n",
                     name.c_str(), reason.c_str());
        return;
    }
    std::string where = path;
    if (where[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) != nullptr) where = where == "." ? cwd : Join(cwd, where);
    }
    std::fprintf(stderr, "Orbex machine: cannot open \"%s\": looked for %s (%s)\n", name.c_str(),
                 Printable(where).c_str(), reason.c_str());
    if ((error == kFileNotFound || error == kPathNotFound) && !why && !g_driveHintGiven) {
        // Most often the program was started from another folder than the
        // one that holds its files.
        g_driveHintGiven = true;
        std::fprintf(stderr,
                     "Orbex machine: names are looked for in drive C:, the %s; the demos run from the "
                     "repository's root, or with ORBEX_DRIVE naming it\n",
                     CurrentConfig().drive.empty() ? "current directory (ORBEX_DRIVE is not set)"
                                                   : "directory ORBEX_DRIVE names");
    }
}

// What the DOS error of a failed host open does not tell.
const char* OpenFailureReason(int hostError) {
    switch (hostError) {
        case EXDEV: return "a symbolic link leads out of the drive";
        case ENXIO: return "not a regular file";
        case ELOOP: return "a symbolic link on the way";
        default: return nullptr;
    }
}

// Sets the error of a failed open and reports it.
void OpenFailed(const DosFile& file, const std::string& path, int error, const char* why = nullptr) {
    SetError(error);
    ReportOpenFailure(file.name, path, error, why);
}

void Open(DosFile& file, int flags) {
    if (file.isOpen) FileClose(file);
    int error = 0;
    const std::string path = HostPath(file.name, error);
    if (error != 0) return OpenFailed(file, path, error);
    const int fd = detail::OpenInDrive(CurrentConfig().drive, path, flags);
    if (fd < 0) {
        const int hostError = errno;
        return OpenFailed(file, path, DosError(hostError), OpenFailureReason(hostError));
    }
    file.handle = fd;
    file.isOpen = true;
    g_openHandles.insert(fd);
}

bool CheckOpen(const DosFile& file) {
    if (file.isOpen) return true;
    SetError(kNotOpen);
    return false;
}

// Moves up to `count` bytes; returns the bytes moved, -1 on an error (set).
template <typename Op>
int64_t Transfer(Op op, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = op(done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetError(errno == EBADF ? kAccessDenied : DosError(errno));
            return -1;
        }
        if (n == 0) break;
        done += uint32_t(n);
    }
    return done;
}

}  // namespace

namespace detail {
void FilesShutdown() {
    for (int fd : g_openHandles) close(fd);
    g_openHandles.clear();
    g_fileOpenMode = 2;
    g_lastIoResult = 0;
    g_driveHintGiven = false;
}
}  // namespace detail

uint8_t& FileOpenMode() { return g_fileOpenMode; }

int LastIoResult() {
    int result = g_lastIoResult;
    g_lastIoResult = 0;
    return result;
}

void FileBindName(DosFile& file, std::string_view name) {
    file = DosFile{};
    file.name = std::string(name);
}

void FileOpen(DosFile& file) {
    static constexpr int kAccess[3] = {O_RDONLY, O_WRONLY, O_RDWR};
    uint8_t access = g_fileOpenMode & 0x07;
    if (access > 2) {
        SetError(kInvalidAccess);
        return;
    }
    Open(file, kAccess[access]);
}

void FileCreate(DosFile& file) { Open(file, O_RDWR | O_CREAT | O_TRUNC); }

void FileBlockRead(DosFile& file, void* buffer, uint32_t count, uint32_t* moved) {
    if (moved) *moved = 0;
    if (!CheckOpen(file)) return;
    auto* bytes = static_cast<uint8_t*>(buffer);
    int64_t n = Transfer(
        [&](uint32_t at, uint32_t left) { return read(file.handle, bytes + at, left); }, count);
    if (n < 0) return;
    if (moved)
        *moved = uint32_t(n);
    else if (n < count)
        SetError(kReadPastEnd);
}

void FileBlockWrite(DosFile& file, const void* buffer, uint32_t count, uint32_t* moved) {
    if (moved) *moved = 0;
    if (!CheckOpen(file)) return;
    auto* bytes = static_cast<const uint8_t*>(buffer);
    int64_t n = Transfer(
        [&](uint32_t at, uint32_t left) { return write(file.handle, bytes + at, left); }, count);
    if (n < 0) return;
    if (moved)
        *moved = uint32_t(n);
    else if (n < count)
        SetError(kDiskFull);
}

void FileSeek(DosFile& file, uint32_t position) {
    if (CheckOpen(file) && lseek(file.handle, off_t(position), SEEK_SET) < 0)
        SetError(kAccessDenied);
}

uint32_t FilePosition(DosFile& file) {
    if (!CheckOpen(file)) return 0;
    off_t at = lseek(file.handle, 0, SEEK_CUR);
    return at < 0 ? 0 : uint32_t(at);
}

uint32_t FileSize(DosFile& file) {
    if (!CheckOpen(file)) return 0;
    struct stat st;
    return fstat(file.handle, &st) == 0 ? uint32_t(st.st_size) : 0;
}

void FileTruncate(DosFile& file) {
    if (!CheckOpen(file)) return;
    off_t at = lseek(file.handle, 0, SEEK_CUR);
    if (at < 0 || ftruncate(file.handle, at) != 0) SetError(kAccessDenied);
}

void FileClose(DosFile& file) {
    if (!CheckOpen(file)) return;
    close(file.handle);
    g_openHandles.erase(file.handle);
    file.handle = -1;
    file.isOpen = false;
}

void FileErase(DosFile& file) {
    if (file.isOpen) return SetError(kAccessDenied);
    int error = 0;
    const std::string path = HostPath(file.name, error);
    if (error != 0) return SetError(error);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return SetError(DosError(errno));
    if (S_ISDIR(st.st_mode)) return SetError(kAccessDenied);
    if (unlink(path.c_str()) != 0) SetError(DosError(errno));
}

// As the other names of the drive resolve: through the drive's own open,
// so a name that leads out of it is not found.  Quiet: asking is no failure.
uint16_t FileAttributes(DosFile& file) {
    int error = 0;
    const std::string path = HostPath(file.name, error);
    if (error != 0) {
        SetError(error);
        return 0;
    }
    const int fd = detail::OpenInDrive(CurrentConfig().drive, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(errno == EISDIR ? kAccessDenied : DosError(errno));
        return 0;
    }
    const bool writable = access(path.c_str(), W_OK) == 0;
    close(fd);
    return uint16_t(kFileArchive | (writable ? 0 : kFileReadOnly));
}

void FileRename(DosFile& file, std::string_view newName) {
    if (file.isOpen) return SetError(kAccessDenied);
    int error = 0;
    const std::string from = HostPath(file.name, error);
    if (error != 0) return SetError(error);
    const std::string to = HostPath(newName, error);
    if (error != 0) return SetError(error);
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) return SetError(DosError(errno));
    if (S_ISDIR(st.st_mode)) return SetError(kAccessDenied);
    if (stat(to.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return SetError(kAccessDenied);
    if (rename(from.c_str(), to.c_str()) != 0) return SetError(DosError(errno));
    file.name = std::string(newName);
}

}  // namespace orbex::machine
