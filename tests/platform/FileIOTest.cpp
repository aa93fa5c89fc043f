/*
 * Writes files through FileIO in a temporary folder, reads them back and lists the folder, so that
 * both the content and any leftovers are checked. The fixture picks the kind of temporary before
 * each test and goes back to unnamed ones afterwards, because the setting is not tied to one
 * fixture object.
 */
#include "platform/FileIO.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// Runs the tests of a fixture once with unnamed temporaries and once with the
// named ones of file systems that lack them.
class FileIOAtomic : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { FileIO::UseUnnamedTemporaries(GetParam()); }
    void TearDown() override { FileIO::UseUnnamedTemporaries(true); }
    TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(Temporaries, FileIOAtomic, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

} // namespace

TEST_P(FileIOAtomic, WritesAndReplacesLeavingOnlyTheFile) {
    const std::string file = dir / "Tolvane.cfg";
    FileIO::WriteFileAtomic(file, "first");
    EXPECT_EQ(FileIO::ReadWholeFile(file), "first");
    // The length is given because the text holds a zero byte, at which a plain literal would end:
    // six letters, the zero and "x" make 8.
    FileIO::WriteFileAtomic(file, std::string("second\0x", 8));
    EXPECT_EQ(FileIO::ReadWholeFile(file), std::string("second\0x", 8));
    FileIO::WriteFileAtomic(file, "");
    EXPECT_EQ(FileIO::ReadWholeFile(file), "");
    EXPECT_EQ(Names(dir.path), std::set<std::string>{"Tolvane.cfg"});
}

TEST_P(FileIOAtomic, NameAtTheFileNameLimitWorks) {
    // 255 characters is the usual limit for one file name, so a temporary named by adding to the
    // destination's name would be too long to create.
    const std::string name(255, 'n');
    FileIO::WriteFileAtomic(dir / name, "one");
    FileIO::WriteFileAtomic(dir / name, "two");
    EXPECT_EQ(FileIO::ReadWholeFile(dir / name), "two");
    EXPECT_EQ(Names(dir.path), std::set<std::string>{name});
}

TEST_P(FileIOAtomic, FailureNamesTheDestinationAndLeavesNothing) {
    const std::string file = dir / "missing/x.bin";
    EXPECT_NE(ErrorText([&] { FileIO::WriteFileAtomic(file, "x"); }).find("\"" + file + "\""), std::string::npos);
    EXPECT_TRUE(Names(dir.path).empty());
}

TEST_P(FileIOAtomic, ClearsTheTemporariesOfDeadWritersOnly) {
    // One left by a killed writer (no lock on it) and one a live writer holds.
    std::ofstream(dir / ".tolvane-tmp-99999-3") << "partial";
    std::ofstream(dir / ".tolvane-tmp-12345-0") << "in progress";
    // A flock belongs to the open file, not to the process, so this one also holds against another
    // opening in the same process and can play the live writer.
    const int held = ::open((dir / ".tolvane-tmp-12345-0").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Files that only look alike stay too.
    std::ofstream(dir / "notes.tmp1_2") << "mine";

    FileIO::WriteFileAtomic(dir / "Tolvane.cfg", "data");
    EXPECT_EQ(Names(dir.path), (std::set<std::string>{".tolvane-tmp-12345-0", "Tolvane.cfg", "notes.tmp1_2"}));
    ::close(held);
    // With the descriptor closed the lock is gone, so the same file now counts as a dead writer's
    // and the next write removes it.
    FileIO::WriteFileAtomic(dir / "Tolvane.cfg", "data");
    EXPECT_EQ(Names(dir.path), (std::set<std::string>{"Tolvane.cfg", "notes.tmp1_2"}));
}

TEST_P(FileIOAtomic, WritersKilledAtRandomNeverTearTheFileNorLeaveTemporaries) {
    const std::string file = dir / "copy.bin";
    // Different letters and lengths make a mixture or a shortened file equal to neither.
    const std::string a(150000, 'a'), b(90000, 'b');
    FileIO::WriteFileAtomic(file, a);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> wait(0, 3000);
    for (int kill = 0; kill < 60; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop, so only the kill ends it and it cannot run on into
            // the parent's checks.
            for (int i = 0;; ++i)
                FileIO::WriteFileAtomic(file, i % 2 ? a : b);
        }
        ::usleep(static_cast<useconds_t>(wait(random)));
        ::kill(child, SIGKILL);
        // Waiting for the child makes sure it has ended before the file is read, so no write is
        // under way during the check.
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string now = FileIO::ReadWholeFile(file);
        ASSERT_TRUE(now == a || now == b) << "torn after kill " << kill << ": " << now.size() << " bytes";
    }
    // A killed writer may leave a temporary behind, and this last write has to clear it before the
    // folder is listed.
    FileIO::WriteFileAtomic(file, "last");
    EXPECT_EQ(Names(dir.path), std::set<std::string>{"copy.bin"});
    EXPECT_EQ(FileIO::ReadWholeFile(file), "last");
}
