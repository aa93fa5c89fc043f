// The board's geometry, its map text and the board built from a sub-level:
// layers, holes, elements, box schedules, the failures for malformed maps and
// for indexes the sub-level does not hold, and the tile pictures drawn.

#include "tests/gameplay/BoardFixture.h"

#include "engine/USprite.h"
#include "tests/TestSupport.h"
#include "tests/engine/ImageWriters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using boardtest::Board;
using boardtest::BoardTest;
using boardtest::Map;
using boardtest::SubLevelSpec;

// A cell is 50 pixels square and the board's corner is at (220, 20), so the column is (X - 220) /
// 50 and the row (Y - 20) / 50, both rounded down. A result outside 0 to 9 is returned as it is,
// not clamped; InField is what rejects it.
TEST(FieldGeometry, CellsFromPixelsByFloorDivisionAndPixelsFromCells) {
    struct Case {
        int X, Y;
        int Col, Row;
        bool In;
    };
    // X 171 gives -49 / 50, which rounds down to -1; plain integer division would cut it to 0 and
    // put a pixel left of the board into column 0. X 170 is -50 / 50 = -1, and 169 is already -2.
    const Case cases[] = {
        {200, 100, -1, 1, false}, // left of the board: not column 0
        {171, 100, -1, 1, false}, {170, 100, -1, 1, false}, {169, 100, -2, 1, false},
        {219, 19, -1, -1, false}, {220, 20, 0, 0, true},    {269, 69, 0, 0, true},
        {270, 70, 1, 1, true},    {719, 519, 9, 9, true},   {720, 519, 10, 9, false},
        {719, 520, 9, 10, false}, {500, 0, 5, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.X) + ", " + std::to_string(c.Y));
        // Mind the argument order: a TPoint holds the column in X and the row in Y, while InField
        // takes the row first.
        const TPoint cell = TField::PixelToCell(c.X, c.Y);
        EXPECT_EQ(cell, (TPoint{c.Col, c.Row}));
        EXPECT_EQ(TField::InField(cell.Y, cell.X), c.In);
    }
    // The overload with two integers takes row, then column; the TPoint one takes the column as X.
    // Row -2, column 4 gives x = 220 + 4 * 50 = 420 and y = 20 - 2 * 50 = -80.
    EXPECT_EQ(TField::CellToPixel(0, 0), (TPoint{220, 20}));
    EXPECT_EQ(TField::CellToPixel(9, 9), (TPoint{670, 470}));
    EXPECT_EQ(TField::CellToPixel(TPoint{3, 7}), (TPoint{370, 370})); // column 3, row 7
    EXPECT_EQ(TField::CellToPixel(-2, 4), (TPoint{420, -80}));        // above the board, where refills start
    // Adding 49 reaches the last pixel of each cell, so a cell one pixel too small or shifted
    // would fail the round trip.
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            const TPoint p = TField::CellToPixel(r, c);
            EXPECT_EQ(TField::PixelToCell(p.X + 49, p.Y + 49), (TPoint{c, r}));
        }
}

TEST(FieldMapText, CountsOneHundredCharactersAndSkipsBlanks) {
    // Ten map characters mixed with spaces, a tab and a line end, so ten of these rows give
    // exactly the hundred cells a map needs.
    const std::string row = ". # $ @ 1\t2 a b x y\r\n";
    std::string ten;
    for (int i = 0; i < 10; ++i)
        ten += row;
    const auto cells = UField::ParseFieldText(ten);
    EXPECT_EQ(std::string(cells.begin(), cells.begin() + 10), ".#$@12abxy");
    EXPECT_EQ(cells[99], 'y');

    struct Case {
        std::string Text;
        std::string Error;
    };
    const std::string hundred(100, '.');
    // One cell short, one too many, none at all, and a full hundred followed by blanks only. Only
    // the last passes, since trailing blanks do not count as cells.
    const Case cases[] = {
        {hundred.substr(1), "Invalid Field format"},
        {hundred + ".", "Invalid Field format"},
        {"", "Invalid Field format"},
        {hundred + " \n\t\r", "(no failure)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorText([&] { UField::ParseFieldText(c.Text); }), c.Error) << c.Text.size();
}

// Scores are padded to three digits: 5 becomes "005" and 50 becomes "050". From 100 on the number
// is written unchanged.
TEST(FieldScoreText, OneMoreLeadingZeroBelowAHundred) {
    const std::pair<int, const char*> cases[] = {{0, "000"},   {5, "005"},   {50, "050"},   {99, "099"},
                                                 {100, "100"}, {150, "150"}, {1500, "1500"}};
    for (const auto& [points, text] : cases)
        EXPECT_EQ(UField::ScoreText(points), text);
}

using FieldMap = BoardTest;

// Row 0 holds one of each kind of map character and row 1 the seven digits; the rows left out of
// the list are filled up by the Map helper. Both values of Solid are tried because they swap the
// layer counts of "." and "$".
TEST_F(FieldMap, CharactersMakeHolesLayersElementsAndBoxCells) {
    // The level-1 pictures hold fielda, fieldb and fieldc: MaxTile 2.
    for (int solid : {0, 1}) {
        SCOPED_TRACE(solid);
        SubLevelSpec spec;
        spec.Solid = solid;
        spec.Map = Map({".#$@3abcxy", "1234567..."});
        Board b(spec);
        TField& f = b.F();
        EXPECT_EQ(f.MaxTile, 2);
        EXPECT_EQ(f.State, 0);
        EXPECT_EQ(f.LastKilled, (TPoint{-1, -1}));
        EXPECT_EQ(f.LastBlockCol, -1);
        EXPECT_EQ(f.BlinkTimer, 6.0);
        // TileIndex counts from 0 for the picture "a". A solid board starts its plain cells at
        // MaxTile, here 2, and "$" gives 1; on a board that is not solid, plain cells have 1 and
        // "$" has 2.
        const int byDefault = solid ? 2 : 1, other = solid ? 1 : 2;
        EXPECT_EQ(f.Cells[0][0].TileIndex, byDefault);
        EXPECT_TRUE(f.Cells[0][1].Hole);
        EXPECT_EQ(f.Cells[0][2].TileIndex, other);
        EXPECT_TRUE(f.Cells[0][3].BlockSpawn);
        EXPECT_EQ(f.Cells[0][3].TileIndex, byDefault);
        // A plain cell, a hole, "$" and "@" describe the cell only; none of them places an
        // element.
        for (int c : {0, 1, 2, 3})
            EXPECT_FALSE(b.At(0, c)) << c;
        // The count over the whole board shows that "@" marks its own cell and no other. The same
        // loop checks that each cell, the hole included, owns its effect animations.
        int spawnCells = 0;
        for (auto& row : f.Cells)
            for (TCell& cell : row) {
                spawnCells += cell.BlockSpawn;
                EXPECT_TRUE(cell.TileFade && cell.Explosion && cell.Dust[3]);
            }
        EXPECT_EQ(spawnCells, 1);

        // Map digit d is "Element" item d (not d - 1).
        ASSERT_TRUE(b.At(0, 4));
        EXPECT_EQ(b.At(0, 4)->Kind, ekMarble);
        EXPECT_EQ(b.At(0, 4)->Value, 14);
        // Digit 1 gives 12 and digit 7 gives 18, so digit 3 in row 0 is 14. Item 0 of the list
        // cannot be reached from the map, as "0" is not a valid map character.
        for (int d = 1; d <= 7; ++d)
            EXPECT_EQ(b.At(1, d - 1)->Value, 11 + d);
        // The letters a, b and c stand in columns 5 to 7, so the level is also the offset from
        // column 4.
        for (int level = 1; level <= 3; ++level) {
            TElement* e = b.At(0, 4 + level);
            EXPECT_EQ(e->Kind, ekSpecial);
            EXPECT_EQ(e->Value, level);
            EXPECT_TRUE(e->LightAnim && !e->HoverAnim && !e->GlowAnim);
        }
        EXPECT_EQ(b.At(0, 8)->Kind, ekBox);
        EXPECT_EQ(b.At(0, 8)->Value, 1);
        EXPECT_EQ(b.At(0, 9)->Value, 2);
        EXPECT_TRUE(b.At(0, 9)->GlowAnim && !b.At(0, 9)->LightAnim);
        EXPECT_TRUE(b.At(1, 0)->HoverAnim && b.At(1, 0)->WaveAnim && !b.At(1, 0)->GlowAnim);

        // An element stands at its cell's top-left pixel with its plain picture.
        TKey& k = b.At(1, 2)->GetCurrent();
        // Row 1, column 2: x = 220 + 2 * 50 and y = 20 + 50. The digit there is 3, hence the
        // picture of marble 14.
        EXPECT_EQ(k.X, 320);
        EXPECT_EQ(k.Y, 70);
        EXPECT_EQ(k.GetSpriteName(), "elements/marble14");
        EXPECT_EQ(b.At(0, 8)->LastKey()->GetSpriteName(), "elements/box01");
        EXPECT_EQ(b.At(0, 6)->LastKey()->GetSpriteName(), "elements/bonus02");
        EXPECT_EQ(b.At(0, 6)->LightAnim->LastKey()->GetSpriteName(), "elements/bonuslight02");
    }
}

TEST_F(FieldMap, BlocksDrawTheirThresholdsOnceInListOrder) {
    SubLevelSpec spec;
    spec.Children = boardtest::Elements() + "<Block SpriteIndex=\"2\" LowerBound=\"30\" UpperBound=\"50\"/>" +
                    "<Block SpriteIndex=\"1\" LowerBound=\"70\" UpperBound=\"70\"/>";
    Board b(spec);
    ASSERT_EQ(b.F().Blocks.size(), 2u);
    // Replaying seed 1 gives the value the board must have drawn first, so an extra random draw in
    // the constructor ahead of the block list would break this comparison.
    UUtils::SetRandSeed(1);
    const double first = UUtils::RandomFloat(30, 50);
    EXPECT_EQ(b.F().Blocks[0].Threshold, first);
    EXPECT_EQ(b.F().Blocks[0].SpriteIndex, 2);
    EXPECT_FALSE(b.F().Blocks[0].Done);
    // Equal bounds leave no room for chance, so the threshold is exact whatever the generator
    // returns.
    EXPECT_EQ(b.F().Blocks[1].Threshold, 70.0);
    EXPECT_EQ(b.F().Blocks[1].SpriteIndex, 1);
}

TEST_F(FieldMap, MalformedMapsAndIndexesTheSubLevelLacksFailNamingTheSubLevel) {
    // Only failures about indexes carry this prefix. A wrong cell count or an unknown character is
    // reported with the bare message.
    const std::string where = "TField.LoadField failed (level 3, sub-level 5): ";
    struct Case {
        const char* Name;
        SubLevelSpec Spec;
        std::string Error;
    };
    const std::string hundred(100, '.');
    // Items are counted from 0, so a list of 3 ends at item 2 and map digit 3 is already too high;
    // likewise "5" in a refill set with 5 items. Refill sets may use "0", unlike the map. Digit 8
    // fails as an unknown character before any list length matters.
    std::vector<Case> cases = {
        {"99 cells", {hundred.substr(1)}, "Invalid Field format"},
        {"101 cells", {hundred + "1"}, "Invalid Field format"},
        {"unknown letter", {Map({"....d"})}, "Unknown element type: \"d\""},
        {"digit 0", {Map({"0"})}, "Unknown element type: \"0\""},
        {"digit 8", {Map({"8"})}, "Unknown element type: \"8\""},
        {"question mark", {Map({"", "?"})}, "Unknown element type: \"?\""},
        {"digit past the list",
         {Map({"3"}), "", boardtest::Elements(3)},
         where + "map digit 3 names no \"Element\" item (the list has 3)"},
        {"refill set digit past the list",
         {Map({}), "P0=\"012\" P2=\"0125\"", boardtest::Elements(5)},
         where + "\"P2\" holds \"5\", which names no \"Element\" item (the list has 5)"},
        {"refill set with a letter",
         {Map({}), "P1=\"01a\""},
         where + "\"P1\" holds \"a\", which names no \"Element\" item (the list has 8)"},
        {"box picture 3",
         {Map({}), "",
          boardtest::Elements() + "<Block SpriteIndex=\"3\" LowerBound=\"1\" UpperBound=\"2\"/>"},
         where + "\"Block\" item 0 has \"SpriteIndex\" 3; box pictures exist for 1 and 2"},
        {"box picture 0",
         {Map({}), "",
          boardtest::Elements() + "<Block SpriteIndex=\"1\" LowerBound=\"1\" UpperBound=\"2\"/>" +
              "<Block SpriteIndex=\"0\" LowerBound=\"1\" UpperBound=\"2\"/>"},
         where + "\"Block\" item 1 has \"SpriteIndex\" 0; box pictures exist for 1 and 2"},
        // Names like "P" alone or "Px" are no refill sets.
        {"other attributes", {Map({}), "P=\"9\" Px=\"9\" Q0=\"9\""}, "(no failure)"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The field is constructed separately below, because its constructor throws and the
        // message quotes Level and SubLevel, which must be set first.
        Board b(c.Spec, nullptr);
        b.Screen.Level = 3;
        b.Screen.SubLevel = 5;
        EXPECT_EQ(ErrorText([&] { TField f(&b.Screen, &b.Manager, 0); }), c.Error);
    }
}

// Boards drawn onto the device from tile pictures of a scratch level folder.
class FieldTiles : public BoardTest {
protected:
    // Solid tile pictures of 500 x 500, one colour per letter, loaded as
    // "tiletest/field" + letter.
    static void LoadTiles(const std::string& letters, const std::vector<uint32_t>& colours) {
        // There must be at least one colour for each letter. Letters left out make gaps in the
        // picture series, which the tests below rely on.
        TempDir dir;
        std::filesystem::create_directories(dir.path / "graphics/tiletest");
        for (size_t i = 0; i < letters.size(); ++i)
            ImageWriters::WritePngRGBA(dir / ("graphics/tiletest/field" + letters.substr(i, 1) + ".png"), 500,
                                       500, std::vector<uint32_t>(500 * 500, 0xFF000000 | colours[i]));
        // ProcessFolder is given a relative name, so the working directory points at the scratch
        // folder during the call and is put back for whatever runs next.
        const auto old = std::filesystem::current_path();
        std::filesystem::current_path(dir.path);
        USpritePool::SpritePool->ProcessFolder("tiletest", "tiletest", false);
        std::filesystem::current_path(old);
    }
    // The sprite pool is shared between tests, and each loads a different set of letters under the
    // same pack name; pictures left behind would change MaxTile for the next one.
    void TearDown() override { USpritePool::SpritePool->UnloadPack("tiletest"); }
    // A board on the scratch tile pictures.
    static std::unique_ptr<Board> TileBoard(const std::string& map, int solid) {
        SubLevelSpec spec(map);
        spec.Solid = solid;
        auto b = std::make_unique<Board>(spec, nullptr);
        // The folder has to be set before the field is made, since the constructor works out
        // MaxTile from the pictures found there.
        b->Screen.LevelFolder = "tiletest/";
        b->Field = std::make_unique<TField>(&b->Screen, &b->Manager, 0);
        return b;
    }
    // Samples a point 10 pixels inside the cell, away from its borders, where a neighbour's
    // picture could not be mistaken for this one.
    static uint32_t CellPixel(int Row, int Col) {
        const TPoint p = TField::CellToPixel(Row, Col);
        return DeviceFixture::Pixel(p.X + 10, p.Y + 10);
    }
};

TEST_F(FieldTiles, EachCellShowsItsPartOfThePictureOfItsLayerCount) {
    // a, b and d present, c missing: MaxTile is 3 and a cell of 2 layers shows nothing.
    LoadTiles("abd", {0x200000, 0x004000, 0x0000C0});
    auto b = TileBoard(Map({"#$"}), 1);
    TField& f = b->F();
    // MaxTile is the highest index present, not the number of pictures: a, b and d are three
    // pictures, but d has index 3.
    EXPECT_EQ(f.MaxTile, 3);
    // No map character gives these two indexes on this board, so they are set by hand: 0 for the
    // lowest picture and 2 for the gap.
    f.Cells[5][5].TileIndex = 0;
    f.Cells[5][6].TileIndex = 2;
    // This grey is in none of the pictures, so finding it afterwards proves that nothing was drawn
    // there.
    DeviceFixture::ClearTo(0x777777);
    f.Draw();
    EXPECT_EQ(CellPixel(0, 0), 0x777777u); // a hole
    EXPECT_EQ(CellPixel(0, 1), 0x004000u); // "$": 1 layer when solid
    EXPECT_EQ(CellPixel(0, 2), 0x0000C0u); // 3 layers
    EXPECT_EQ(CellPixel(5, 5), 0x200000u);
    EXPECT_EQ(CellPixel(5, 6), 0x777777u);
    EXPECT_EQ(f.Cells[5][6].TileSprite, nullptr);
    EXPECT_EQ(f.Cells[0][2].TileSprite->Id, "tiletest/fieldd");
    // The board covers x 220 to 719; these are the pixels just outside on either side.
    EXPECT_EQ(DeviceFixture::Pixel(219, 100), 0x777777u);
    EXPECT_EQ(DeviceFixture::Pixel(720, 100), 0x777777u);
}

TEST_F(FieldTiles, LayerCountsAbovePicturesShowNoTile) {
    // Only fielda: MaxTile 0, so every cell of a non-solid map has one layer
    // more than there are pictures.
    LoadTiles("a", {0x300000});
    auto b = TileBoard(Map({}), 0);
    TField& f = b->F();
    EXPECT_EQ(f.MaxTile, 0);
    // One cell with a picture that exists is the control: it shows that the empty cells come from
    // their index and not from a failed load.
    f.Cells[4][5].TileIndex = 0;
    DeviceFixture::ClearTo(0x777777);
    f.Draw();
    EXPECT_EQ(CellPixel(4, 4), 0x777777u);
    EXPECT_EQ(f.Cells[4][4].TileSprite, nullptr);
    EXPECT_EQ(CellPixel(4, 5), 0x300000u);
}

// The box schedule has threshold 0, yet with no cell to receive a box it stays not done and
// LastBlockCol keeps its starting value. Both modes of SpawnNewElements and Collapse must cope
// with columns that have no usable cell.
TEST_F(FieldMap, ABoardOfHolesOnlyRefillsNothing) {
    SubLevelSpec spec;
    spec.Map = std::string(100, '#');
    spec.Children = boardtest::Elements() + "<Block SpriteIndex=\"1\" LowerBound=\"0\" UpperBound=\"0\"/>";
    Board b(spec);
    TField& f = b.F();
    f.SpawnNewElements(true);
    f.SpawnNewElements(false);
    f.Collapse();
    EXPECT_FALSE(f.Blocks[0].Done);
    EXPECT_EQ(f.LastBlockCol, -1);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c)
            EXPECT_FALSE(b.At(r, c));
}

TEST_F(FieldTiles, AKilledCellFadesItsOldPictureOverTheNewOne) {
    LoadTiles("abc", {0x000000, 0x00FF00, 0xFF0000});
    auto b = TileBoard(Map({"1"}), 1);
    TField& f = b->F();
    f.Cells[0][1].TileIndex = 2;
    // Without this frame the cell would hold no picture yet, and the kill would have nothing to
    // fade out.
    f.Draw(); // the tile pictures are taken
    f.KillCell(0, 1, false, false, false);
    EXPECT_EQ(f.Cells[0][1].TileIndex, 1);
    std::vector<uint32_t> seen;
    // Frames are 0.02 s apart, so index 5 is 0.1 s into the fade and index 11 is at 0.22 s, just
    // past its end. Clearing each time keeps earlier frames out of the blend.
    for (int frame = 0; frame < 12; ++frame) {
        DeviceFixture::ClearTo(0);
        f.Draw();
        seen.push_back(CellPixel(0, 1));
    }
    EXPECT_EQ(seen.front(), 0xFF0000u); // the old picture, fully opaque
    // Half way (0.1 s of 0.2 s) the two are blended about evenly.
    EXPECT_NEAR(seen[5] >> 16 & 0xFF, 0x80, 8);
    // Red comes only from the old picture and green only from the new one, so each channel shows
    // the share of one picture.
    EXPECT_NEAR(seen[5] >> 8 & 0xFF, 0x80, 8);
    EXPECT_EQ(seen.back(), 0x00FF00u); // the new picture alone
}

} // namespace
