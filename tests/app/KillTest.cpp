// The program killed (SIGKILL) at random moments of a scripted session, many
// times over: after every kill the files are whole ("Data" the old or the new
// value, every value file and cached sound whole, no temporary taken for a
// file), and the next start, left to run, reaches the running game with every
// bundle loading whole and "Data" read back as it was.

#include "WholeProgram.h"

#include <cstdlib>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sys/stat.h>

using namespace wholetest;

namespace {

// What the rounds saw, for the test's output.
struct Figures {
    int Rounds = 0;
    int Kills = 0;
    int EndedBeforeTheKill = 0;
    int DataOld = 0, DataNew = 0, DataAbsent = 0;
    int KillsAfterTheSaveBegan = 0; // the close had begun writing: old and new both allowed
    int KillsInAWrite = 0;          // at a temporary's creation
    int TemporariesLeft = 0;        // kills after which a temporary lay in a folder
    int TemporariesClearedByTheNextStart = 0;
    std::map<int, int> BundlesLeft; // bundle files after a kill -> kills
    int BundlesTakenAsTheyWere = 0; // bundle files the next start read without building them again
    int BundlesRebuilt = 0;
    int NextStartsRunning = 0;

    std::string Text() const {
        std::string s = std::to_string(Rounds) + " rounds, " + std::to_string(Kills) + " kills (" +
                        std::to_string(EndedBeforeTheKill) +
                        " sessions ended before their kill); after the kills " +
                        "\"Data\" was the old value " + std::to_string(DataOld) + " times, the new one " +
                        std::to_string(DataNew) + ", absent " + std::to_string(DataAbsent) + " (" +
                        std::to_string(KillsAfterTheSaveBegan) + " kills came during the close, " +
                        std::to_string(KillsInAWrite) + " in the middle of a write); a temporary left by " +
                        std::to_string(TemporariesLeft) + " kills and gone after the next start " +
                        std::to_string(TemporariesClearedByTheNextStart) + " times; bundle files left:";
        for (auto& [n, k] : BundlesLeft)
            s += " " + std::to_string(n) + " of 8 after " + std::to_string(k);
        s += "; the next starts read " + std::to_string(BundlesTakenAsTheyWere) +
             " bundles as they were, built " + std::to_string(BundlesRebuilt) +
             " afresh, and reached the running game " + std::to_string(NextStartsRunning) + " times";
        return s;
    }
};

// Which file a name stands for, and its version: the program never changes a
// file in place, so a file of the same stamp holds the same bytes.
struct FileStamp {
    dev_t Dev = 0;
    ino_t Ino = 0;
    off_t Size = 0;
    int64_t MTime = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return {};
    return FileStamp{st.st_dev, st.st_ino, st.st_size,
                     static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The bundle id of a bundle file's name ("level03.32.pak": "level03").
std::string BundleIdOf(const std::string& fileName) {
    return fileName.substr(0, fileName.find('.'));
}

uint32_t Le32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

struct KillTest : WholeProgramTest {
    std::mt19937 rng{Seed()};
    Figures fig;
    // "Data" as the last finished start left it (nullopt: none).
    std::optional<std::string> data;
    // "Tolvane.cfg" as every start writes it.
    std::string cfg;

    static unsigned Seed() {
        const char* s = std::getenv("TOLVANE_KILL_SEED");
        return s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : 20240611u;
    }

    double Uniform(double hi) { return std::uniform_real_distribution<double>(0, hi)(rng); }

    SessionPlan RandomPlan(int round) {
        SessionPlan p;
        p.NamedTemporaries = rng() % 2 == 0;
        p.Music = static_cast<int>(rng() % 101);
        p.Sound = static_cast<int>(rng() % 101);
        p.ScoreName = "Round " + std::to_string(round);
        p.Score = 1000 + static_cast<int>(rng() % 100000);
        return p;
    }

    // The bundle files (by name) that a start read whole, as they were then.
    std::map<std::string, FileStamp> readWhole;
    // "Data" of a start that began afresh.
    std::optional<std::string> defaults;

    std::map<std::string, FileStamp> Bundles() const {
        std::map<std::string, FileStamp> out;
        if (!fs::exists(DataDir()))
            return out;
        for (auto& e : fs::directory_iterator(DataDir()))
            if (e.path().extension() == ".pak")
                out[e.path().filename().string()] = StampOf(e.path());
        return out;
    }

    // The files after a kill (or any end): every value file whole and of its
    // type, "Data" one of Allowed (nullopt standing for "absent"), every cached
    // sound whole, "Tolvane.cfg" whole. Returns the "Data" found.
    std::optional<std::string> CheckFiles(const std::vector<std::optional<std::string>>& allowed,
                                          const std::string& what) {
        std::optional<std::string> found;
        if (fs::exists(KeyFolder())) {
            const std::regex integer("integer\n-?[0-9]+\n");
            for (auto& e : fs::directory_iterator(KeyFolder())) {
                const std::string name = e.path().filename().string();
                const std::string text = ReadText(e.path());
                if (name.starts_with(".tolvane-tmp-"))
                    continue; // counted below; no value is read from it
                if (name == "Data") {
                    EXPECT_TRUE(text.starts_with("binary\n")) << what;
                    found = text.substr(std::min<size_t>(7, text.size()));
                } else if (name == "FullScreen" || name == "EstimateLoadingTime") {
                    EXPECT_TRUE(std::regex_match(text, integer)) << what << ": " << name << " = " << text;
                } else {
                    ADD_FAILURE() << what << ": an unexpected value file " << name;
                }
            }
        }
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), found), allowed.end())
            << what << ": \"Data\" is neither the old nor the new value ("
            << (found ? std::to_string(found->size()) + " bytes" : "absent") << ")";
        if (fs::exists(DataDir()))
            for (auto& e : fs::recursive_directory_iterator(DataDir())) {
                if (e.path().extension() != ".wav")
                    continue;
                const std::string wav = ReadText(e.path());
                EXPECT_TRUE(wav.size() >= 44 && wav.compare(0, 4, "RIFF") == 0 &&
                            wav.compare(8, 4, "WAVE") == 0 && Le32(wav, 4) == wav.size() - 8)
                    << what << ": a cached sound is not whole: " << e.path();
            }
        const fs::path cfgFile = WorkDir() / "Tolvane.cfg";
        if (!cfg.empty() && fs::exists(cfgFile)) {
            EXPECT_EQ(ReadText(cfgFile), cfg) << what << ": Tolvane.cfg";
        }
        return found;
    }

    // A start left to run after a kill: it reaches the running game, every
    // bundle file reads whole (those read whole before and not written since
    // are not read again) and "Data" is as it was, or afresh when the start
    // had to build bundles; the temporaries are gone.
    void Verify(const std::string& what, const std::map<std::string, FileStamp>& bundlesBefore,
                bool hadTemporaries) {
        SessionPlan plan;
        plan.Verify = true;
        // What the start will read: the files there now, and those it builds.
        std::set<std::string> check;
        for (auto& [name, stamp] : bundlesBefore)
            if (readWhole.count(name) == 0 || readWhole[name] != stamp)
                check.insert(BundleIdOf(name));
        const bool afresh = bundlesBefore.size() < std::size(BundleIds);
        if (afresh)
            check.insert(std::begin(BundleIds), std::end(BundleIds));
        plan.CheckBundles.assign(check.begin(), check.end());
        const ChildResult r = RunSession(plan);
        ASSERT_EQ(r.Status, 0) << what << ": the next start failed: " << r.Describe();
        ASSERT_EQ(r.Marks, "SR" + std::string(check.size(), MarkBundle) + "ADE") << what;
        EXPECT_EQ(r.Err, "") << what;
        const auto after = Bundles();
        EXPECT_EQ(after.size(), std::size(BundleIds)) << what;
        for (const std::string& b : r.BlocksOf(MarkBundle))
            EXPECT_TRUE(b.ends_with("=ok")) << what << ": " << b;
        for (auto& [name, stamp] : after) {
            if (check.count(BundleIdOf(name)))
                readWhole[name] = stamp;
            EXPECT_EQ(readWhole[name], stamp) << what << ": " << name << " was not read whole";
            auto it = bundlesBefore.find(name);
            if (it != bundlesBefore.end() && it->second == stamp)
                ++fig.BundlesTakenAsTheyWere;
            else
                ++fig.BundlesRebuilt;
        }
        const std::string applied = r.BlocksOf(MarkApplied).at(0);
        if (afresh) {
            EXPECT_EQ(applied.substr(0, 4), std::string("\x02\x64\x02\x4B", 4))
                << what << ": the default volumes, effects 100 and music 75";
            if (!defaults)
                defaults = applied;
            EXPECT_EQ(applied, *defaults) << what << ": a start that builds the bundles begins afresh";
        } else if (data) {
            EXPECT_EQ(applied, *data) << what << ": the next start did not read \"Data\" back as it was";
        }
        EXPECT_EQ(RawValue("Data"), "binary\n" + applied) << what;
        data = applied;
        ++fig.NextStartsRunning;
        const auto temps = Temporaries();
        EXPECT_TRUE(temps.empty()) << what << ": a temporary is left after the next start: " << temps.front();
        if (hadTemporaries && temps.empty())
            ++fig.TemporariesClearedByTheNextStart;
    }

    // One round: a session killed as Kill says (a first start when Fresh),
    // the files checked, and the next start left to run.
    void Round(int round, bool fresh, KillAt kill) {
        const std::string what =
            "round " + std::to_string(round) + (fresh ? " (first start)" : "") + ", kill " +
            (kill.AtTemporary
                 ? "at temporary " + std::to_string(kill.AtTemporary)
                 : std::to_string(kill.Seconds) + " s after " +
                       (kill.After ? std::string("mark ") + kill.After : std::string("the start")));
        if (fresh)
            for (auto& e : fs::directory_iterator(DataDir()))
                fs::remove_all(e.path());
        SessionPlan plan = RandomPlan(round);
        if (fresh && kill.AtTemporary)
            plan.NamedTemporaries = true; // new bundles get a temporary only then
        const ChildResult r = RunSession(plan, kill);
        ++fig.Rounds;
        if (!r.Killed) {
            ASSERT_EQ(r.Status, 0) << what << ": " << r.Describe();
            ++fig.EndedBeforeTheKill;
        } else {
            ++fig.Kills;
            if (kill.AtTemporary)
                ++fig.KillsInAWrite;
        }
        std::vector<std::optional<std::string>> allowed{data};
        const auto saving = r.BlocksOf(MarkSaving);
        if (!saving.empty()) {
            allowed.push_back(saving[0]);
            if (r.Killed)
                ++fig.KillsAfterTheSaveBegan;
        }
        if (fresh)
            allowed.push_back(std::nullopt); // building the bundles starts "Data" afresh
        const std::optional<std::string> found = CheckFiles(allowed, what);
        if (r.Killed) {
            if (found && found == data)
                ++fig.DataOld;
            else if (found)
                ++fig.DataNew;
            else
                ++fig.DataAbsent;
        }
        if (!r.Killed) {
            EXPECT_EQ(found, saving.at(0)) << what;
        }
        data = found;
        const auto bundles = Bundles();
        if (r.Killed)
            ++fig.BundlesLeft[static_cast<int>(bundles.size())];
        const bool temps = !Temporaries().empty();
        if (temps)
            ++fig.TemporariesLeft;
        Verify(what, bundles, temps);
    }

    // An unkilled session (a first start when the data folder is empty).
    ChildResult Calibrate() {
        SessionPlan plan = RandomPlan(0);
        ChildResult r = RunSession(plan);
        EXPECT_EQ(r.Status, 0) << r.Describe();
        EXPECT_EQ(r.Marks, "SRDE");
        data = RawValue("Data").value_or("binary\n").substr(7);
        cfg = ReadText(WorkDir() / "Tolvane.cfg");
        EXPECT_FALSE(cfg.empty());
        return r;
    }
};

} // namespace

// Kills while the first start decodes the sounds and builds the bundles: the
// next start builds what is missing and runs.
TEST_F(KillTest, KillsDuringTheFirstStartLeaveNothingTornAndTheNextStartBuildsAndRuns) {
    const ChildResult cal = Calibrate();
    ASSERT_EQ(cal.Status, 0);
    const double startUp = *cal.TimeOf(MarkRunning);
    const int rounds = Sanitized ? 2 : 3;
    for (int i = 1; i <= rounds && !HasFatalFailure(); ++i) {
        // Every other kill in the middle of a bundle's write (the first
        // temporary is the configuration's).
        if (i % 2)
            Round(i, true, KillAt{0, Uniform(startUp)});
        else
            Round(i, true, KillAt{0, -1, 2 + static_cast<int>(rng() % 8)});
    }
    EXPECT_EQ(fig.NextStartsRunning, fig.Rounds);
    std::printf("first starts killed: %s\n", fig.Text().c_str());
    RecordProperty("figures", fig.Text());
}

// Kills during later sessions: the start-up (the configuration and the
// loading-time estimate written) and the close (the settings and "Data").
TEST_F(KillTest, KillsDuringLaterSessionsLeaveDataOldOrNewAndTheNextStartRuns) {
    Calibrate(); // the first start
    const ChildResult cal = Calibrate();
    ASSERT_EQ(cal.Status, 0);
    const double startUp = *cal.TimeOf(MarkRunning);
    const double close = *cal.TimeOf(MarkClosed) - *cal.TimeOf(MarkSaving);
    const int rounds = Sanitized ? 6 : 12;
    for (int i = 1; i <= rounds && !HasFatalFailure(); ++i) {
        // A third of the kills in the start-up, a third in the close that
        // saves, a third in the middle of one of the session's four writes
        // (the configuration, the loading time, the settings, "Data").
        if (i % 3 == 1)
            Round(i, false, KillAt{0, Uniform(startUp)});
        else if (i % 3 == 2)
            Round(i, false, KillAt{MarkSaving, Uniform(close * 1.2)});
        else
            Round(i, false, KillAt{0, -1, 1 + static_cast<int>(rng() % 4)});
    }
    EXPECT_EQ(fig.NextStartsRunning, fig.Rounds);
    std::printf("later sessions killed: %s\n", fig.Text().c_str());
    RecordProperty("figures", fig.Text());
}
