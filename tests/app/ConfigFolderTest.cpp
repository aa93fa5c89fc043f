// A configuration folder that cannot take a write (read-only, or as full as a
// full disk), at the start or from some moment of the game on, and folders
// that cannot be made: the program says what failed on standard error, ends
// with status 1 and no crash, and what was saved before stays as it was.

#include "WholeProgram.h"

#include "platform/KeyStore.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

using namespace wholetest;

namespace {

// Makes a folder refuse every change: by its mode for a user, by the
// immutable flag for root (whom the mode does not stop), where the file
// system lets root set it.
struct ReadOnlyFolder {
    fs::path Path;

    bool Make() const {
        if (::geteuid() != 0)
            return ::chmod(Path.c_str(), 0500) == 0;
        return SetImmutable(true);
    }
    // Undone from the parent whatever the child did.
    void Undo() const {
        if (::geteuid() == 0)
            SetImmutable(false);
        ::chmod(Path.c_str(), 0700);
    }
    ~ReadOnlyFolder() { Undo(); }

    bool SetImmutable(bool on) const {
        int fd = ::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }
    // Whether a file can still be made in the folder.
    bool Writable() const {
        const fs::path probe = Path / "probe";
        int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
        ::unlink(probe.c_str());
        return true;
    }
};

// No file can grow past 0 bytes from here on in this process: every write
// fails as on a full disk (EFBIG where a full disk gives ENOSPC).
void FillTheDisk() {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &lim);
}

enum class Fault { ReadOnly, Full };

struct ConfigFolderTest : WholeProgramTest {
    ReadOnlyFolder key{KeyFolder()};
    std::string data; // "Data" of the first start

    // A finished first start (bundles, cached sounds, "Tolvane.cfg", "Data"),
    // the splash switched off for the starts of the game's executable.
    void SetUp() override {
        WholeProgramTest::SetUp();
        SessionPlan plan;
        plan.Music = 31;
        plan.Sound = 62;
        plan.ScoreName = "Kept";
        plan.Score = 4242;
        const ChildResult r = RunSession(plan);
        ASSERT_EQ(r.Status, 0) << r.Describe();
        data = r.BlocksOf(MarkSaving).at(0);
        TKeyStore(KeyFolder().parent_path().parent_path().string(), "Software\\7Tolvane")
            .WriteInteger("SplashScreen", 0);
        ASSERT_EQ(RawValue("Data"), "binary\n" + data);
    }

    // Why a write fails: the file size limit, the immutable flag (root) or
    // the folder's mode.
    static std::string Reason(Fault fault) {
        return std::strerror(fault == Fault::Full ? EFBIG : ::geteuid() == 0 ? EPERM : EACCES);
    }

    bool CanMakeReadOnly() {
        if (!key.Make())
            return false;
        const bool refused = !key.Writable();
        key.Undo();
        return refused;
    }

    // What stays after any of these faults: "Data" as saved, no temporary,
    // and a start without the fault reads "Data" back and runs.
    void ExpectNothingLost(const std::string& what) {
        EXPECT_EQ(RawValue("Data"), "binary\n" + data) << what;
        const auto temps = Temporaries();
        EXPECT_TRUE(temps.empty()) << what << ": " << temps.front();
        SessionPlan verify;
        verify.Verify = true;
        const ChildResult r = RunSession(verify);
        ASSERT_EQ(r.Status, 0) << what << ": " << r.Describe();
        EXPECT_EQ(r.BlocksOf(MarkApplied).at(0), data) << what;
    }

    // The game's executable started with the fault in place: it ends where
    // the loading's end writes its time, saying which value could not be
    // written and why.
    void FromTheStart(Fault fault) {
        std::optional<rlim_t> limit;
        if (fault == Fault::ReadOnly) {
            ASSERT_TRUE(key.Make());
        } else {
            // The configuration is read from "Tolvane.cfg" alone, so that the
            // value store is the only place written to.
            fs::rename(WorkDir() / "Config.xml", dir.path / "Config.xml");
            limit = 0;
        }
        GameProcess game(Environment(), limit);
        const int status = game.Wait();
        key.Undo();
        if (fault == Fault::Full)
            fs::rename(dir.path / "Config.xml", WorkDir() / "Config.xml");
        const std::string err = game.Err();
        EXPECT_EQ(status, 1) << err;
        const std::string value = (KeyFolder() / "EstimateLoadingTime").string();
        EXPECT_NE(err.find("\"" + value + "\": " + Reason(fault)), std::string::npos) << err;
        EXPECT_NE(err.find("Cannot save the players' data: "), std::string::npos) << err;
        ExpectNothingLost(err);
    }

    // A session whose folder takes no more writes once the game runs: the
    // close says what it could not save, ends with status 1, and "Data"
    // stays as it was.
    void DuringTheGame(Fault fault) {
        SessionPlan plan;
        plan.Music = 5;
        plan.Sound = 7;
        plan.ScoreName = "Lost";
        plan.Score = 99999;
        bool made = false;
        plan.WhenRunning = [&] {
            if (fault == Fault::Full)
                FillTheDisk();
            else
                made = key.Make();
        };
        const ChildResult r = RunSession(plan);
        key.Undo();
        EXPECT_EQ(r.Status, 1) << r.Describe();
        EXPECT_EQ(r.Marks, "SRDE") << r.Describe();
        for (const char* value : {"FullScreen", "Data"})
            EXPECT_NE(r.Err.find("\"" + (KeyFolder() / value).string() + "\": " + Reason(fault)),
                      std::string::npos)
                << value << ": " << r.Err;
        EXPECT_NE(r.Err.find("Cannot save the settings: "), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find("Cannot save the players' data: "), std::string::npos) << r.Err;
        ExpectNothingLost(r.Err);
    }
};

} // namespace

TEST_F(ConfigFolderTest, AFullFolderAtTheStartEndsTheGameWithAClearMessageAndKeepsData) {
    FromTheStart(Fault::Full);
}

TEST_F(ConfigFolderTest, AReadOnlyFolderAtTheStartEndsTheGameWithAClearMessageAndKeepsData) {
    if (!CanMakeReadOnly())
        GTEST_SKIP() << "no way to make a folder read-only for this user here";
    FromTheStart(Fault::ReadOnly);
}

TEST_F(ConfigFolderTest, AFolderFillingDuringTheGameKeepsDataAndTheCloseSaysWhatWasNotSaved) {
    DuringTheGame(Fault::Full);
}

TEST_F(ConfigFolderTest, AFolderTurningReadOnlyDuringTheGameKeepsDataAndTheCloseSaysWhatWasNotSaved) {
    if (!CanMakeReadOnly())
        GTEST_SKIP() << "no way to make a folder read-only for this user here";
    DuringTheGame(Fault::ReadOnly);
}

// Folders that cannot be made because a file stands where they must be: the
// start says so and ends with status 1, also where the instance lock would
// lie in the data folder.
TEST_F(ConfigFolderTest, AFileWhereAFolderMustBeEndsTheStartWithAMessage) {
    struct Case {
        const char* what;
        fs::path blocked; // made a file
        bool runtimeDir;
        std::string message;
    };
    const Case cases[] = {
        {"the value store's folder", dir.path / "config/7Tolvane", true, "TGRegistry.Create failed\n"},
        {"the data folder, holding the lock", dir.path / "data", false,
         "Cannot create folder \"" + (dir.path / "data").string() + "\": " + std::strerror(ENOTDIR) + "\n"},
        {"the data folder", dir.path / "data", true,
         "Cannot create folder \"" + (dir.path / "data").string() + "\": " + std::strerror(ENOTDIR) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path aside = dir.path / "aside";
        fs::rename(c.blocked, aside);
        FileIO::WriteFileAtomic(c.blocked.string(), "a file");
        std::vector<std::string> env;
        for (const std::string& e : Environment())
            if (c.runtimeDir || !e.starts_with("XDG_RUNTIME_DIR="))
                env.push_back(e);
        GameProcess game(env);
        EXPECT_EQ(game.Wait(), 1);
        EXPECT_EQ(game.Err(), c.message);
        fs::remove(c.blocked);
        fs::rename(aside, c.blocked);
        EXPECT_EQ(RawValue("Data"), "binary\n" + data);
    }
}
