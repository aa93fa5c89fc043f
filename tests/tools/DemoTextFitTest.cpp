// Every text the screens draw with a bitmap font fits its place with the
// longest value it can hold: widths from the folder's .des files, read by the
// game's own description parser and summed glyph by glyph as the font draws
// them; heights from the rows of ink of those glyphs on the strip. Each place
// is where the screen draws its text and the box its pictures leave for it.

#include "tests/tools/DemoFolder.h"
#include "tests/tools/DemoPictures.h"

#include "engine/UFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using demotest::DemoConfig;
using demotest::DemoPath;

// A font as the game lays it out, with the ink rows of each glyph.
class Font {
public:
    explicit Font(const std::string& name) : name_(name) {
        const std::string des = "graphics/fonts/" + name + ".des";
        glyphs_ = UFont::ParseDescription(FileIO::ReadWholeFile(DemoPath(des)), des);
        strip_ = demotest::LoadPicture(DemoPath("graphics/fonts/" + name + ".png"));
        EXPECT_EQ(strip_.error, "") << name;
    }
    const std::string& Name() const { return name_; }

    // The first glyph of a code, as FindGlyph picks it; nullptr when none.
    const TGlyph* Find(unsigned char code) const {
        for (const TGlyph& g : glyphs_)
            if (g.Code == code)
                return &g;
        return nullptr;
    }
    // The width TextExtent gives; a character without a glyph fails the test.
    int Width(const std::string& text) const {
        int w = 0;
        for (unsigned char ch : text) {
            const TGlyph* g = Find(ch);
            if (!g) {
                ADD_FAILURE() << name_ << " has no glyph for code " << int(ch) << " of \"" << text << "\"";
                continue;
            }
            w += g->Width;
        }
        return w;
    }
    // The first and last strip rows with ink in the glyphs of text (-1, -1
    // when it has none).
    std::pair<int, int> InkRows(const std::string& text) const {
        int top = -1, bottom = -1;
        for (unsigned char ch : text)
            if (const TGlyph* g = Find(ch))
                for (int y = 0; y < strip_.height; ++y)
                    for (int x = g->X; x < g->X + g->Width && x < strip_.width; ++x)
                        if (strip_.At(x, y).a != 0) {
                            top = top < 0 ? y : std::min(top, y);
                            bottom = std::max(bottom, y);
                        }
        return {top, bottom};
    }
    // n times the widest glyph of an alphabet: no text of n of its characters
    // is wider.
    std::string Widest(const std::string& alphabet, int n) const {
        char best = alphabet.front();
        for (char ch : alphabet)
            if (Width(std::string(1, ch)) > Width(std::string(1, best)))
                best = ch;
        return std::string(static_cast<size_t>(n), best);
    }

private:
    std::string name_;
    std::vector<TGlyph> glyphs_;
    demotest::Picture strip_;
};

const Font& FontOf(const std::string& name) {
    static std::map<std::string, Font>* fonts = new std::map<std::string, Font>;
    auto it = fonts->find(name);
    if (it == fonts->end())
        it = fonts->emplace(name, Font(name)).first;
    return it->second;
}

std::string Range(char a, char b) {
    std::string s;
    for (char c = a; c <= b; ++c)
        s += c;
    return s;
}

// What a name can hold: a to z, 0 to 9 and the space, at most 12 of them.
constexpr int kNameLength = 12;
const std::string kNameCharacters = Range('a', 'z') + Range('0', '9') + " ";
const std::string kUpperNameCharacters = Range('A', 'Z') + Range('0', '9') + " ";
const std::string kDigits = Range('0', '9');

// A box a text must stay inside, right and bottom exclusive.
struct Box {
    int left, top, right, bottom;
};

// Where a text's left edge goes for its width.
using LeftEdge = std::function<int(int width)>;
LeftEdge From(int x) {
    return [x](int) { return x; };
}
LeftEdge EndingAt(int x) {
    return [x](int w) { return x - w; };
}
LeftEdge CentredOn(int x) { // the screens halve the width with a truncating division
    return [x](int w) { return x - w / 2; };
}

// A place a screen draws texts at: their left edge, their top and the box
// they must stay inside.
struct Place {
    std::string what;
    std::string font;
    std::vector<std::string> texts;
    LeftEdge left;
    int top;
    Box box;
};

Place At(std::string what, std::string font, std::vector<std::string> texts, LeftEdge left, int top,
         Box box) {
    return {std::move(what), std::move(font), std::move(texts), std::move(left), top, box};
}

// The most construction years one adventure can gather.
int MostYearsOfAnAdventure() {
    IXMLTolvaneType* c = DemoConfig();
    double most = 0;
    for (int p = 0; p < 3; ++p)
        most = std::max(most, demotest::LongestAdventureSeconds(c, p));
    return static_cast<int>(std::nearbyint(c->ReadAttribute("YearsPerSecond").AsFloat() * most));
}

// The picture of an id (folder/name), as the game loads it.
demotest::Picture PictureOf(const std::string& id) {
    const std::string folder = id.substr(0, id.rfind('/'));
    for (const auto& path : demotest::FilesOf(demotest::GraphicsDir(folder)))
        if (demotest::IdOf(folder, path.filename().string()) == id)
            return demotest::LoadPicture(path);
    ADD_FAILURE() << "no picture " << id;
    return {};
}

int Digits(long long v) {
    return static_cast<int>(std::to_string(v).size());
}

std::vector<Place> Places() {
    const Font &f01 = FontOf("font01"), &f02 = FontOf("font02"), &f03 = FontOf("font03"),
               &f04 = FontOf("font04"), &f05 = FontOf("font05");
    const std::string name = f03.Widest(kNameCharacters, kNameLength);
    const std::string largestScore = f03.Widest(kDigits, Digits(INT_MAX)); // high-score rows are Integer
    const int yearDigits = Digits(MostYearsOfAnAdventure());
    std::vector<std::string> levelLines; // the player row's hover line: level word and percentage
    for (const char* word : {"aldmoor", "brennic", "corvath", "dunmere", "eskaran", "fenwold", "galtrec"})
        for (const char* pct : {"0%", "15%", "30%", "45%", "60%", "75%", "90%"})
            levelLines.push_back(std::string(word) + " " + pct);
    levelLines.push_back("adventure " + f03.Widest(kDigits, Digits(INT_MAX))); // pass + 1, an Integer
    std::string credits; // the credit lines: up to 30 lower-cased printable characters
    for (char ch = ' '; ch <= '~'; ++ch)
        if (!(ch >= 'A' && ch <= 'Z'))
            credits += ch;
    const int statY = 142 + 25; // the first profile row; the pop-up goes with the row
    // plates and pop-ups whose size is the text's box, less a 5-pixel rim
    const demotest::Picture score = PictureOf("stuff/score"), level = PictureOf("stuff/level"),
                            stat = PictureOf("ui/playas/statparch");

    const int nameEntryCaret = f03.Width("_");
    return {
        // high-score table: rows from y 112 (61 apart), names from x 110 up to
        // the medals at x 420, scores from x 560 up to the rank at x 690
        At("high-score name", "font01", {f01.Widest(kUpperNameCharacters, kNameLength), "KEINE"}, From(110),
           140, {110, 112, 420, 168}),
        At("high-score score", "font03", {largestScore, "0"}, From(560), 144, {560, 112, 690, 168}),
        // game screen: the score in the "stuff/score" plate at (11, 66), the
        // level in the "stuff/level" plate at (23, 116)
        At("game score", "font02", {f02.Widest(kDigits, Digits(INT_MAX))}, From(25), 83,
           {16, 71, 11 + score.FrameWidth() - 5, 66 + score.height - 5}),
        At("game level", "font03", {f03.Widest("1234567", 1) + "/" + f03.Widest("1234567", 1)}, From(81), 127,
           {28, 121, 23 + level.FrameWidth() - 5, 116 + level.height - 5}),
        // map: the years end at x 493 on the indicator at (459, 525 - T), whose
        // body is x 1 .. 33, y 3 .. 14 (T = 0 here)
        At("map years", "font05", {f05.Widest(kDigits, yearDigits), "0"}, EndingAt(493), 528,
           {460, 528, 493, 540}),
        // congratulations: the years end at x 395 on the line from x 205, above
        // the rule at y 316
        At("congratulations years", "font02", {f02.Widest(kDigits, yearDigits), "0"}, EndingAt(395), 290,
           {205, 290, 395, 315}),
        // main menu: the greeting centred on x 690 on its banner x 590 .. 789, y 20 .. 59
        At("greeting", "font04", {f04.Widest(kNameCharacters, kNameLength) + "!", "gast!"}, CentredOn(690),
           33, {590, 20, 790, 60}),
        // welcome of a new player: the name centred on the screen at y 160, on
        // the band of "ui/congrats/welcometxt" (x 253 .. 546, y 150 .. 183)
        At("welcome name", "font03", {name}, [](int w) { return (800 - w) / 2; }, 160, {253, 150, 547, 184}),
        // player dialog: a row's name centred in its 298-pixel field from x 236,
        // between the row's two jewels; the row is 25 high
        At("player row", "font03", {name, "[neuer spieler]"}, [](int w) { return 236 + (298 - w) / 2; }, 147,
           {255, 142, 515, 167}),
        // its pop-up "ui/playas/statparch" at (0, Y - 25): two lines at x 40
        At("row progress, level", "font03", levelLines, From(40), statY - 5,
           {40, statY - 25 + 5, stat.FrameWidth() - 5, statY - 25 + stat.height - 5}),
        At("row progress, adventure", "font03", {levelLines.back()}, From(40), statY + 17,
           {40, statY - 25 + 5, stat.FrameWidth() - 5, statY - 25 + stat.height - 5}),
        // name dialog at (200, 150): the name centred in a 270-pixel field from
        // x 250, the caret after it, inside the field x 246 .. 523, y 250 .. 281
        At("name entry", "font03", {name + "_"},
           [nameEntryCaret](int w) { return 250 + (270 - (w - nameEntryCaret)) / 2; }, 258,
           {248, 252, 522, 280}),
        // credits: each line centred 10 pixels left of the screen's centre, in
        // the window between the frames (y 147 .. 513)
        At("credit line", "font03", {f03.Widest(credits, 30)}, [](int w) { return (800 - w) / 2 - 10; }, 300,
           {0, 147, 800, 514}),
    };
}

TEST(DemoTextFit, EveryTextFitsItsPlaceWithItsLongestValue) {
    for (const Place& p : Places()) {
        SCOPED_TRACE(p.what + " (" + p.font + ")");
        const Font& font = FontOf(p.font);
        for (const std::string& text : p.texts) {
            const int w = font.Width(text), x = p.left(w);
            EXPECT_GE(x, p.box.left) << "\"" << text << "\" starts left of its box";
            EXPECT_LE(x + w, p.box.right) << "\"" << text << "\" is " << w << " px wide: it ends at x "
                                          << x + w << ", past its box at " << p.box.right;
            const auto [inkTop, inkBottom] = font.InkRows(text);
            ASSERT_GE(inkTop, 0) << "\"" << text << "\" has no ink";
            EXPECT_GE(p.top + inkTop, p.box.top) << "\"" << text << "\" reaches above its box";
            EXPECT_LT(p.top + inkBottom, p.box.bottom) << "\"" << text << "\" reaches below its box";
        }
    }
}

// The measure is the font's own: glyphs touch, the first glyph of a code wins,
// and the widest text of an alphabet is no narrower than any other.
TEST(DemoTextFit, WidthsAreTheFontsOwn) {
    const Font& f = FontOf("font03");
    const TGlyph* a = f.Find('a');
    const TGlyph* b = f.Find('b');
    ASSERT_TRUE(a && b);
    EXPECT_EQ(f.Width("ab"), a->Width + b->Width);
    EXPECT_EQ(f.Width(""), 0);
    const std::string widest = f.Widest(kNameCharacters, 3);
    for (char ch : kNameCharacters)
        EXPECT_LE(f.Width(std::string(3, ch)), f.Width(widest)) << ch;
    EXPECT_GE(MostYearsOfAnAdventure(), 1000) << "the years need four digits";
}

} // namespace
