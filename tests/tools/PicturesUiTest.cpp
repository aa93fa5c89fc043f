// The pictures of the loading folder and the menu folders of the demo
// working folder: every id the screens and dialogs ask for exists with its
// frame count and the size its placement needs, and every file loads.

#include "tests/tools/DemoNeeds.h"
#include "tests/tools/DemoPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using demotest::Picture;

// Every picture of the folders below, decoded once.
class PicturesUiTest : public ::testing::Test {
protected:
    static std::map<std::string, Picture>* pictures; // by id
    static std::map<std::string, std::vector<std::string>>* byFolder;

    static void SetUpTestSuite() {
        pictures = new std::map<std::string, Picture>;
        byFolder = new std::map<std::string, std::vector<std::string>>;
        for (const char* folder : kFolders) {
            fs::path dir = fs::path(TOLVANE_DEMO_DIR) / "graphics" / folder;
            if (!fs::is_directory(dir))
                continue;
            for (const fs::path& p : demotest::FilesOf(dir)) {
                Picture pic = demotest::LoadPicture(p);
                const std::string& name = pic.file;
                std::string id = demotest::IdOf(folder, name);
                if (pictures->count(id))
                    pic.error = "a second file of the same id";
                (*byFolder)[folder].push_back(id);
                pictures->emplace(id, std::move(pic));
            }
        }
    }
    static void TearDownTestSuite() {
        delete pictures;
        delete byFolder;
    }

    static constexpr const char* kFolders[] = {
        "loading",    "ui/congrats", "ui/rollmenu",   "ui/confirm", "ui/mapscreen",
        "ui/options", "ui/mainmenu", "ui/newplayer",  "ui/playas",  "ui/credits",
        "ui/help",    "ui/tips",     "ui/highscores",
    };

    static const Picture* Find(const std::string& id) {
        auto it = pictures->find(id);
        return it == pictures->end() ? nullptr : &it->second;
    }
    // The shape of an id as the loader gives it.
    static std::optional<demotest::Shape> ShapeOf(const std::string& id) {
        const Picture* p = Find(id);
        if (!p)
            return std::nullopt;
        return demotest::Shape{p->frames, p->FrameWidth(), p->height};
    }
    static std::pair<int, int> ButtonSetSize(const std::string& base) {
        return demotest::ButtonSetSize(base, ShapeOf);
    }
};

std::map<std::string, Picture>* PicturesUiTest::pictures = nullptr;
std::map<std::string, std::vector<std::string>>* PicturesUiTest::byFolder = nullptr;

TEST_F(PicturesUiTest, EveryFileDecodesAsTheGameReadsIt) {
    ASSERT_FALSE(pictures->empty()) << "no pictures under " << TOLVANE_DEMO_DIR;
    for (const auto& [id, p] : *pictures) {
        EXPECT_EQ(p.error, "") << id << " (" << p.file << ")";
        EXPECT_GT(p.width, 0) << id;
        EXPECT_GE(p.frames, 1) << id;
        EXPECT_FALSE(demotest::DropsColumns(p)) << id << ": width is not frames x frame width";
        if (p.ext == "png") {
            // 24-bit RGB or 32-bit RGBA, never a palette or a single transparent colour
            EXPECT_TRUE(p.pngColourType == 2 || p.pngColourType == 6)
                << id << " colour type " << p.pngColourType;
            EXPECT_FALSE(p.trns) << id;
        }
    }
    for (const char* folder : kFolders)
        EXPECT_TRUE(fs::is_directory(fs::path(TOLVANE_DEMO_DIR) / "graphics" / folder)) << folder;
}

TEST_F(PicturesUiTest, MasksMatchTheirPictures) {
    int masks = 0;
    for (const auto& [id, p] : *pictures) {
        if (p.file.find("_a.") == std::string::npos)
            continue;
        ++masks;
        ASSERT_TRUE(id.ends_with("_a")) << p.file;
        const Picture* img = Find(id.substr(0, id.size() - 2));
        ASSERT_NE(img, nullptr) << "mask without a picture: " << p.file;
        EXPECT_EQ(img->frames, p.frames) << p.file;
        EXPECT_EQ(img->width, p.width) << p.file;
        EXPECT_EQ(img->height, p.height) << p.file;
        EXPECT_FALSE(img->alpha) << "a picture with both an alpha channel and a mask: " << img->file;
        // grey: the red byte is the alpha, and the mask does cut something away
        bool cuts = false;
        for (size_t i = 0; i < p.rgba.size(); i += 4) {
            EXPECT_TRUE(p.rgba[i] == p.rgba[i + 1] && p.rgba[i] == p.rgba[i + 2]) << p.file;
            cuts = cuts || p.rgba[i] < 128;
            if (p.rgba[i] != p.rgba[i + 1])
                break;
        }
        EXPECT_TRUE(cuts) << p.file;
    }
    EXPECT_GE(masks, 2);
}

TEST_F(PicturesUiTest, FormatsCoverEveryDecoderPath) {
    int gif = 0, animatedGifWithOffsets = 0, jpg = 0, keyed = 0;
    for (const auto& [id, p] : *pictures) {
        gif += p.ext == "gif";
        jpg += p.ext == "jpg";
        if (p.ext == "png" && !p.alpha && !p.rgba.empty())
            for (size_t i = 0; i < p.rgba.size(); i += 4)
                if (p.rgba[i] == 255 && p.rgba[i + 1] == 0 && p.rgba[i + 2] == 255) {
                    ++keyed;
                    break;
                }
    }
    int err = 0;
    GifFileType* g =
        DGifOpenFileName((fs::path(TOLVANE_DEMO_DIR) / "graphics/ui/mapscreen/nfoscroll.gif").c_str(), &err);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(DGifSlurp(g), GIF_OK);
    for (int i = 1; i < g->ImageCount; ++i)
        animatedGifWithOffsets +=
            g->SavedImages[i].ImageDesc.Top > 0 && g->SavedImages[i].ImageDesc.Height < g->SHeight;
    EXPECT_EQ(g->ImageCount, 14);
    DGifCloseFile(g, &err);
    EXPECT_GE(gif, 2);
    EXPECT_GE(jpg, 5);
    EXPECT_GE(keyed, 2);
    EXPECT_EQ(animatedGifWithOffsets, 13);
}

TEST_F(PicturesUiTest, EveryIdHasItsFramesAndSize) {
    for (const char* folder : kFolders)
        demotest::CheckNeeds(demotest::NeedsOf(folder), ShapeOf);
}

TEST_F(PicturesUiTest, ButtonSetsFitTheirPlaces) {
    for (const char* folder : kFolders)
        for (const std::string& base : demotest::ButtonSetsOf(folder)) {
            auto [w, h] = ButtonSetSize(base);
            EXPECT_GT(w, 0) << base;
            EXPECT_GT(h, 0) << base;
        }
    // the click button covers the loading bar
    EXPECT_EQ(ButtonSetSize("loading/click"), std::make_pair(359, 46));
    // yes and no side by side inside the dialog at (250, 150)
    const Picture* confirm = Find("ui/confirm/confirm");
    ASSERT_NE(confirm, nullptr);
    auto yes = ButtonSetSize("ui/confirm/btyes"), no = ButtonSetSize("ui/confirm/btno");
    EXPECT_LE(324 + yes.first, 457);
    EXPECT_LE(457 + no.first, 250 + confirm->width);
    EXPECT_LE(326 + no.second, 150 + confirm->height);
    // options dialog at (200, 30) holds its buttons; OK and Cancel sit side by side everywhere
    const Picture* options = Find("ui/options/options");
    ASSERT_NE(options, nullptr);
    auto ok = ButtonSetSize("ui/options/btok"), cancel = ButtonSetSize("ui/options/btcancel");
    EXPECT_LE(257 + ok.first, 404);
    EXPECT_LE(256 + ok.first, 403);
    EXPECT_LE(458 + ok.second, 30 + options->height);
    EXPECT_LE(404 + cancel.first, 200 + options->width);
    // the map's play and back buttons do not overlap; the label at (304, 545)
    // stays left of the play button
    EXPECT_LE(524 + ButtonSetSize("ui/mapscreen/btplay").first, 660);
    const Picture* constr = Find("ui/mapscreen/constrtime");
    ASSERT_NE(constr, nullptr);
    EXPECT_LE(304 + constr->width, 524);
    // the tip window holds its close and tips-off buttons
    const Picture* tip = Find("ui/tips/bg02");
    const Picture* off = Find("ui/tips/btntipsoff");
    ASSERT_TRUE(tip && off);
    EXPECT_EQ(Find("ui/tips/btntipsoff01"), nullptr) << "the tips-off button is bound as a strip";
    EXPECT_GE(tip->width, 190 + ButtonSetSize("ui/tips/btnclose").first);
    EXPECT_GE(tip->height, 203 + off->height);
    EXPECT_GE(tip->width, 30 + off->FrameWidth());
    for (int i = 1; i <= 10; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "ui/tips/tip%02d", i);
        if (const Picture* t = Find(id)) {
            EXPECT_LE(42 + t->width, tip->width) << id;
        }
    }
}

TEST_F(PicturesUiTest, PinsHoldTheirSitePointAndLeaveTheirNeighboursFree) {
    const int pin[7][2] = {{170, 377}, {309, 311}, {146, 205}, {53, 195}, {152, 226}, {158, 249}, {69, 339}};
    const int site[7][2] = {{226, 386}, {407, 320}, {153, 213}, {93, 220},
                            {159, 234}, {165, 257}, {199, 348}};
    for (const char* colour : {"greenpin", "yellowpin", "redpin"}) {
        std::vector<std::pair<int, int>> sizes;
        for (int i = 0; i < 7; ++i) {
            char base[40];
            std::snprintf(base, sizeof base, "ui/mapscreen/%s%02d", colour, i + 1);
            auto [w, h] = ButtonSetSize(base);
            sizes.push_back({w, h});
            EXPECT_LT(site[i][0] - pin[i][0], w) << base;
            EXPECT_LT(site[i][1] - pin[i][1], h) << base;
        }
        // no two pins' hit areas overlap
        for (int a = 0; a < 7; ++a)
            for (int b = a + 1; b < 7; ++b) {
                bool apart =
                    pin[a][0] + sizes[a].first <= pin[b][0] || pin[b][0] + sizes[b].first <= pin[a][0] ||
                    pin[a][1] + sizes[a].second <= pin[b][1] || pin[b][1] + sizes[b].second <= pin[a][1];
                EXPECT_TRUE(apart) << colour << " pins " << a + 1 << " and " << b + 1;
            }
    }
}

TEST_F(PicturesUiTest, AdditivePicturesAreBlackWhereTheyAddNothing) {
    for (const char* id : {"ui/mainmenu/lighbig", "ui/mapscreen/selection", "ui/mapscreen/trophyblink"}) {
        const Picture* p = Find(id);
        ASSERT_NE(p, nullptr) << id;
        ASSERT_FALSE(p->rgba.empty()) << id;
        int fw = p->FrameWidth();
        for (int f = 0; f < p->frames; ++f) {
            const uint8_t* corner = p->Bytes(f * fw + fw - 1, p->height - 1);
            EXPECT_EQ(corner[0] + corner[1] + corner[2], 0) << id << " frame " << f;
        }
        bool lit = false;
        for (size_t i = 0; i < p->rgba.size() && !lit; i += 4)
            lit = p->rgba[i] > 100;
        EXPECT_TRUE(lit) << id;
    }
}

// Where a screen shows only the top-left w x h of a picture, what it shows
// stays clear of the cut: no ink in the shown rows from the last column
// inside the cut on (a line that runs on to the right is cut, even where a gap
// between letters falls on the edge), and none on the last row inside it
// (nothing runs on downwards). What lies wholly below the cut is the part
// that is not shown. Empty when the cut is clean.
std::string CutFault(const Picture& p, int w, int h) {
    auto ink = [&](int x, int y) { return x < p.width && y < p.height && p.At(x, y).a != 0; };
    for (int y = 0; y < h; ++y)
        for (int x = w - 1; x < p.width; ++x)
            if (ink(x, y))
                return "ink at x " + std::to_string(x) + ", y " + std::to_string(y) +
                       ", right of the cut's last column";
    for (int x = 0; x < w; ++x)
        if (ink(x, h - 1))
            return "ink on the cut's bottom row at x " + std::to_string(x);
    return "";
}

TEST_F(PicturesUiTest, PicturesShownCutHoldNothingAcrossTheCut) {
    // the main menu's exit dialog shows the short question only (175 x 35);
    // after the third adventure the congratulations show 399 x 250
    const std::pair<const char*, std::pair<int, int>> cuts[] = {{"ui/confirm/exit", {175, 35}},
                                                                {"ui/congrats/congrats01", {399, 250}}};
    for (const auto& [id, size] : cuts) {
        const Picture* p = Find(id);
        ASSERT_NE(p, nullptr) << id;
        ASSERT_TRUE(p->alpha) << id << ": a cut needs transparency around the text";
        EXPECT_EQ(CutFault(*p, size.first, size.second), "") << id;
        bool shown = false; // something is left to see inside the cut
        for (int y = 0; y < size.second && !shown; ++y)
            for (int x = 0; x < size.first && !shown; ++x)
                shown = p->At(x, y).a >= 128;
        EXPECT_TRUE(shown) << id;
    }
}

TEST(PicturesUiCut, CutCheckFindsInkOnEitherCutEdge) {
    Picture p;
    p.width = 6, p.height = 4, p.frames = 1;
    p.rgba.assign(6 * 4 * 4, 0);
    auto alpha = [&](int x, int y) -> uint8_t& { return p.rgba[(y * 6 + x) * 4 + 3]; };
    alpha(0, 0) = alpha(2, 1) = alpha(1, 3) = alpha(5, 3) = 255; // inside a 4 x 3 cut, or wholly below it
    EXPECT_EQ(CutFault(p, 4, 3), "");
    alpha(5, 1) = 7; // a line running on past a gap on the edge
    EXPECT_EQ(CutFault(p, 4, 3), "ink at x 5, y 1, right of the cut's last column");
    alpha(5, 1) = 0, alpha(3, 0) = 1;
    EXPECT_EQ(CutFault(p, 4, 3), "ink at x 3, y 0, right of the cut's last column");
    alpha(3, 0) = 0, alpha(2, 2) = 1;
    EXPECT_EQ(CutFault(p, 4, 3), "ink on the cut's bottom row at x 2");
}

TEST_F(PicturesUiTest, ArrowFramesPointTheirWay) {
    // frame k points k x 5 degrees clockwise from +X: the red head lies on that side
    const Picture* p = Find("ui/mapscreen/arrow");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->frames, 72);
    int fw = p->FrameWidth(), fh = p->height;
    // the tip is the ink farthest from the frame's centre
    for (int k = 0; k < 72; k += 9) {
        double best = -1, tx = 0, ty = 0;
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; ++x) {
                const uint8_t* c = p->Bytes(k * fw + x, y);
                if (c[0] == 255 && c[1] == 0 && c[2] == 255)
                    continue;
                double dx = x + 0.5 - fw / 2.0, dy = y + 0.5 - fh / 2.0;
                if (dx * dx + dy * dy > best)
                    best = dx * dx + dy * dy, tx = dx, ty = dy;
            }
        ASSERT_GT(best, 0) << "frame " << k;
        double angle = std::atan2(ty, tx) * 180 / 3.14159265;
        EXPECT_NEAR(std::remainder(angle - k * 5.0, 360.0), 0.0, 20.0) << "frame " << k;
    }
}

} // namespace
