// Two starts of the game's executable at once, on a first start where both
// would build the bundles: exactly one gets the game, the other ends at once
// with status 1 and "7 Tolvane already running".

#include "WholeProgram.h"

#include "platform/KeyStore.h"

#include <sys/file.h>

using namespace wholetest;

namespace {

struct TwoStartsTest : WholeProgramTest {};

} // namespace

TEST_F(TwoStartsTest, ExactlyOneOfTwoStartsAtOnceGetsTheGame) {
    // With a runtime folder the lock lies there; without, in the data
    // folder, which neither start has made yet.
    struct Case {
        const char* name;
        bool runtimeDir;
    };
    const Case cases[] = {{"runtime", true}, {"nort", false}};
    struct Home {
        fs::path root;
        fs::path lock;
        fs::path key;
        std::vector<std::string> env;
        std::vector<std::unique_ptr<GameProcess>> games;
    };
    std::vector<Home> homes;
    for (const Case& c : cases) {
        Home h;
        h.root = dir.path / c.name;
        MakeWorkFolder(h.root / "work");
        // No splash, so that the winner is soon at the loading's end.
        TKeyStore((h.root / "config/7Tolvane/registry").string(), "Software\\7Tolvane")
            .WriteInteger("SplashScreen", 0);
        h.key = h.root / "config/7Tolvane/registry/Software/7Tolvane";
        h.lock = c.runtimeDir ? h.root / "run/7Tolvane.lock" : h.root / "data/7Tolvane/7Tolvane.lock";
        fs::create_directories(h.root / "run");
        for (const std::string& e : Environment()) {
            const std::string name = e.substr(0, e.find('='));
            if (name != "HOME" && name != "XDG_DATA_HOME" && name != "XDG_CONFIG_HOME" &&
                name != "XDG_RUNTIME_DIR")
                h.env.push_back(e);
        }
        h.env.push_back("HOME=" + h.root.string());
        h.env.push_back("XDG_DATA_HOME=" + (h.root / "data").string());
        h.env.push_back("XDG_CONFIG_HOME=" + (h.root / "config").string());
        if (c.runtimeDir)
            h.env.push_back("XDG_RUNTIME_DIR=" + (h.root / "run").string());
        homes.push_back(std::move(h));
    }
    // Both pairs at once, each start right after the other.
    for (Home& h : homes) {
        fs::current_path(h.root / "work");
        for (int i = 0; i < 2; ++i)
            h.games.push_back(std::make_unique<GameProcess>(h.env));
    }
    for (size_t k = 0; k < homes.size(); ++k) {
        Home& h = homes[k];
        SCOPED_TRACE(cases[k].name);
        // The loser ends at once, having touched nothing.
        const auto start = Clocks::now();
        std::vector<GameProcess*> running;
        for (;;) {
            running.clear();
            for (auto& g : h.games)
                if (g->Running())
                    running.push_back(g.get());
            if (running.size() < 2 || Clocks::now() - start > std::chrono::seconds(120))
                break;
            ::usleep(10000);
        }
        ASSERT_EQ(running.size(), 1u);
        for (auto& g : h.games)
            if (g.get() != running[0]) {
                EXPECT_EQ(g->Wait(), 1);
                EXPECT_EQ(g->Err(), "7 Tolvane already running\n");
            }
        // The winner builds the bundles and reaches the loading's end, which
        // writes the loading time, holding the lock all the while.
        GameProcess& winner = *running[0];
        while (winner.Running() && !fs::exists(h.key / "EstimateLoadingTime") &&
               Clocks::now() - start < std::chrono::seconds(240))
            ::usleep(20000);
        ASSERT_TRUE(winner.Running()) << winner.Err();
        EXPECT_TRUE(fs::exists(h.key / "EstimateLoadingTime"));
        OwnedFd lock(::open(h.lock.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_GE(lock.fd, 0) << h.lock;
        EXPECT_NE(::flock(lock.fd, LOCK_EX | LOCK_NB), 0) << "the winner holds the lock";
        int bundles = 0;
        for (auto& e : fs::directory_iterator(h.root / "data/7Tolvane"))
            bundles += e.path().extension() == ".pak";
        EXPECT_EQ(bundles, 8);
        winner.Kill();
        EXPECT_EQ(winner.Err(), "");
        EXPECT_EQ(::flock(lock.fd, LOCK_EX | LOCK_NB), 0) << "the kernel freed the lock with the winner";
    }
}
