// The play pictures of the demo working folder (elements, stuff, scores,
// bricks, characters, levels/01..07): every id the game asks for exists
// once, with the frame count and size the game needs, and every file loads.

#include "tests/tools/DemoNeeds.h"
#include "tests/tools/DemoPictures.h"
#include "tools/demodata/DemoContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace content = demo::content;
using demotest::Lower;
using demotest::Pixel;
using demotest::Two;
using Pic = demotest::Picture;

// Every picture of graphics/<folder>, by id; masks ("_a") apart.
struct Scan {
    std::map<std::string, Pic> pics, masks;
    std::vector<std::string> faults;
};

Scan ScanFolder(const std::string& folder) {
    Scan s;
    const fs::path dir = fs::path(TOLVANE_DEMO_DIR) / "graphics" / folder;
    if (!fs::is_directory(dir)) {
        s.faults.push_back("no folder " + dir.string());
        return s;
    }
    for (const fs::path& path : demotest::FilesOf(dir)) {
        Pic pic = demotest::LoadPicture(path);
        const std::string name = pic.file;
        if (!pic.error.empty()) {
            s.faults.push_back(name + ": " + pic.error);
            continue;
        }
        if (demotest::DropsColumns(pic))
            s.faults.push_back(name + ": width not a multiple of the frame count");
        if (pic.pngColourType == 3)
            s.faults.push_back(name + ": a palette PNG");
        const size_t dot1 = name.find('.');
        const std::string base = Lower(name.substr(0, dot1));
        const bool isMask = base.size() > 2 && base.compare(base.size() - 2, 2, "_a") == 0;
        auto& into = isMask ? s.masks : s.pics;
        const std::string id = isMask ? base.substr(0, base.size() - 2) : base;
        if (!into.emplace(id, std::move(pic)).second)
            s.faults.push_back("two files for " + folder + "/" + base);
    }
    for (const auto& [id, mask] : s.masks) {
        auto it = s.pics.find(id);
        if (it == s.pics.end()) {
            s.faults.push_back("mask without a picture: " + id);
            continue;
        }
        if (it->second.alpha)
            s.faults.push_back(id + ": both an alpha channel and a mask");
        if (mask.frames != it->second.frames || mask.FrameWidth() != it->second.FrameWidth() ||
            mask.height != it->second.height)
            s.faults.push_back(id + ": mask differs from its picture in frames or size");
        if (mask.ext != "png" || mask.alpha)
            s.faults.push_back(id + ": mask is not a plain PNG");
    }
    return s;
}

class Folder {
public:
    explicit Folder(std::string name) : name_(std::move(name)), scan_(ScanFolder(name_)) {
        for (const std::string& f : scan_.faults)
            ADD_FAILURE() << name_ << ": " << f;
    }
    const Pic* Get(const std::string& id) const {
        auto it = scan_.pics.find(id);
        return it == scan_.pics.end() ? nullptr : &it->second;
    }
    const Pic& Must(const std::string& id) const {
        static const Pic none;
        const Pic* p = Get(id);
        if (!p)
            ADD_FAILURE() << "missing " << name_ << "/" << id;
        return p ? *p : none;
    }
    // The shape of an id of this folder (folder/name) as the loader gives it.
    std::optional<demotest::Shape> ShapeOf(const std::string& id) const {
        if (!id.starts_with(name_ + "/"))
            return std::nullopt;
        const Pic* p = Get(id.substr(name_.size() + 1));
        if (!p)
            return std::nullopt;
        return demotest::Shape{p->frames, p->FrameWidth(), p->height};
    }
    // Every id the game needs of this folder, with its frames and size.
    void CheckNeeds() const {
        demotest::CheckNeeds(demotest::NeedsOf(name_), [this](const std::string& id) { return ShapeOf(id); });
    }
    // An additive picture adds nothing where it is black: its corners are
    // black and no pixel is magenta.
    void ExpectAdditive(const std::string& id) const {
        const Pic& p = Must(id);
        SCOPED_TRACE(name_ + "/" + id);
        ASSERT_FALSE(p.rgba.empty()) << "additive pictures are PNG here";
        EXPECT_FALSE(p.alpha);
        for (int f = 0; f < p.frames; ++f) {
            const Pixel c = p.At(f, 0, 0);
            EXPECT_EQ(c.r + c.g + c.b, 0) << "frame " << f;
        }
        for (size_t i = 0; i < p.rgba.size(); i += 4)
            if (p.rgba[i] == 255 && p.rgba[i + 1] == 0 && p.rgba[i + 2] == 255) {
                ADD_FAILURE() << "magenta in an additive picture";
                break;
            }
    }
    const Scan& scan() const { return scan_; }

private:
    std::string name_;
    Scan scan_;
};

TEST(PicturesPlay, ElementsHaveEveryMarbleSpecialAndBox) {
    Folder f("elements");
    std::vector<int> marbles(content::kMarblePictures.begin(), content::kMarblePictures.end());
    for (int help : {11, 12, 13}) // the help screen shows these three
        EXPECT_NE(std::find(marbles.begin(), marbles.end(), help), marbles.end());
    f.CheckNeeds();
    for (int m : marbles)
        f.ExpectAdditive("marble" + Two(m) + "symblink");
    for (int s = 1; s <= 3; ++s)
        f.ExpectAdditive("bonuslight" + Two(s));
    f.ExpectAdditive("box01light");
    f.ExpectAdditive("box02light");
    // the marbles differ from one another (colour and symbol)
    for (size_t i = 0; i < marbles.size(); ++i)
        for (size_t j = i + 1; j < marbles.size(); ++j) {
            const Pic &a = f.Must("marble" + Two(marbles[i])), &b = f.Must("marble" + Two(marbles[j]));
            size_t diff = 0;
            for (int y = 0; y < 50 && !a.rgba.empty() && !b.rgba.empty(); ++y)
                for (int x = 0; x < 50; ++x) {
                    const Pixel p = a.At(x, y), q = b.At(x, y);
                    diff += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60;
                }
            EXPECT_GT(diff, 300u) << marbles[i] << " and " << marbles[j] << " look alike";
        }
}

TEST(PicturesPlay, StuffFitsTheGameScreen) {
    Folder f("stuff");
    f.CheckNeeds();
    f.ExpectAdditive("meblink01");
    f.ExpectAdditive("meblink02");
    const Pic& parch = f.Must("parch");
    EXPECT_GE(parch.FrameWidth(), 515); // covers the board from x 205
    EXPECT_LE(parch.FrameWidth(), 600); // and slides in on the high-score screen
    EXPECT_GE(parch.height, 505);
    EXPECT_LE(parch.height, 530);
    EXPECT_EQ(f.Must("gameover").FrameWidth(), parch.FrameWidth());
    EXPECT_EQ(f.Must("gameover").height, parch.height);
    EXPECT_LE(11 + f.Must("score").FrameWidth(), 220);
    EXPECT_LE(23 + f.Must("level").FrameWidth(), 220);
    for (int l = 1; l <= content::kMaxLifeCount; ++l) {
        EXPECT_LE(734 + f.Must("life" + Two(l)).FrameWidth(), 800);
        EXPECT_LE(57 + f.Must("life" + Two(l)).height, 118);
    }
    for (const char* b : {"bubble01", "bubble02", "bubble03"})
        EXPECT_LE(f.Must(b).FrameWidth(), 18) << b;
    for (const char* c : {"crampon1", "crampon2"})
        EXPECT_LE(752 + f.Must(c).FrameWidth(), 792) << c;
    const Pic& scroll = f.Must("msgrollani");
    for (const char* m : {"msgextra", "msghurry", "msgmoves", "msgtime", "msgworkers", "msgsecret"}) {
        EXPECT_LE(f.Must(m).FrameWidth(), scroll.FrameWidth()) << m;
        EXPECT_LE(f.Must(m).height, scroll.height) << m;
    }
}

TEST(PicturesPlay, ScoresHaveEveryAwardedValue) {
    Folder f("scores");
    EXPECT_EQ(demotest::needs::ScoreId(0), "scores/000");
    EXPECT_EQ(demotest::needs::ScoreId(5), "scores/005");
    EXPECT_EQ(demotest::needs::ScoreId(150), "scores/150");
    EXPECT_EQ(demotest::needs::ScoreId(1500), "scores/1500");
    f.CheckNeeds();
}

TEST(PicturesPlay, BricksHaveEveryKind) {
    Folder f("bricks");
    f.CheckNeeds();
}

TEST(PicturesPlay, CharactersHaveTheirFrameCounts) {
    Folder f("characters");
    f.CheckNeeds();
    // two medics in one picture, 27 px either side of its centre
    EXPECT_GE(f.Must("medicrun").FrameWidth(), 80);
    EXPECT_GE(f.Must("mediccarrying").FrameWidth(), 80);
    // walking strips start on the standing pose and are all one frame size
    for (const char* w : {"workerwalk", "workerturn", "workerwalkwithfood", "workercarry01", "workerhappy04"})
        EXPECT_EQ(f.Must(w).height, f.Must("workerwalk").height) << w;
    // Facing: what a figure holds or reaches for sticks out on the side it
    // faces. Stored facing right unless the game binds it reversed.
    auto facesRight = [&](const std::string& id, int frame) {
        const Pic& p = f.Must(id);
        int left = p.FrameWidth(), right = -1;
        for (int y = 0; y < p.height && !p.rgba.empty(); ++y)
            for (int x = 0; x < p.FrameWidth(); ++x)
                if (p.At(frame, x, y).a >= 128)
                    left = std::min(left, x), right = std::max(right, x);
        EXPECT_GE(right, 0) << id << " frame " << frame << " is empty";
        return (right - p.FrameWidth() / 2.0) > (p.FrameWidth() / 2.0 - left);
    };
    EXPECT_TRUE(facesRight("workerwalkwithfood", 0));
    EXPECT_TRUE(facesRight("workercarry02", 12));
    EXPECT_TRUE(facesRight("workertakefood", 9));
    EXPECT_FALSE(facesRight("workertravmate", 2));
    EXPECT_FALSE(facesRight("servicepush", 13));
    EXPECT_FALSE(facesRight("master01", 0));
    EXPECT_FALSE(facesRight("stone01", 14)); // pulled leftwards: the pullers lead on the left
}

class PicturesPlayLevel : public testing::TestWithParam<int> {};

TEST_P(PicturesPlayLevel, HasEveryPictureOfItsSite) {
    const int level = GetParam();
    const content::Level& site = content::kLevels[static_cast<size_t>(level - 1)];
    Folder f("levels/" + Two(level));
    ASSERT_GE(site.maxTile, 1);
    f.CheckNeeds();
    EXPECT_EQ(f.Get(std::string("field") + static_cast<char>('a' + site.maxTile + 1)), nullptr)
        << "a tile letter above the site's highest";
    // the monument stands left of the board, the cabin at the site's left edge
    EXPECT_LE(site.constructionX + site.monumentW, 220);
    EXPECT_LE(site.constructionY + site.monumentH, 600);
    EXPECT_LE(site.cabinX + f.Must("cabin").FrameWidth(), 220);
    EXPECT_LE(site.cabinY + f.Must("cabin").height, 600);
    for (int a = 0; a < site.animationCount; ++a) {
        const auto& b = site.animations[static_cast<size_t>(a)];
        if (b.engine == content::Engine::Seagull) {
            EXPECT_LE(f.Must(std::string(b.src)).FrameWidth(), 100)
                << b.src << " must enter and leave unseen";
        }
        if (b.mask == 1 && f.Must(std::string(b.src)).ext == "png")
            f.ExpectAdditive(std::string(b.src));
    }
}

INSTANTIATE_TEST_SUITE_P(Sites, PicturesPlayLevel, testing::Range(1, 8));

TEST(PicturesPlay, EveryDecoderPathAndMaskRuns) {
    // across the play folders: JPEG files, masks, GIF strips and an animated
    // GIF whose later images sit at offsets
    int jpegs = 0, masks = 0, gifStrips = 0, offsetGifs = 0;
    std::vector<std::string> folders = {"elements", "stuff", "scores", "bricks", "characters"};
    for (int l = 1; l <= 7; ++l)
        folders.push_back("levels/" + Two(l));
    for (const std::string& name : folders) {
        Scan s = ScanFolder(name);
        masks += static_cast<int>(s.masks.size());
        for (const auto& [id, p] : s.pics) {
            jpegs += p.ext == "jpg";
            gifStrips += p.ext == "gif" && p.gifImages == 1;
            offsetGifs += p.ext == "gif" && p.gifImages > 1 && p.gifOffset;
        }
    }
    EXPECT_GT(jpegs, 0);
    EXPECT_GT(masks, 0);
    EXPECT_GT(gifStrips, 0);
    EXPECT_GT(offsetGifs, 0);
}

} // namespace

namespace {

// The figures the site and the menus draw: every character but the two
// shadows, which lie flat under the feet.
std::vector<std::string> FigureIds() {
    std::vector<std::string> ids;
    for (const demotest::Need& n : demotest::NeedsOf("characters"))
        if (n.id != "characters/shadow" && n.id != "characters/shadowsmall")
            ids.push_back(n.id.substr(std::string("characters/").size()));
    return ids;
}

// Where a figure touches its frame: the top, left and right one-pixel edges
// must stay clear (the bottom edge is the ground the feet stand on). Lists
// every frame (from 1) with the edges it touches; empty when the figure fits.
std::string EdgeFaults(const Pic& p, const Pic* mask) {
    const int w = p.FrameWidth(), h = p.height;
    auto alpha = [&](int f, int x, int y) { return mask ? mask->At(f, x, y).r : p.At(f, x, y).a; };
    std::string faults;
    for (int f = 0; f < p.frames; ++f) {
        bool top = false, left = false, right = false;
        for (int x = 0; x < w; ++x)
            top = top || alpha(f, x, 0) != 0;
        for (int y = 0; y < h; ++y) {
            left = left || alpha(f, 0, y) != 0;
            right = right || alpha(f, w - 1, y) != 0;
        }
        if (!top && !left && !right)
            continue;
        std::string edges = std::string(top ? " top" : "") + (left ? " left" : "") + (right ? " right" : "");
        faults += (faults.empty() ? "frame " : ", frame ") + std::to_string(f + 1) + ":" + edges;
    }
    return faults;
}

TEST(PicturesPlay, FiguresStayInsideTheirFramesButForTheGround) {
    Folder f("characters");
    for (const std::string& id : FigureIds()) {
        const Pic& p = f.Must(id);
        if (p.rgba.empty())
            continue;
        auto m = f.scan().masks.find(id);
        const Pic* mask = m == f.scan().masks.end() ? nullptr : &m->second;
        EXPECT_TRUE(p.alpha || mask) << id << " has no transparency";
        EXPECT_EQ(EdgeFaults(p, mask), "") << "characters/" << id;
    }
}

// The check sees a figure cut by its frame on each edge but the ground, in
// any frame of a strip.
TEST(PicturesPlay, EdgeCheckFindsATouchOnEveryEdgeButTheGround) {
    Pic p;
    p.frames = 2, p.width = 8, p.height = 4;
    p.rgba.assign(8 * 4 * 4, 0);
    auto alpha = [&](int f, int x, int y) -> uint8_t& { return p.rgba[((y * 8) + f * 4 + x) * 4 + 3]; };
    alpha(1, 1, 3) = 255, alpha(1, 2, 3) = 255, alpha(0, 0, 3) = 255; // on the ground, also in a corner
    EXPECT_EQ(EdgeFaults(p, nullptr), "frame 1: left");
    alpha(0, 0, 3) = 0;
    EXPECT_EQ(EdgeFaults(p, nullptr), "");
    alpha(1, 2, 0) = 1;
    EXPECT_EQ(EdgeFaults(p, nullptr), "frame 2: top");
    alpha(0, 0, 2) = 9, alpha(1, 3, 1) = 255;
    EXPECT_EQ(EdgeFaults(p, nullptr), "frame 1: left, frame 2: top right");
    // a separate mask decides, not the picture's own alpha
    Pic mask = p;
    for (size_t i = 0; i < mask.rgba.size(); i += 4)
        mask.rgba[i] = 0, mask.rgba[i + 3] = 255;
    EXPECT_EQ(EdgeFaults(p, &mask), "");
}

} // namespace
