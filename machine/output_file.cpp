#include "machine/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "machine/internal.h"
#include "machine/printable.h"

namespace orbex::machine {
namespace {

// Tries at names already taken (a crashed run's leftovers, a writer in
// another process at the same moment) before giving up.
constexpr int kTemporaryNameTries = 64;

// The file a symbolic link names, so that the link stays a link; the path
// itself for anything else (also a dangling link, which the new file
// replaces).
std::string Destination(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside `destination` with the given permissions, named
// ".NAME.tmp-PID-N"; -1 (errno set) when none can be made.
int CreateTemporary(const std::string& destination, mode_t mode, std::string& name) {
    static std::atomic<unsigned> counter{0};
    const size_t slash = destination.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : destination.substr(0, slash + 1);
    const std::string base = destination.substr(directory.size());
    for (int i = 0; i < kTemporaryNameTries; ++i) {
        name = directory + "." + base + ".tmp-" + std::to_string(getpid()) + "-" +
               std::to_string(counter++);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

namespace detail {
void IgnoreFileSizeSignal() {
#ifdef SIGXFSZ
    struct sigaction action {};
    if (sigaction(SIGXFSZ, nullptr, &action) == 0 && action.sa_handler == SIG_DFL)
        std::signal(SIGXFSZ, SIG_IGN);
#endif
}
}  // namespace detail

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Fail(std::string_view what, int error) {
    error_.assign(what);
    if (!error_.empty()) error_ += ": ";
    error_ += std::strerror(error);
    return false;
}

bool OutputFile::Open(const std::string& path) {
    Discard();
    error_.clear();
    writeError_ = 0;
    detail::IgnoreFileSizeSignal();
    destination_ = Destination(path);
    struct stat st;
    const bool exists = stat(destination_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return Fail("", EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {  // a device or a pipe: nothing to keep
        // A FIFO nobody reads would make the open wait forever: it fails
        // at once instead, and the writes wait as usual once it opened.
        fd_ = open(destination_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0 && errno == ENXIO && S_ISFIFO(st.st_mode)) return Fail("a FIFO that nobody reads", ENXIO);
        if (fd_ < 0) return Fail("", errno);
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        return true;
    }
    // A file that is replaced keeps its permissions; a new one gets the
    // usual ones less the umask, as a plain create would.
    fd_ = CreateTemporary(destination_, exists ? st.st_mode & 07777 : 0666, temporary_);
    if (fd_ < 0) {
        const int error = errno;
        temporary_.clear();
        return Fail("cannot create a file in " + Printable(DirectoryOf(destination_)), error);
    }
    if (exists) (void)fchmod(fd_, st.st_mode & 07777);  // past the umask
    return true;
}

bool OutputFile::Write(std::string_view bytes) {
    if (fd_ < 0 && writeError_ == 0) writeError_ = EBADF;
    while (writeError_ == 0 && !bytes.empty()) {
        const ssize_t n = write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) writeError_ = n < 0 ? errno : EIO;
        else bytes.remove_prefix(size_t(n));
    }
    return writeError_ == 0 || Fail("", writeError_);
}

bool OutputFile::Commit() {
    int error = fd_ < 0 ? EBADF : writeError_;
    if (error == 0 && !temporary_.empty() && fsync(fd_) != 0) error = errno;
    if (fd_ >= 0 && close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    if (error == 0 && !temporary_.empty() && std::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        error = errno;
        Discard();
        return Fail("cannot replace " + Printable(destination_), error);
    }
    if (error != 0) {
        Discard();
        return Fail("", error);
    }
    temporary_.clear();
    return true;
}

void OutputFile::Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error) {
    OutputFile out;
    const bool written = out.Open(path) && out.Write(bytes) && out.Commit();
    error = written ? std::string() : out.Error();
    return written;
}

}  // namespace orbex::machine
