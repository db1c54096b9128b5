// Output files written whole or not at all (machine/output_file.h).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/output_file.h"
#include "support/machine_fixture.h"

namespace orbex::testing {
namespace {

namespace fs = std::filesystem;
using machine::OutputFile;

class MachineOutputFile : public ::testing::Test {
protected:
    void Put(const std::string& path, const std::string& text) {
        std::string error;
        ASSERT_TRUE(machine::WriteWholeFile(path, text, error)) << error;
    }
    // The names in the directory, so a temporary file left behind shows.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    TemporaryDirectory temporary_{"orbex-output"};
    const std::string dir_ = temporary_.path();
    const std::string path_ = dir_ + "/shot.png";
};

TEST_F(MachineOutputFile, OldFileStaysUntilTheNewOneIsCommitted) {
    Put(path_, "old contents");
    OutputFile out;
    ASSERT_TRUE(out.Open(path_)) << out.Error();
    ASSERT_TRUE(out.Write("new"));
    EXPECT_EQ(ReadWholeFile(path_), "old contents") << "written in place";
    ASSERT_TRUE(out.Commit()) << out.Error();
    EXPECT_EQ(ReadWholeFile(path_), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{"shot.png"});

    ASSERT_TRUE(out.Open(path_));
    ASSERT_TRUE(out.Write("abandoned"));
    out.Discard();
    EXPECT_EQ(ReadWholeFile(path_), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{"shot.png"});
}

// A write past the file-size limit (as a full disk would) fails, says why,
// and leaves the old file and no temporary one; the process is not ended
// by SIGXFSZ.
TEST_F(MachineOutputFile, FailedWriteKeepsTheOldFile) {
    Put(path_, "old contents");
    const std::string big(64 << 10, 'x');
    std::string error;
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(machine::WriteWholeFile(path_, big, error));
    }
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_EQ(ReadWholeFile(path_), "old contents");
    EXPECT_EQ(Names(), std::vector<std::string>{"shot.png"});

    // The same in pieces, as an encoder writes them, checked at the end.
    OutputFile out;
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(out.Open(path_));
        for (int i = 0; i < 16; ++i) out.Write(big.substr(0, 1000));
        EXPECT_FALSE(out.Commit());
    }
    EXPECT_NE(out.Error().find("File too large"), std::string::npos) << out.Error();
    EXPECT_EQ(ReadWholeFile(path_), "old contents");
    EXPECT_EQ(Names(), std::vector<std::string>{"shot.png"});
}

TEST_F(MachineOutputFile, ImpossibleDestinationsAreReported) {
    std::string error;
    EXPECT_FALSE(machine::WriteWholeFile(dir_ + "/missing/shot.png", "x", error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    ASSERT_EQ(mkdir((dir_ + "/folder").c_str(), 0755), 0);
    EXPECT_FALSE(machine::WriteWholeFile(dir_ + "/folder", "x", error));
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(dir_ + "/folder"));
}

// What a replaced file was stays: its permissions, a link that named it, a
// device that is written rather than replaced.
TEST_F(MachineOutputFile, ReplacementKeepsWhatTheDestinationWas) {
    Put(path_, "old");
    ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
    Put(path_, "new");
    struct stat st;
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const std::string link = dir_ + "/link.png";
    ASSERT_EQ(symlink("shot.png", link.c_str()), 0);
    Put(link, "through the link");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadWholeFile(path_), "through the link");

    Put("/dev/null", "discarded");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A FIFO is written, not replaced; one that nobody reads fails at once
// instead of waiting for a reader.
TEST_F(MachineOutputFile, FifoIsWrittenWhenReadAndRefusedWhenNot) {
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    alarm(20);  // a blocked open ends the test instead of hanging it
    std::string error;
    EXPECT_FALSE(machine::WriteWholeFile(fifo, "x", error));
    EXPECT_NE(error.find("nobody reads"), std::string::npos) << error;
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(machine::WriteWholeFile(fifo, "through", error)) << error;
    char got[16] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 7);
    EXPECT_STREQ(got, "through");
    close(reader);
    alarm(0);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

}  // namespace
}  // namespace orbex::testing
