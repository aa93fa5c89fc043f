// Config.xml against the pictures and sounds of the working folder: every
// image and sound id the configuration names exists, with a frame count the
// game can play, and the placements and counts the pictures were drawn for
// are the ones Config.xml gives.

#include "tests/tools/DemoFolder.h"
#include "tests/tools/DemoNeeds.h"
#include "tests/tools/DemoPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using demotest::DemoConfig;
using demotest::DemoPath;
using demotest::Picture;
using demotest::Two;

// Every picture file below graphics/, by id, decoded when first asked for.
class Graphics {
public:
    // Walks the folder tree once and notes where each picture is, without decoding anything. The
    // id is made from the folder relative to graphics and the file name.
    Graphics() {
        const fs::path root = fs::path(TOLVANE_DEMO_DIR) / "graphics";
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (!e.is_regular_file() || e.path().extension() == ".des")
                continue;
            const std::string folder = fs::relative(e.path().parent_path(), root).generic_string();
            const std::string file = e.path().filename().string();
            if (file.find("_a.") != std::string::npos)
                continue; // a mask
            // emplace keeps the first entry, so if two files give the same id, the one met first
            // is used.
            paths_.emplace(demotest::IdOf(folder, file), e.path());
        }
    }
    bool Has(const std::string& id) const { return paths_.count(id) > 0; }
    // The picture of an id; a missing id fails the test and gives an empty picture.
    const Picture& Get(const std::string& id) {
        // Static, so that a reference can be returned for an id without a file; callers tell it by
        // its empty fields.
        static const Picture none;
        auto it = paths_.find(id);
        if (it == paths_.end()) {
            ADD_FAILURE() << "missing picture " << id;
            return none;
        }
        auto done = decoded_.find(id);
        // Each picture is decoded once, and a decoding error is reported just that first time.
        // References handed out stay valid as the map grows, because std::map does not move its
        // entries.
        if (done == decoded_.end()) {
            done = decoded_.emplace(id, demotest::LoadPicture(it->second)).first;
            EXPECT_EQ(done->second.error, "") << id;
        }
        return done->second;
    }
    // The shape of an id as the loader gives it.
    std::optional<demotest::Shape> ShapeOf(const std::string& id) {
        // Asks Has first because Get would record a test failure; here a missing id is an ordinary
        // answer that the caller judges.
        if (!Has(id))
            return std::nullopt;
        const Picture& p = Get(id);
        return demotest::Shape{p.frames, p.FrameWidth(), p.height};
    }

private:
    std::map<std::string, fs::path> paths_;
    std::map<std::string, Picture> decoded_;
};

Graphics& Pictures() {
    // Built on first use and shared by the tests of this process, so the folder is scanned once
    // and decoded pictures are reused.
    static Graphics g;
    return g;
}

int Int(const TXMLNode* n, const char* attr) {
    // Reads as a float and cuts the fraction, so 12.7 gives 12 and a coordinate written with
    // decimals is still accepted.
    return static_cast<int>(n->ReadAttribute(attr).AsFloat());
}

std::string Level2(int level) {
    return "levels/" + Two(level);
}

// The highest tile letter of a level folder (fielda = 0 layers).
int MaxTileOf(int level) {
    // Stays -1 if the folder has no tile pictures. With fielda to fieldd the result is 3; a gap in
    // the letters goes unnoticed, since the highest one found wins.
    int maxTile = -1;
    for (char c = 'a'; c <= 'z'; ++c)
        if (Pictures().Has(Level2(level) + "/field" + c))
            maxTile = c - 'a';
    return maxTile;
}

TEST(DemoCrossCheck, EverySoundTheConfigurationNamesExists) {
    IXMLTolvaneType* c = DemoConfig();
    std::set<std::string> effects, music;
    for (int i = 0; i < c->Get_Sound()->Count(); ++i) {
        IXMLSoundType* s = c->Get_Sound()->Get_Item(i);
        const std::string src = s->Get_Src();
        EXPECT_TRUE(fs::is_regular_file(DemoPath("audio/" + src))) << src;
        // The names are stored in lower case and without extension, but the press sound and the
        // tracks are looked up as written, so a capital letter in those fails.
        const bool isMusic = s->HasAttribute("IsMusic") && s->ReadAttribute("IsMusic").AsInteger() != 0;
        (isMusic ? music : effects).insert(demotest::Lower(src.substr(0, src.find('.'))));
    }
    const std::string press = c->ReadAttribute("ButtonPressSound").AsString();
    // An empty name is accepted and means that no sound has to exist.
    EXPECT_TRUE(press.empty() || effects.count(press)) << "ButtonPressSound " << press;
    for (int l = 0; l < c->Get_Level()->Count(); ++l) {
        const std::string track = c->Get_Level()->Get_Item(l)->ReadAttribute("Track").AsString();
        EXPECT_TRUE(music.count(track)) << "level " << l + 1 << " Track " << track;
    }
}

TEST(DemoCrossCheck, EveryPictureTheConfigurationNamesExists) {
    // the marbles, boxes and specials of the sub-levels, the floated scores,
    // the lives, the ranks and the level pictures
    IXMLTolvaneType* c = DemoConfig();
    const std::vector<demotest::Need> wanted = demotest::ConfigNeeds(c);
    // The lookup returns no shape for a missing picture, which leaves it to CheckNeeds to judge
    // each need.
    demotest::CheckNeeds(wanted, [](const std::string& id) { return Pictures().ShapeOf(id); });
    std::set<std::string> ids;
    for (const demotest::Need& n : wanted)
        ids.insert(n.id);
    // No sub-level may call for box kinds 3 to 9.
    for (int b = 3; b <= 9; ++b)
        EXPECT_FALSE(ids.count("elements/box" + Two(b))) << "box kind " << b;
    EXPECT_TRUE(ids.count("elements/marble" + Two(c->ReadAttribute("EasterEggOriginalElement").AsInteger())))
        << "the easter egg replaces a marble no sub-level uses";
}

TEST(DemoCrossCheck, LivesRanksAndHintsMatchTheirPictures) {
    IXMLTolvaneType* c = DemoConfig();
    // Takes the larger of the two counts, then checks that the picture numbered one higher is
    // absent: with 5 lives there must be no sixth.
    const int lives = std::max(c->ReadAttribute("MaxLifeCount").AsInteger(), c->Get_InitialLifeCount());
    EXPECT_FALSE(Pictures().Has("stuff/life" + Two(lives + 1))) << "more life pictures than MaxLifeCount";

    std::stringstream ranks(c->ReadAttribute("Ranks").AsString());
    std::string item;
    int count = 0;
    // getline gives no item after a trailing comma, so "500,200," counts as two ranks here.
    while (std::getline(ranks, item, ','))
        ++count;
    ASSERT_GE(count, 1);
    ASSERT_LE(count, 7);
    EXPECT_FALSE(Pictures().Has("ui/highscores/rank" + Two(count + 1))) << "a rank picture with no rank";

    const int hx = c->ReadAttribute("MenuItemDescX").AsInteger(),
              hy = c->ReadAttribute("MenuItemDescY").AsInteger();
    for (const char* h : {"hint01", "hint02a", "hint02b", "hint03", "hint04", "hint05", "hint06", "hint07"}) {
        const Picture& p = Pictures().Get(std::string("ui/mainmenu/") + h);
        EXPECT_LE(hx + p.FrameWidth(), 800) << h;
        EXPECT_LE(hy + p.height, 600) << h;
        // clear of the menu buttons (x 598..799, y 59..377) and of the start button
        EXPECT_GE(hy, 377) << h;
    }
}

TEST(DemoCrossCheck, TheMapsTimeLineHoldsTheMostYearsAnAdventureGives) {
    // years = YearsPerSecond x seconds played, at most the time limit of each won sub-level
    IXMLTolvaneType* c = DemoConfig();
    const double yearsPerSecond = UUtils::StrToFloatComma(c->ReadAttribute("YearsPerSecond").AsString());
    const double pixelsPerYear = UUtils::StrToFloatComma(c->ReadAttribute("PixelsPerYear").AsString());
    // Starts far above any picture height, so the first fill picture replaces it.
    int shortestFill = 1 << 30;
    for (int l = 1; l <= 7; ++l)
        shortestFill = std::min(shortestFill, Pictures().Get("ui/mapscreen/timelinefill" + Two(l)).height);
    for (int p = 0; p < 3; ++p) {
        double adventure = 0;
        for (int l = 0; l < c->Get_Level()->Count(); ++l) {
            IXMLPassType* pass = c->Get_Level()->Get_Item(l)->Get_Pass()->Get_Item(p);
            double level = 0;
            for (int s = 0; s < pass->Count(); ++s)
                level += yearsPerSecond * pass->Get_SubLevel(s)->ReadAttribute("TimeLimit").AsFloat();
            // Two limits apply: the years of one level, rounded to whole pixels, must fit the
            // shortest fill picture, and the sum over the levels must fit the 527 pixels of the
            // line.
            EXPECT_LE(std::lrint(level * pixelsPerYear), shortestFill) << "level " << l + 1 << " pass " << p;
            adventure += level;
        }
        EXPECT_LE(adventure * pixelsPerYear, 527) << "pass " << p << " runs off the time line";
    }
}

// The parameter is the level number from 1 to 7; it is reduced by one wherever it serves as an
// index.
class DemoCrossCheckLevel : public testing::TestWithParam<int> {};

TEST_P(DemoCrossCheckLevel, PicturesStandWhereTheConfigurationPutsThem) {
    const int level = GetParam();
    IXMLLevelType* lv = DemoConfig()->Get_Level()->Get_Item(level - 1);
    Graphics& g = Pictures();
    const std::string dir = Level2(level) + "/";
    static const char* const kWords[] = {"aldmoor", "brennic", "corvath", "dunmere",
                                         "eskaran", "fenwold", "galtrec"};
    EXPECT_EQ(demotest::Lower(lv->Get_Title()), kWords[level - 1]) << "the title is the level word";

    // the monument left of the board, inside the screen
    const int cx = Int(lv, "ConstructionX"), cy = Int(lv, "ConstructionY");
    const Picture& monument = g.Get(dir + "tolvane");
    EXPECT_GE(cx, 0);
    EXPECT_LE(cx + monument.FrameWidth(), 220);
    EXPECT_GE(cy, 0);
    EXPECT_LE(cy + monument.height, 600);
    // the cabin at the left edge, standing on the bottom of the screen
    const Picture& cabin = g.Get(dir + "cabin");
    const int kx = Int(lv, "CabinX"), ky = Int(lv, "CabinY");
    EXPECT_GE(kx, 0);
    EXPECT_LE(kx + cabin.FrameWidth(), 220);
    // An exact match is needed: a cabin 150 pixels high must have its top at 450.
    EXPECT_EQ(ky + cabin.height, 600) << "the cabin floats or is cut off";

    // small workers stand on the scaffold of their phase
    const Picture& small = g.Get("characters/small01");
    for (int w = 0; w < lv->Get_SmallWorker()->Count(); ++w) {
        IXMLSmallWorkerType* sw = lv->Get_SmallWorker()->Get_Item(w);
        const int phase = sw->Get_Phase(), x = sw->Get_X(), y = sw->Get_Y();
        SCOPED_TRACE("small worker in phase " + std::to_string(phase));
        ASSERT_GE(phase, 1);
        // The phase picks a frame of the monument below, so a phase beyond the last frame has to
        // stop the test first.
        ASSERT_LE(phase, monument.frames);
        EXPECT_GE(x, 0);
        // The worker's position is relative to the monument picture, not to the screen.
        EXPECT_LE(x + small.FrameWidth(), monument.FrameWidth());
        if (monument.rgba.empty() || small.file.empty())
            continue;
        // The feet are taken at the middle of the frame, two pixels above its bottom. For a worker
        // 30 high at y 100 that is row 128, and rows 126 to 132 are searched.
        const int feetX = x + small.FrameWidth() / 2, feetY = y + small.height - 2;
        bool ground = false;
        // The rows are kept inside the picture. If the feet are far below it, the loop does not
        // run and the worker counts as standing in the air.
        for (int yy = std::max(0, feetY - 2); yy <= std::min(monument.height - 1, feetY + 4); ++yy)
            ground = ground || monument.At(phase - 1, feetX, yy).a >= 128;
        EXPECT_TRUE(ground) << "stands in the air at " << x << "," << y;
    }

    // every background animation's picture, fitting its engine
    for (int a = 0; a < lv->Get_BackgroundAnimation()->Count(); ++a) {
        IXMLBackgroundAnimationType* an = lv->Get_BackgroundAnimation()->Get_Item(a);
        const std::string engine =
            an->HasAttribute("Engine") ? an->ReadAttribute("Engine").AsString() : "Simple";
        const Picture& p = g.Get(dir + demotest::Lower(an->Get_Src()));
        SCOPED_TRACE(engine + " " + an->Get_Src());
        // Get has already reported the missing picture, so the size checks are skipped.
        if (p.file.empty())
            continue;
        const int x = an->Get_X(), y = an->Get_Y();
        if (engine == "Seagull") {
            EXPECT_LE(p.FrameWidth(), 100) << "must enter and leave unseen";
        } else {
            // For a Meteor, DX and DY widen the area checked; for the other engines handled here
            // they count as 0.
            const int dx = engine == "Meteor" ? Int(an, "DX") : 0,
                      dy = engine == "Meteor" ? Int(an, "DY") : 0;
            // The horizontal range reaches to both sides: x 300, DX 50 and a width of 40 cover 250
            // to 390. At the top, half of the picture may stick out above the screen.
            EXPECT_GE(x - dx, 0);
            EXPECT_GE(y - dy, -p.height / 2);
            EXPECT_LE(x + dx + p.FrameWidth(), 800);
            EXPECT_LE(y + p.height, 600 + dy);
        }
        if (Int(an, "Mask") == 1 && !p.rgba.empty()) { // additive: black where it adds nothing
            const demotest::Pixel corner = p.At(0, 0);
            EXPECT_EQ(corner.r + corner.g + corner.b, 0);
            EXPECT_FALSE(p.alpha);
        }
    }

    // the tile pictures of every layer count the maps use
    const int maxTile = MaxTileOf(level);
    // Cells that differ from the full stack use fieldb, so a level needs at least that letter.
    ASSERT_GE(maxTile, 1) << "needs fielda and fieldb";
    for (int p = 0; p < lv->Get_Pass()->Count(); ++p)
        for (int s = 0; s < lv->Get_Pass()->Get_Item(p)->Count(); ++s) {
            IXMLSubLevelType* sl = lv->Get_Pass()->Get_Item(p)->Get_SubLevel(s);
            const bool solid = sl->Get_Field()->Get_SolidCellsByDefault() != 0;
            for (char ch : sl->Get_Field()->Text()) {
                if (ch == '#' || std::isspace(static_cast<unsigned char>(ch)))
                    continue;
                // '$' turns the field's default around. In a solid field a plain cell has maxTile
                // layers and '$' has 1; in a field that is not solid it is the reverse. One layer
                // needs fieldb, three need fieldd.
                const int layers = (solid != (ch == '$')) ? maxTile : 1;
                EXPECT_TRUE(g.Has(dir + "field" + static_cast<char>('a' + layers)))
                    << "pass " << p << " sub-level " << s + 1 << ": no tile of " << layers << " layers";
            }
        }
}

// The end of Range is excluded, so this runs levels 1 to 7.
INSTANTIATE_TEST_SUITE_P(Levels, DemoCrossCheckLevel, testing::Range(1, 8));

} // namespace
