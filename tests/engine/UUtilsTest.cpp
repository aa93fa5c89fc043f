/*
 * Exercises the utility functions: number text, error reports, frame timing, random numbers, the
 * global lock, file copying, the data folder and the single-instance check. Several of them keep
 * process-wide state, such as the last Direct3D result, the tick source and the random seed, so
 * the tests set that state before they rely on it. Temporary folders and scoped environment
 * variables keep the file tests away from the user's own data, and the instance test forks real
 * processes.
 */
#include "engine/UUtils.h"
#include "tests/TestSupport.h"

#include "platform/Clock.h"
#include "platform/FileIO.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Replaces the clock's tick source with a number the test sets by hand. The installed function
// captures this object's address, so the destructor has to remove it before the object goes away.
struct FakeTick {
    uint32_t now = 0;
    FakeTick() {
        Clock::SetTickSource([this] { return now; });
    }
    ~FakeTick() { Clock::SetTickSource({}); }
};

} // namespace

TEST(UUtils, IntToStr2PadsEverythingBelowTen) {
    // The test for padding is n < 10, not the number of digits, so -3 gets a zero in front of its
    // sign.
    struct Case {
        int n;
        const char* text;
    } cases[] = {{0, "00"}, {7, "07"}, {9, "09"}, {10, "10"}, {12, "12"}, {-3, "0-3"}, {123, "123"}};
    for (auto c : cases)
        EXPECT_EQ(UUtils::IntToStr2(c.n), c.text) << c.n;
}

TEST(UUtils, StrToFloatCommaReadsDecimalCommaOnly) {
    // Blanks around the number are accepted but not inside it, and digits on one side of the comma
    // are enough: "+3," and ",5" pass, a lone "," does not.
    struct Ok {
        const char* text;
        double value;
    } good[] = {{"0,5", 0.5}, {" 1,25 ", 1.25}, {"-2", -2.0},  {"+3,", 3.0},
                {",5", 0.5},  {"1,5e2", 150.0}, {"2E-1", 0.2}, {"\t7\r", 7.0}};
    for (auto c : good)
        EXPECT_DOUBLE_EQ(UUtils::StrToFloatComma(c.text), c.value) << c.text;
    for (const char* bad : {"0.5", "", " ", "abc", "1,2,3", "1e", "--1", "1 2", ","}) {
        EXPECT_THROW(UUtils::StrToFloatComma(bad), EConvertError) << bad;
    }
    try {
        UUtils::StrToFloatComma("0.5");
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'0.5' is not a valid floating point value");
    }
}

TEST(UUtils, AssertionTextCarriesModuleLineAddressAndLastD3DResult) {
    // D3DCheck remembers its argument, which the assertion text then reports as the last error.
    UUtils::D3DCheck(-2005530516);
    try {
        UUtils::AssertHandler("Boom", "UD3DDevice", 42, 0x1A2B);
        FAIL();
    } catch (const EError& e) {
        // The printed address is one below the one passed in: 1A2B becomes 1A2A.
        EXPECT_STREQ(e.what(), "Boom (UD3DDevice, line 42, address $1A2A, D3DLastError: -2005530516)");
    }
    UUtils::D3DCheck(0);
    try {
        TOLVANE_ASSERT(1 + 1 == 3);
        FAIL();
    } catch (const EError& e) {
        std::string text = e.what();
        // Searching from position 0 makes this a prefix check. The line number is left out because
        // it moves with edits to this file.
        EXPECT_EQ(text.rfind("Assertion failure (UUtilsTest, line ", 0), 0u) << text;
        EXPECT_NE(text.find(", D3DLastError: 0)"), std::string::npos) << text;
    }
}

TEST(UUtils, D3DCheckAcceptsOnlyZero) {
    EXPECT_TRUE(UUtils::D3DCheck(0));
    EXPECT_EQ(UUtils::D3DLastErrorStr(), "0");
    EXPECT_FALSE(UUtils::D3DCheck(1));
    EXPECT_EQ(UUtils::D3DLastError(), 1);
    EXPECT_FALSE(UUtils::D3DCheck(-5));
    EXPECT_EQ(UUtils::D3DLastErrorStr(), "-5");
    // Leaves zero as the remembered result, since it outlives this test.
    UUtils::D3DCheck(0);
}

TEST(UUtils, FrameClockMeasuresTicksAcrossTheWrap) {
    FakeTick tick;
    tick.now = 1000;
    // Takes the current tick as the start and sets the frame time to zero. Later changes of the
    // tick count only once UpdateFrameTimer is called, and the result is in seconds: 1020 - 1000 =
    // 20 ms gives 0.02.
    UUtils::ResetFrameTimer();
    EXPECT_EQ(UUtils::FrameTime(), 0.0);
    UUtils::UpdateFrameTimer();
    EXPECT_EQ(UUtils::FrameTime(), 0.0); // same millisecond
    tick.now = 1020;
    UUtils::UpdateFrameTimer();
    EXPECT_DOUBLE_EQ(UUtils::FrameTime(), 0.02);
    double up = 1.0, down = 1.0;
    UUtils::AddFrameTime(up);
    UUtils::SubFrameTime(down);
    EXPECT_DOUBLE_EQ(up, 1.02);
    EXPECT_DOUBLE_EQ(down, 0.98);
    // 16 ticks remain before the 32-bit counter wraps and 16 follow, so unsigned subtraction gives
    // 0x10 - 0xFFFFFFF0 = 32.
    tick.now = 0xFFFFFFF0u;
    UUtils::ResetFrameTimer();
    tick.now = 0x10; // wrapped: 32 ms later
    UUtils::UpdateFrameTimer();
    EXPECT_DOUBLE_EQ(UUtils::FrameTime(), 0.032);
}

TEST(UUtils, RandomHelpersStayInTheirBounds) {
    UUtils::SetRandSeed(1234);
    EXPECT_EQ(UUtils::RandomFloat(5, 5), 5.0);
    int trues = 0;
    for (int i = 0; i < 10000; ++i) {
        double f = UUtils::RandomFloat(0, 1);
        ASSERT_GE(f, 0.0);
        ASSERT_LT(f, 1.0);
        int r = UUtils::Random(7);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 7);
        trues += UUtils::RandomBool();
    }
    // 5000 is expected with a standard deviation of 50, so the limits lie ten deviations away. The
    // fixed seed also makes the run repeatable.
    EXPECT_GT(trues, 4500);
    EXPECT_LT(trues, 5500);
    UUtils::SetRandSeed(99);
    int a = UUtils::Random(1000000);
    UUtils::SetRandSeed(99);
    EXPECT_EQ(UUtils::Random(1000000), a);
}

TEST(UUtils, GlobalLockIsRecursiveAndExcludesOtherThreads) {
    UUtils::EnterGlobalLock();
    UUtils::EnterGlobalLock();
    UUtils::LeaveGlobalLock();
    // Still held once: another thread must wait until the last leave.
    std::atomic<bool> entered{false};
    std::thread other([&] {
        UUtils::GlobalLockGuard g;
        entered = true;
    });
    // Gives the other thread time to reach the lock, so that a lock wrongly freed by the first
    // leave would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered.load());
    // Must come before the join, because the other thread cannot end while this one still holds
    // the lock.
    UUtils::LeaveGlobalLock();
    other.join();
    EXPECT_TRUE(entered.load());
}

TEST(UUtils, CopyListLineGrammar) {
    using V = std::vector<std::string>;
    // Fields are split by a comma or a run of blanks, and blanks around a comma belong to that one
    // separator. Quotes keep blanks inside a field, and a doubled quote stands for one. A comma
    // with nothing after it still yields an empty field, while a blank line yields no fields at
    // all.
    struct Case {
        std::string line;
        V fields;
    } cases[] = {
        {"a.txt,b.txt", {"a.txt", "b.txt"}},
        {"  a.txt   b.txt  ", {"a.txt", "b.txt"}},
        {"a.txt , b.txt", {"a.txt", "b.txt"}},
        {"\"my file.txt\",out/b.txt", {"my file.txt", "out/b.txt"}},
        {"my file.txt,out/b.txt", {"my", "file.txt", "out/b.txt"}},
        {"\"say \"\"hi\"\".txt\" x", {"say \"hi\".txt", "x"}},
        {"a,", {"a", ""}},
        {"a,,b", {"a", "", "b"}},
        {"a b c d", {"a", "b", "c", "d"}},
        {"", {}},
        {"   \t ", {}},
        {std::string("a b\0c d", 7), {"a", "b"}}, // a NUL byte ends the line
    };
    for (const auto& c : cases)
        EXPECT_EQ(UUtils::SplitCopyListLine(c.line), c.fields) << c.line;
}

TEST(UUtils, CopyFilesFromListCopiesEachPair) {
    TempDir dir;
    FileIO::WriteFileAtomic(dir / "with blank.txt", "first");
    // The explicit length keeps the leading NUL, which would otherwise end the literal, so the
    // copy is checked on binary data.
    FileIO::WriteFileAtomic(dir / "two.bin", std::string("\0\1\2", 3));
    fs::create_directory(dir.path / "out");
    // Mixes both line endings, an empty line that must be skipped, a quoted path with a blank and
    // a third field that is ignored.
    std::string list = "\"" + (dir / "with blank.txt") + "\"," + (dir / "out/one.txt") + "\r\n\r\n" +
                       (dir / "two.bin") + " " + (dir / "out/two.bin") + " ignored\n";
    FileIO::WriteFileAtomic(dir / "extract.lst", list);
    UUtils::CopyFilesFromList(dir / "extract.lst");
    EXPECT_EQ(FileIO::ReadWholeFile(dir / "out/one.txt"), "first");
    EXPECT_EQ(FileIO::ReadWholeFile(dir / "out/two.bin"), std::string("\0\1\2", 3));
}

TEST(UUtils, CopyFailuresNameBothPaths) {
    TempDir dir;
    std::string src = dir / "missing.txt", dst = dir / "dst.txt";
    try {
        UUtils::CopyFile(src, dst);
        FAIL();
    } catch (const EError& e) {
        // Compares the start of the message only, so a reason may follow the two paths.
        EXPECT_EQ(std::string(e.what()).rfind("CopyFile failed: \"" + src + "\" -> \"" + dst + "\"", 0), 0u);
    }
    EXPECT_FALSE(fs::exists(dst));
    FileIO::WriteFileAtomic(dir / "a.txt", "x");
    // Copying does not create missing target folders.
    EXPECT_THROW(UUtils::CopyFile(dir / "a.txt", dir / "no/such/folder.txt"), EError);

    // A line with a single path has no target, and the error must say which line it was.
    FileIO::WriteFileAtomic(dir / "one.lst", (dir / "a.txt") + "\n");
    try {
        UUtils::CopyFilesFromList(dir / "one.lst");
        FAIL();
    } catch (const EError& e) {
        EXPECT_NE(std::string(e.what()).find("line 1"), std::string::npos) << e.what();
    }
    EXPECT_THROW(UUtils::CopyFilesFromList(dir / "none.lst"), EInOutError);
}

TEST(UUtils, DataFolderFollowsXdgDataHome) {
    TempDir dir;
    ScopedEnv data("XDG_DATA_HOME", (dir / "share").c_str());
    EXPECT_EQ(UUtils::GetDataFolder(), (dir / "share") + "/7Tolvane/");
    EXPECT_TRUE(fs::is_directory(dir.path / "share/7Tolvane"));
    // The folder is created on demand and is open to its owner alone.
    EXPECT_EQ(fs::status(dir.path / "share/7Tolvane").permissions() & fs::perms::all, fs::perms::owner_all);
    // A relative path in this variable is ignored, so the lookup falls back to .local/share under
    // HOME.
    ScopedEnv relative("XDG_DATA_HOME", "relative/path");
    ScopedEnv home("HOME", dir.path.c_str());
    EXPECT_EQ(UUtils::GetAppDataFolder(), dir / ".local/share");
}

TEST(UUtils, SecondProcessIsRefusedTheInstance) {
    TempDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path.c_str());
    // The process id keeps test runs going on at the same time from taking each other's instance
    // name.
    std::string name = "7Tolvane-test-" + std::to_string(::getpid());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t first = ::fork();
    if (first == 0) {
        // The first instance holds the lock until its parent kills it.
        char ok = UUtils::IsFirstInstance(name) ? 1 : 0;
        if (::write(ready[1], &ok, 1) != 1 || !ok)
            _exit(3);
        ::pause();
        _exit(0);
    }
    char ok = 0;
    // Blocks until the first child has reported, so the second one cannot start before the lock is
    // held.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    pid_t second = ::fork();
    // Uses _exit so that the child does not run the exit handlers it inherited from the test
    // program. Status 1 means it was refused.
    if (second == 0)
        _exit(UUtils::IsFirstInstance(name) ? 0 : 1);
    int status = 0;
    ::waitpid(second, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "second instance was not refused";
    ::kill(first, SIGKILL);
    ::waitpid(first, &status, 0);
    // Once the first is gone, the name is free again.
    EXPECT_TRUE(UUtils::IsFirstInstance(name));
}
