// The demo working folder loaded the way the game loads it, with 32-bit and
// with 16-bit texture pages: every bundle built from its folders as on the
// first start (ProcessFolder for each folder, ApplyMasks, SavePack), the pool
// cleared, the bundle read back, and then every id the game needs looked up
// in the pool with its frame count and size; masks paired with their
// pictures, and every font made from the pool. The "loading" folder is read
// from its files, as at every start. And the "base" bundle read on a loading
// thread while frames go on being drawn.

#include "tests/engine/DrawFixtures.h"
#include "tests/tools/DemoFolder.h"
#include "tests/tools/DemoNeeds.h"

#include "engine/UFont.h"
#include "engine/USpritePool.h"
#include "platform/FileIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using demotest::Need;
using demotest::Shape;
using demotest::needs::Two;

// The demo folder as the current directory and a scratch data folder
// (XDG_DATA_HOME) for the bundles, both given back at the end.
class DemoRun {
public:
    DemoRun() {
        char tmpl[] = "/tmp/tolvane-demoload-XXXXXX";
        data_ = ::mkdtemp(tmpl);
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            oldData_ = old, hadData_ = true;
        ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
        oldCwd_ = fs::current_path();
        fs::current_path(TOLVANE_DEMO_DIR);
    }
    ~DemoRun() {
        fs::current_path(oldCwd_);
        if (hadData_)
            ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        fs::remove_all(data_, ec);
    }
    DemoRun(const DemoRun&) = delete;
    DemoRun& operator=(const DemoRun&) = delete;
    const fs::path& Data() const { return data_; }

private:
    fs::path data_, oldCwd_;
    std::string oldData_;
    bool hadData_ = false;
};

// One pack of a test: the "loading" pack, a level bundle, or a share of the
// "base" bundle's folders (built, saved and read back as "base" like the whole
// bundle, in parts so that the sanitizer build stays quick).
struct Pack {
    std::string name;
    std::string packId;
    std::vector<std::string> folders;
};

void PrintTo(const Pack& p, std::ostream* os) {
    *os << p.name;
}

std::vector<Pack> Packs() {
    const std::vector<std::string>& base = demotest::BaseFolders();
    std::vector<Pack> packs = {{"loading", "loading", {"loading"}}};
    const auto from = [&](const std::string& first, const std::string& last) {
        auto a = std::find(base.begin(), base.end(), first), b = std::find(base.begin(), base.end(), last);
        return std::vector<std::string>(a, b + 1);
    };
    packs.push_back({"base_menus", "base", from("ui/congrats", "ui/mainmenu")});
    packs.push_back({"base_dialogs", "base", from("ui/newplayer", "ui/highscores")});
    packs.push_back({"base_fonts_to_bricks", "base", from("fonts", "bricks")});
    packs.push_back({"base_characters", "base", {"characters"}});
    size_t shared = 0;
    for (const Pack& p : packs)
        shared += p.packId == "base" ? p.folders.size() : 0;
    EXPECT_EQ(shared, base.size()) << "every folder of the base bundle in one share";
    for (int l = 1; l <= 7; ++l)
        packs.push_back({"level" + Two(l), "level" + Two(l), {"levels/" + Two(l)}});
    return packs;
}

// What the pool holds of one sequence.
struct Held {
    std::string packId;
    int frames = 0, w = 0, h = 0;
    std::string mask; // the id of the sequence whose sprites are the masks, or ""
    bool operator==(const Held&) const = default;
};

std::map<std::string, Held> Snapshot(const TSpritePool& pool) {
    std::map<std::string, const TSequence*> byFirstSprite;
    for (const TSequenceEntry& e : pool.Sequences)
        if (e.Sequence->SpriteCount() > 0)
            byFirstSprite[e.Sequence->Id] = e.Sequence.get();
    std::map<std::string, Held> held;
    for (const TSequenceEntry& e : pool.Sequences) {
        const TSequence& s = *e.Sequence;
        Held h{e.PackId, s.SpriteCount(), s.Width, s.Height, ""};
        if (s.SpriteCount() > 0 && s.GetSprite(0)->Mask) {
            h.mask = "(own)";
            for (const auto& [id, other] : byFirstSprite)
                if (other->GetSprite(0) == s.GetSprite(0)->Mask)
                    h.mask = id;
        }
        EXPECT_TRUE(held.emplace(s.Id, h).second) << "two sequences of " << s.Id;
    }
    return held;
}

// The mask files of a folder: the image id each belongs to.
std::vector<std::string> MaskedIdsOf(const std::string& folder) {
    std::vector<std::string> ids;
    for (const auto& e : fs::directory_iterator(fs::path("graphics") / folder)) {
        const std::string name = e.path().filename().string();
        if (name.find("_a.") != std::string::npos)
            ids.push_back(
                USpritePool::MakeSequenceId("graphics/" + folder + "/" + name.substr(0, name.find("_a."))));
    }
    return ids;
}

class DemoThroughEngine : public testing::TestWithParam<std::tuple<int, Pack>> {};

TEST_P(DemoThroughEngine, BundleHoldsEveryIdTheGameNeeds) {
    const bool use32 = std::get<0>(GetParam()) == 32;
    const std::string packId = std::get<1>(GetParam()).packId;
    const bool bundled = packId != "loading";
    IXMLTolvaneType* config = demotest::DemoConfig(); // its "Dithering" applies to 16-bit pages
    ASSERT_NE(config, nullptr);
    DemoRun run;
    WindowlessDevice device(use32);
    GlobalPool pool;
    const std::vector<std::string>& folders = std::get<1>(GetParam()).folders;

    for (const std::string& folder : folders)
        pool->ProcessFolder(folder, packId, bundled);
    pool->ApplyMasks(packId, true);
    const std::map<std::string, Held> built = Snapshot(*pool);
    ASSERT_FALSE(built.empty());
    if (bundled) {
        pool->SavePack(packId);
        const fs::path file = run.Data() / "7Tolvane" / (packId + (use32 ? ".32.pak" : ".16.pak"));
        EXPECT_EQ(USpritePool::BundleFileName(packId), file.string());
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        pool->Clear();
        EXPECT_TRUE(pool->Sequences.empty());
        ASSERT_TRUE(pool->LoadBundle(packId, false));
        EXPECT_EQ(Snapshot(*pool), built) << "the bundle gives back other sequences than were saved";
    }
    for (const TSequenceEntry& e : pool->Sequences)
        EXPECT_EQ(e.PackId, packId) << e.Sequence->Id;

    const demotest::ShapeOf inPool = [&](const std::string& id) -> std::optional<Shape> {
        const TSequence* s = pool->FindSequence(id);
        if (!s)
            return std::nullopt;
        return Shape{s->SpriteCount(), s->Width, s->Height};
    };
    auto inFolders = [&](const std::string& id) {
        for (const std::string& f : folders)
            if (id.starts_with(f + "/"))
                return true;
        return false;
    };
    std::vector<Need> wanted;
    for (const std::string& folder : folders) {
        std::vector<Need> n = demotest::NeedsOf(folder);
        wanted.insert(wanted.end(), n.begin(), n.end());
        for (const std::string& base : demotest::ButtonSetsOf(folder)) {
            auto [w, h] = demotest::ButtonSetSize(base, inPool);
            EXPECT_TRUE(w > 0 && h > 0) << base;
        }
    }
    for (const Need& n : demotest::ConfigNeeds(config))
        if (inFolders(n.id))
            wanted.push_back(n);
    demotest::CheckNeeds(wanted, inPool);
    // every sprite of a sequence has the sequence's size
    for (const TSequenceEntry& e : pool->Sequences)
        for (int i = 0; i < e.Sequence->SpriteCount(); ++i) {
            const TSprite& s = *e.Sequence->GetSprite(i);
            ASSERT_TRUE(s.Width == e.Sequence->Width && s.Height == e.Sequence->Height)
                << e.Sequence->Id << " frame " << i;
        }

    // Masks: with 16-bit pages the "_a" sequences are loaded and lent to
    // their pictures frame by frame; with 32-bit pages they are in the
    // pictures' alpha and not loaded on their own.
    int masked = 0;
    for (const std::string& folder : folders)
        for (const std::string& id : MaskedIdsOf(folder)) {
            ++masked;
            SCOPED_TRACE(id);
            const TSequence* image = pool->FindSequence(id);
            ASSERT_NE(image, nullptr) << "a mask without its picture";
            const TSequence* mask = pool->FindSequence(id + "_a");
            if (use32) {
                EXPECT_EQ(mask, nullptr);
                for (int i = 0; i < image->SpriteCount(); ++i)
                    EXPECT_EQ(image->GetSprite(i)->Mask, nullptr);
                continue;
            }
            ASSERT_NE(mask, nullptr);
            ASSERT_EQ(mask->SpriteCount(), image->SpriteCount());
            for (int i = 0; i < image->SpriteCount(); ++i)
                EXPECT_EQ(image->GetSprite(i)->Mask, mask->GetSprite(i)) << "frame " << i;
        }
    if (folders.front() == "ui/congrats") {
        EXPECT_GT(masked, 0) << "the menu folders have mask files";
    }

    // every font is made from its strip in the pool and its description
    if (std::find(folders.begin(), folders.end(), "fonts") != folders.end())
        for (int i = 1; i <= 5; ++i) {
            const std::string name = "font" + Two(i);
            SCOPED_TRACE(name);
            std::unique_ptr<TFont> font;
            try {
                font = std::make_unique<TFont>(name);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                continue;
            }
            EXPECT_EQ(font->Sprite, pool->GetSequence("fonts/" + name)->GetSprite(0));
            ASSERT_FALSE(font->Glyphs.empty());
            const TGlyph& last = font->Glyphs.back();
            EXPECT_LE(last.X + last.Width, font->Sprite->Width) << "glyphs beyond the strip";
            int w = 0, h = 0;
            font->TextExtent("0123456789", w, h);
            EXPECT_EQ(h, font->Sprite->Height);
        }
}

INSTANTIATE_TEST_SUITE_P(Depths, DemoThroughEngine,
                         testing::Combine(testing::Values(32, 16), testing::ValuesIn(Packs())),
                         [](const auto& info) {
                             return std::get<1>(info.param).name + "_" +
                                    std::to_string(std::get<0>(info.param));
                         });

// The loading thread reads the "base" bundle while the main thread goes on
// drawing the loading screen, taking the global lock around every frame as
// the game does. The bundle is read into a pack no frame can see, so a frame
// waits for the lock only while the loaded pack is swapped in.
TEST(DemoLoading, FramesWaitOnlyMomentsForTheLockWhileBaseLoads) {
    ASSERT_NE(demotest::DemoConfig(), nullptr);
    DemoRun run;
    WindowlessDevice device(true);
    GlobalPool pool;
    for (const std::string& folder : demotest::BaseFolders())
        pool->ProcessFolder(folder, "base", true);
    pool->ApplyMasks("base", true);
    pool->SavePack("base");
    pool->Clear();
    pool->ProcessFolder("loading", "loading", false);
    pool->ApplyMasks("loading", true);
    ASSERT_FALSE(pool->Sequences.empty());
    const std::string shown = pool->Sequences.front().Sequence->Id;

    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread loader([&] {
        try {
            pool->LoadBundle("base", false);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    using Clock = std::chrono::steady_clock;
    Clock::duration longest{};
    int frames = 0, waited = 0;
    const Clock::time_point start = Clock::now();
    while (!done) {
        // Timed only when the loader holds the lock, so that a main thread
        // the machine sets aside for a while counts no wait.
        if (!UUtils::TryEnterGlobalLock()) {
            ++waited;
            const Clock::time_point asked = Clock::now();
            UUtils::EnterGlobalLock();
            longest = std::max(longest, Clock::now() - asked);
        }
        ++frames;
        EXPECT_NE(pool->FindSequence(shown), nullptr);
        UUtils::LeaveGlobalLock();
        std::this_thread::sleep_for(std::chrono::microseconds(200)); // the rest of the frame
    }
    const Clock::duration loading = Clock::now() - start;
    loader.join();
    if (failure)
        std::rethrow_exception(failure);
    EXPECT_NE(pool->FindSequence("fonts/font01"), nullptr);
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    // Reading the bundle's pages under the lock made frames wait 100 ms and more.
    EXPECT_LT(ms(longest), 3.0) << frames << " frames in " << ms(loading) << " ms of loading, " << waited
                                << " of them waited";
}

} // namespace
