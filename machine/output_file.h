// Output files written whole or not at all, for the host's screenshots and
// the tools' outputs.
//
// The bytes go to a temporary file beside the destination, in the same
// directory so that the last step is a rename within one file system; only
// when everything was written and synced does the temporary file
// replace the destination, which until then keeps what it held (or stays
// absent).  A failure at any step removes the temporary file and says why.
//
//   OutputFile out;
//   if (!out.Open(path) || !out.Write(bytes) || !out.Commit())
//       std::fprintf(stderr, "not written: %s\n", out.Error().c_str());
//
// A destination that exists and is no regular file (a terminal, a pipe,
// /dev/null) has no contents to keep: it is written directly (a FIFO that
// nobody reads fails the Open rather than waiting for a reader).  A symbolic
// link is followed, so the file it names is replaced and the link stays.
//
// Writing past the host's file-size limit (ulimit -f) would raise SIGXFSZ,
// whose default ends the process with the temporary file left behind; Open
// ignores that signal (when it has its default action), so the write fails
// with "File too large" instead and is reported like any other.
//
// Not part of the library: the library writes through the machine's DOS
// files.
#pragma once

#include <string>
#include <string_view>

namespace orbex::machine {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // discards what was not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Starts writing `path`; false (with Error() set) when no file can be
    // made there.  A second Open discards the first.
    bool Open(const std::string& path);
    // Appends `bytes`; false (with Error() set) when they could not all be
    // written, and from then on every Write and the Commit fail too, so an
    // encoder may check only at the end.
    bool Write(std::string_view bytes);
    // Syncs and closes the file and puts it in the destination's place;
    // false (with Error() set, the destination untouched) when any
    // step fails.  The file is closed afterwards either way.
    bool Commit();
    // Closes and removes the temporary file; the destination stays as it was.
    void Discard();
    // Why the last Open, Write or Commit failed: a short text such as
    // "cannot create a file in /out: Permission denied".
    const std::string& Error() const { return error_; }

private:
    bool Fail(std::string_view what, int error);

    int fd_ = -1;
    int writeError_ = 0;       // errno of the first failed write
    std::string destination_;  // where Commit puts the file
    std::string temporary_;    // empty when writing the destination itself
    std::string error_;
};

// Writes `bytes` as the whole file `path`, through an OutputFile; false
// (with the reason in `error`) when it was not written.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace orbex::machine
