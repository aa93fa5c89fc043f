// The pictures of the loading folder and the menu folders of the demo
// working folder: every id the screens and dialogs ask for exists with its
// frame count and the size its placement needs, and every file decodes.

#include "tests/tools/DemoPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using demotest::FrameCountOfName;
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
    // The frame size of a button image set: four one-frame files base01..04 of
    // one size, or a 4-frame strip base.
    static std::pair<int, int> ButtonSetSize(const std::string& base) {
        if (const Picture* first = Find(base + "01")) {
            for (int s = 2; s <= 4; ++s) {
                const Picture* p = Find(base + "0" + std::to_string(s));
                EXPECT_NE(p, nullptr) << base << " state " << s;
                if (p) {
                    EXPECT_TRUE(p->frames == 1 && p->width == first->width && p->height == first->height)
                        << base;
                }
            }
            EXPECT_EQ(first->frames, 1) << base;
            EXPECT_EQ(Find(base), nullptr) << base << " is both a set of files and a picture";
            return {first->width, first->height};
        }
        const Picture* strip = Find(base);
        EXPECT_NE(strip, nullptr) << "button set " << base;
        if (!strip)
            return {0, 0};
        EXPECT_EQ(strip->frames, 4) << base;
        return {strip->FrameWidth(), strip->height};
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
        if (p.ext != "gif" || FrameCountOfName(p.file) == p.frames) { // a strip, not an animated GIF
            EXPECT_EQ(p.width % p.frames, 0) << id << ": width is not frames x frame width";
        }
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

// Every id with its frame count and size limits (0 = no limit).
struct Want {
    std::string id;
    int minFrames, maxFrames;
    int minW, maxW, minH, maxH; // of one frame
};

TEST_F(PicturesUiTest, EveryIdHasItsFramesAndSize) {
    std::vector<Want> wants = {
        {"loading/splashscreen", 1, 1, 1, 800, 1, 600},
        {"loading/loadingscreen", 1, 1, 800, 800, 600, 600},
        {"loading/logos", 1, 1, 1, 800, 1, 600},
        {"loading/loadingbar", 1, 1, 359, 0, 46, 0},
        {"loading/loading", 1, 1, 1, 359, 1, 46},
        {"loading/arrow", 1, 1, 1, 64, 1, 64},
        {"ui/rollmenu/menu01", 1, 1, 1, 219, 1, 0},
        {"ui/rollmenu/menuani", 5, 0, 1, 0, 153 - 47 + 1, 0},
        {"ui/confirm/confirm", 1, 1, 1, 0, 1, 0},
        {"ui/confirm/exit", 1, 1, 175, 0, 35, 0},
        {"ui/confirm/delplayer", 1, 1, 1, 0, 1, 0},
        {"ui/mapscreen/mapscreen", 1, 1, 800, 800, 600, 600},
        {"ui/mapscreen/selection", 1, 0, 1, 0, 1, 0},
        {"ui/mapscreen/completed", 1, 1, 1, 0, 1, 0},
        {"ui/mapscreen/locked", 1, 1, 1, 0, 1, 0},
        {"ui/mapscreen/nfoscroll", 14, 14, 1, 0, 1, 0},
        {"ui/mapscreen/percentssm", 8, 8, 1, 0, 1, 0},
        {"ui/mapscreen/trophyring", 1, 1, 1, 0, 1, 0},
        {"ui/mapscreen/trophyribbon", 3, 3, 1, 0, 1, 0},
        {"ui/mapscreen/trophyblink", 10, 0, 1, 0, 1, 0},
        {"ui/mapscreen/timeline", 1, 1, 1, 0, 1, 0},
        {"ui/mapscreen/constrtime", 1, 1, 1, 0, 1, 0},
        {"ui/mapscreen/timelineindicator", 1, 1, 1, 0, 1, 0},
        {"ui/mapscreen/path01", 1, 1, 185, 0, 92, 0},
        {"ui/mapscreen/path02", 1, 1, 256, 0, 139, 0},
        {"ui/mapscreen/path03", 1, 1, 65, 0, 12, 0},
        {"ui/mapscreen/path04", 1, 1, 70, 0, 22, 0},
        {"ui/mapscreen/path05", 1, 1, 11, 0, 25, 0},
        {"ui/mapscreen/path06", 1, 1, 38, 0, 91, 0},
        {"ui/mapscreen/arrow", 72, 72, 1, 0, 1, 0},
        {"ui/options/options", 1, 1, 1, 0, 1, 0},
        {"ui/options/music", 1, 1, 1, 0, 1, 0},
        {"ui/options/sound", 1, 1, 1, 0, 1, 0},
        {"ui/mainmenu/mainmenu", 1, 1, 800, 800, 600, 600},
        {"ui/mainmenu/lighbig", 1, 0, 1, 0, 1, 0},
        {"ui/mainmenu/btn01def", 1, 0, 1, 0, 1, 0},
        {"ui/mainmenu/btn01on", 1, 0, 1, 0, 1, 0},
        {"ui/mainmenu/btn01press", 1, 0, 1, 0, 1, 0},
        {"ui/newplayer/newplayer", 1, 1, 1, 0, 1, 0},
        {"ui/playas/playas", 1, 1, 1, 0, 1, 0},
        {"ui/playas/statparch", 1, 1, 1, 0, 1, 0},
        {"ui/credits/credits", 1, 1, 1, 0, 1, 0},
        {"ui/credits/credits_1", 1, 1, 800, 800, 147, 147},
        {"ui/credits/credits_2", 1, 1, 800, 800, 367, 367},
        {"ui/credits/credits_3", 1, 1, 800, 800, 86, 86},
        {"ui/credits/vesmarklogo", 1, 0, 1, 800, 1, 0},
        {"ui/help/help", 1, 1, 800, 800, 600, 600},
        {"ui/help/bg1", 1, 1, 150, 0, 100, 0},
        {"ui/help/bg2", 1, 1, 150, 0, 100, 0},
        {"ui/help/bg3", 1, 1, 250, 0, 50, 0},
        {"ui/help/shutter1", 1, 1, 1, 0, 1, 0},
        {"ui/tips/bg02", 1, 1, 1, 800, 1, 600},
        {"ui/tips/arrow1", 1, 0, 1, 0, 1, 0},
        {"ui/tips/arrow2", 1, 0, 1, 0, 1, 0},
        {"ui/tips/arrow3", 1, 0, 1, 0, 1, 0},
        {"ui/tips/btntipsoff", 4, 4, 1, 0, 1, 0},
        {"ui/highscores/highscores", 1, 1, 800, 800, 600, 600},
        {"ui/highscores/medals", 1, 0, 132, 0, 75, 0},
        {"ui/highscores/parchrank", 1, 1, 1, 600, 1, 0},
        {"ui/congrats/welcome", 1, 1, 1, 0, 1, 0},
        {"ui/congrats/welcometxt", 1, 1, 1, 0, 1, 0},
        {"ui/congrats/welldone", 1, 1, 1, 0, 1, 0},
        {"ui/congrats/congrats01", 1, 1, 400, 0, 251, 0},
    };
    char id[64];
    for (int i = 1; i <= 5; ++i) {
        std::snprintf(id, sizeof id, "ui/rollmenu/btmenu%02d", i - 1);
        wants.push_back({id, 4, 4, 1, 219 - 33, 1, 24});
    }
    for (int i = 2; i <= 7; ++i) {
        std::snprintf(id, sizeof id, "ui/mainmenu/btn%02d", i);
        wants.push_back({id, 4, 4, 1, 201, 1, 53});
    }
    for (const char* h : {"hint01", "hint02a", "hint02b", "hint03", "hint04", "hint05", "hint06", "hint07"})
        wants.push_back({std::string("ui/mainmenu/") + h, 1, 1, 1, 0, 1, 0});
    for (int i = 1; i <= 8; ++i) {
        std::snprintf(id, sizeof id, "ui/playas/select%02d", i);
        wants.push_back({id, 1, 1, 298, 298, 1, 25});
    }
    for (int i = 1; i <= 10; ++i) {
        std::snprintf(id, sizeof id, "ui/tips/tip%02d", i);
        wants.push_back({id, 1, 1, 1, 0, 1, 203 - 41});
    }
    for (int i = 1; i <= 7; ++i) {
        for (const char* p : {"legendpic", "title", "legendtxt", "timelinefill", "rank", "ranktxt"}) {
            std::string folder = std::string(p).starts_with("rank") ? "ui/highscores/" : "ui/mapscreen/";
            std::snprintf(id, sizeof id, "%s%s%02d", folder.c_str(), p, i);
            bool fill = std::string(p) == "timelinefill";
            wants.push_back({id, 1, 1, 1, 0, fill ? 527 : 1, 0});
        }
        std::snprintf(id, sizeof id, "ui/mapscreen/trophy%02d", i);
        wants.push_back({id, 1, 1, 185, 185, 185, 185});
        std::snprintf(id, sizeof id, "ui/mapscreen/smalltrophy%02d", i);
        wants.push_back({id, 1, 1, 54, 54, 54, 54});
        for (int d = 1; d <= 2; ++d) {
            std::snprintf(id, sizeof id, "ui/mapscreen/nfoscrollpic%d%d", i, d);
            wants.push_back({id, 1, 1, 1, 0, 1, 0});
        }
    }
    for (int r = 1; r <= 3; ++r) {
        std::snprintf(id, sizeof id, "ui/mapscreen/mark%02d", r);
        wants.push_back({id, 1, 1, 1, 0, 1, 0});
    }
    for (const Want& w : wants) {
        const Picture* p = Find(w.id);
        if (!p) {
            ADD_FAILURE() << "missing " << w.id;
            continue;
        }
        EXPECT_GE(p->frames, w.minFrames) << w.id;
        if (w.maxFrames) {
            EXPECT_LE(p->frames, w.maxFrames) << w.id;
        }
        int fw = p->FrameWidth(), fh = p->height;
        EXPECT_GE(fw, w.minW) << w.id;
        EXPECT_GE(fh, w.minH) << w.id;
        if (w.maxW) {
            EXPECT_LE(fw, w.maxW) << w.id;
        }
        if (w.maxH) {
            EXPECT_LE(fh, w.maxH) << w.id;
        }
    }
}

TEST_F(PicturesUiTest, ButtonSetsFitTheirPlaces) {
    for (const char* base :
         {"loading/click", "ui/confirm/btyes", "ui/confirm/btno", "ui/mapscreen/btplay",
          "ui/mapscreen/btexit", "ui/options/btok", "ui/options/btcancel", "ui/options/btcredits",
          "ui/options/green", "ui/options/red", "ui/playas/btrename", "ui/playas/btdelete",
          "ui/credits/btmmenu", "ui/help/btdone", "ui/tips/btnclose"}) {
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
    // the map's play and back buttons do not overlap
    EXPECT_LE(524 + ButtonSetSize("ui/mapscreen/btplay").first, 660);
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
