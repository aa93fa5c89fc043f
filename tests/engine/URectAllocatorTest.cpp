/*
 * Checks an allocator that hands out rectangles of a page from a grid of cells between sorted
 * boundaries. An allocation rounds the size up to the granularity, searches row by row from
 * StartRow, adds boundaries where the block ends and marks its cells used; a release clears the
 * cells but keeps the boundaries. The tests compare the grid itself as well as the returned
 * rectangles, since later searches depend on it. The stored form is checked against fixed bytes,
 * by round trips and with malformed records.
 */
#include "engine/URectAllocator.h"

#include "engine/UUtils.h"
#include "engine/UValueStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

using Bytes = std::vector<uint8_t>;
using Grid = std::vector<std::vector<uint8_t>>;

namespace {

// The -1 values make it visible if Allocate reports success without filling in the rectangle. A
// failure is recorded but does not stop the caller.
TRect Alloc(TRectAllocator& a, int w, int h) {
    TRect r{-1, -1, -1, -1};
    EXPECT_TRUE(a.Allocate(w, h, r)) << w << " x " << h;
    return r;
}

// The text doubles as a snapshot: two equal results mean that no stored field has changed.
std::string Saved(const TRectAllocator& a) {
    std::ostringstream out;
    {
        // The inner scope ends the writer before the text is taken, so nothing it may still buffer
        // is missed.
        TWriter w(out, 10240);
        a.SaveToWriter(w);
    }
    return out.str();
}

std::unique_ptr<TRectAllocator> Loaded(const std::string& data) {
    std::istringstream in(data);
    TReader r(in, 10240);
    return TRectAllocator::CreateFromReader(r);
}

void ExpectSame(const TRectAllocator& a, const TRectAllocator& b) {
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Height, b.Height);
    EXPECT_EQ(a.StartRow, b.StartRow);
    EXPECT_EQ(a.Granularity, b.Granularity);
    EXPECT_EQ(a.Cells, b.Cells);
    EXPECT_EQ(a.Xs, b.Xs);
    EXPECT_EQ(a.Ys, b.Ys);
    EXPECT_EQ(a.UsedArea, b.UsedArea);
}

} // namespace

TEST(TRectAllocator, FreshPageTakesOneFullPageRectangle) {
    auto a = TRectAllocator::CreateDefault(512, 512);
    EXPECT_EQ(a->Xs, (std::vector<int>{0, 512}));
    // There is one more row and column than the page has intervals; the last of each belongs to
    // the closing boundary at 512, beyond the page.
    EXPECT_EQ(a->Cells, (Grid{{0, 0}, {0, 0}}));
    EXPECT_EQ(Alloc(*a, 512, 512), Rect(0, 0, 512, 512));
    const std::string before = Saved(*a);
    TRect r{};
    EXPECT_FALSE(a->Allocate(1, 1, r));
    EXPECT_EQ(Saved(*a), before) << "a failed search changes nothing";
}

TEST(TRectAllocator, RoundedBlockIsReservedAndBoundariesAdded) {
    TRectAllocator a(512, 512, 4);
    // The caller gets the exact 10 x 6, while 12 x 8 is reserved, as the boundaries below show.
    EXPECT_EQ(Alloc(a, 10, 6), Rect(0, 0, 10, 6));
    EXPECT_EQ(a.Xs, (std::vector<int>{0, 12, 512}));
    EXPECT_EQ(a.Ys, (std::vector<int>{0, 8, 512}));
    EXPECT_EQ(a.Cells, (Grid{{1, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
    // Counts the 10 x 6 asked for, not the 96 pixels reserved.
    EXPECT_EQ(a.UsedArea, 60.0);

    // The copy lets two different second requests start from the same grid.
    TRectAllocator b = a;
    EXPECT_EQ(Alloc(a, 500, 8), Rect(12, 0, 512, 8)) << "the rest of row 0";
    EXPECT_EQ(a.Cells, (Grid{{1, 1, 0}, {0, 0, 0}, {0, 0, 0}}));
    // 501 rounds up to 504, and 12 + 504 = 516 passes the page edge, so row 0 can't take it and
    // the search moves to row 1.
    EXPECT_EQ(Alloc(b, 501, 8), Rect(0, 8, 501, 16)) << "first fitting position in row-major order";
    EXPECT_EQ(b.Xs, (std::vector<int>{0, 12, 504, 512}));
    EXPECT_EQ(b.Ys, (std::vector<int>{0, 8, 16, 512}));
    EXPECT_EQ(b.StartRow, 1);
}

TEST(TRectAllocator, SearchStartsAtTheLastRowUntilARelease) {
    TRectAllocator a(512, 512, 4);
    const TRect first = Alloc(a, 10, 6);
    Alloc(a, 501, 8); // row 1, at (0, 8)
    EXPECT_EQ(Alloc(a, 4, 4), Rect(504, 8, 508, 12)) << "row 0 has room but lies above StartRow";
    EXPECT_EQ(a.StartRow, 1);
    a.Release(first);
    // The released block began in row 0, so the next search starts there again; without this the
    // freed space would stay out of reach.
    EXPECT_EQ(a.StartRow, 0);
    // The 60 of the first rectangle is taken off again, leaving 4008 + 16.
    EXPECT_EQ(a.UsedArea, 501.0 * 8 + 16);
    EXPECT_EQ(Alloc(a, 4, 4), Rect(0, 0, 4, 4));
}

TEST(TRectAllocator, ZeroSizesTakeNoCell) {
    TRectAllocator a(512, 512, 4);
    EXPECT_EQ(Alloc(a, 0, 10), Rect(0, 0, 0, 10));
    // Even a block without width adds the boundary for its height, 10 rounded up to 12.
    EXPECT_EQ(a.Ys, (std::vector<int>{0, 12, 512}));
    EXPECT_EQ(Alloc(a, 7, 0), Rect(0, 0, 7, 0));
    EXPECT_EQ(a.Xs, (std::vector<int>{0, 8, 512}));
    for (const auto& row : a.Cells)
        for (uint8_t c : row)
            EXPECT_EQ(c, 0);
    EXPECT_EQ(a.UsedArea, 0.0);
    // The page is now cut into several cells, so this also shows that a block may span them.
    EXPECT_EQ(Alloc(a, 512, 512), Rect(0, 0, 512, 512)) << "still all free";
}

TEST(TRectAllocator, ReleaseFreesTheBlockAndKeepsTheGrid) {
    TRectAllocator a(512, 512, 4);
    const TRect r = Alloc(a, 30, 17);
    a.Release(r);
    // Boundaries are not merged again on release; the same request later finds them in place.
    EXPECT_EQ(a.Xs, (std::vector<int>{0, 32, 512}));
    EXPECT_EQ(a.Ys, (std::vector<int>{0, 20, 512}));
    EXPECT_EQ(a.Cells, (Grid{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(a.UsedArea, 0.0);
    EXPECT_EQ(Alloc(a, 30, 17), r);
}

TEST(TRectAllocator, SplitsCopyTheCutColumnOrRowAndRejectOutsideBoundaries) {
    TRectAllocator a(512, 512, 4);
    Alloc(a, 100, 100);
    // Both splits return the index of the boundary, whether it existed or was just inserted.
    EXPECT_EQ(a.HSplit(100), 1) << "existing boundary";
    EXPECT_EQ(a.HSplit(40), 1);
    EXPECT_EQ(a.Xs, (std::vector<int>{0, 40, 100, 512}));
    // The used column 0 is cut in two and both halves stay used; a half marked free could be
    // handed out twice.
    EXPECT_EQ(a.Cells[0], (std::vector<uint8_t>{1, 1, 0, 0}));
    EXPECT_EQ(a.VSplit(60), 1);
    EXPECT_EQ(a.Cells, (Grid{{1, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
    // One value below the page, one just past its edge at 512, and one far outside.
    for (int bad : {-4, 513, 1000}) {
        try {
            a.HSplit(bad);
            ADD_FAILURE() << bad;
        } catch (const EError& e) {
            EXPECT_STREQ(e.what(), "HSplit failed");
        }
        try {
            a.VSplit(bad);
            ADD_FAILURE() << bad;
        } catch (const EError& e) {
            EXPECT_STREQ(e.what(), "VSplit failed");
        }
    }
    // The bottom of 600 lies outside the page, so the release is refused.
    EXPECT_THROW(a.Release(Rect(0, 500, 4, 600)), EError);
}

// Random allocations and releases: every rectangle lies in the page, no two
// live reserved blocks overlap, and the grid stays consistent.
TEST(TRectAllocator, RandomWorkloadNeverOverlaps) {
    // A fixed seed makes a failing step repeatable.
    std::mt19937 rng(7);
    TRectAllocator a(512, 512, 4);
    std::vector<TRect> live;
    // Left and top are already on the granularity, so only the right and bottom edges need
    // rounding.
    auto reserved = [&](const TRect& r) {
        return TRect{r.Left, r.Top, a.RoundUp(r.Right), a.RoundUp(r.Bottom)};
    };
    for (int step = 0; step < 400; ++step) {
        // About a third of the steps release something, which keeps the page partly filled and
        // fragmented.
        if (!live.empty() && rng() % 3 == 0) {
            const size_t i = rng() % live.size();
            a.Release(live[i]);
            live.erase(live.begin() + static_cast<long>(i));
            continue;
        }
        const int w = 1 + static_cast<int>(rng() % 120), h = 1 + static_cast<int>(rng() % 120);
        TRect r{};
        // A full page is a legitimate outcome, not a failure.
        if (!a.Allocate(w, h, r))
            continue;
        ASSERT_EQ(r.Width(), w);
        ASSERT_EQ(r.Height(), h);
        const TRect q = reserved(r);
        ASSERT_TRUE(q.Left >= 0 && q.Top >= 0 && q.Right <= 512 && q.Bottom <= 512);
        for (const TRect& o : live) {
            const TRect p = reserved(o);
            // Blocks that merely touch share an edge but no pixel, hence the strict comparisons.
            ASSERT_FALSE(q.Left < p.Right && p.Left < q.Right && q.Top < p.Bottom && p.Top < q.Bottom)
                << "step " << step;
        }
        live.push_back(r);
    }
    double area = 0;
    for (const TRect& r : live)
        area += r.Width() * r.Height();
    // Exact comparison is fine, as whole numbers of this size have no rounding in a double.
    EXPECT_EQ(a.UsedArea, area);
    ASSERT_EQ(a.Cells.size(), a.Ys.size());
    for (const auto& row : a.Cells)
        ASSERT_EQ(row.size(), a.Xs.size());
    ExpectSame(*Loaded(Saved(a)), a);
}

TEST(TRectAllocator, StoredFormOfOneSprite) {
    TRectAllocator a(512, 512, 4);
    Alloc(a, 100, 50);
    // Fixed bytes catch a change made to saving and loading alike, which a round trip would miss.
    // The height 50 is reserved as 52, and the used area is 100 x 50 = 5000.
    const Bytes expected = {
        3, 0, 2, 3, 0, 2,   2, 0,    2,    4,          // Width, Height, StartRow, Granularity
        2, 3,                                          // 3 rows
        2, 3, 6, 1, 1, 6,   1, 0,    6,    1,    0,    // row 0
        2, 3, 6, 1, 0, 6,   1, 0,    6,    1,    0,    // row 1
        2, 3, 6, 1, 0, 6,   1, 0,    6,    1,    0,    // row 2 (beyond the page)
        2, 3, 2, 0, 2, 100, 3, 0,    2,                // Xs
        2, 3, 2, 0, 2, 52,  3, 0,    2,                // Ys
        5, 0, 0, 0, 0, 0,   0, 0x40, 0x9C, 0x0B, 0x40, // UsedArea 5000
    };
    const std::string data = Saved(a);
    EXPECT_EQ(Bytes(data.begin(), data.end()), expected);
    ExpectSame(*Loaded(data), a);
}

namespace {
// A valid record by default, written field by field in the stored order, so that a case can spoil
// a single field.
struct Record {
    int width = 512, height = 512, startRow = 0, granularity = 4;
    Grid cells = {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    // Lets the record claim a count that differs from the rows really written; xsCount does the
    // same for the columns.
    int rowCount = -1; // -1: the number of rows in cells
    std::vector<int> xs = {0, 100, 512}, ys = {0, 52, 512};
    int xsCount = -1;
    std::string Bytes() const {
        std::ostringstream out;
        {
            TWriter w(out, 10240);
            w.WriteInteger(width);
            w.WriteInteger(height);
            w.WriteInteger(startRow);
            w.WriteInteger(granularity);
            w.WriteInteger(rowCount >= 0 ? rowCount : static_cast<int>(cells.size()));
            for (const auto& row : cells) {
                w.WriteInteger(static_cast<int>(row.size()));
                for (uint8_t c : row)
                    w.WriteChar(static_cast<char>(c));
            }
            w.WriteInteger(xsCount >= 0 ? xsCount : static_cast<int>(xs.size()));
            for (int x : xs)
                w.WriteInteger(x);
            w.WriteInteger(static_cast<int>(ys.size()));
            for (int y : ys)
                w.WriteInteger(y);
            w.WriteFloat(5000);
        }
        return out.str();
    }
};

// A successful load yields a text that equals no error message, so a record wrongly accepted fails
// the comparison.
std::string LoadFailure(const std::string& data) {
    try {
        Loaded(data);
    } catch (const EError& e) {
        return e.what();
    }
    return "(loaded)";
}
} // namespace

TEST(TRectAllocator, MalformedStoredFormsAreRejected) {
    // If the untouched record were refused, the cases below would pass for the wrong reason.
    ASSERT_EQ(LoadFailure(Record{}.Bytes()), "(loaded)");
    const std::function<void(Record&)> bad[] = {
        [](Record& r) { r.granularity = 0; },
        [](Record& r) { r.granularity = -4; },
        [](Record& r) { r.granularity = 0x7FFFFFF0; }, // rounded sizes would overflow
        [](Record& r) { r.width = 0; },
        [](Record& r) { r.startRow = -1; },
        [](Record& r) { r.startRow = 2; }, // beyond the last row inside the page
        [](Record& r) { r.cells.pop_back(); },
        [](Record& r) { r.cells[1].push_back(0); },
        [](Record& r) { r.cells[2].pop_back(); },
        [](Record& r) { r.cells[0][1] = 2; },
        [](Record& r) { r.rowCount = 0x7FFFFFFF; },
        [](Record& r) { r.xsCount = 0x7FFFFFFF; },
        [](Record& r) {
            // Two boundaries for cells that still have three columns.
            r.xs = {0, 512};
        },
        [](Record& r) {
            r.xs = {0, 100, 100};
        },
        [](Record& r) {
            r.xs = {0, 300, 100, 512};
            // The cells are widened to match the four boundaries, so the wrong order is the only
            // fault left.
            r.cells = Grid(3, std::vector<uint8_t>(4));
        },
        [](Record& r) {
            r.xs = {4, 100, 512};
        },
        [](Record& r) {
            r.xs = {0, 100, 500};
        },
        [](Record& r) {
            r.ys = {0, 52, 600};
        },
        [](Record& r) {
            r.ys = {0, -4, 512};
        },
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        // Starts from a fresh record each time, so faults don't add up.
        Record r;
        bad[i](r);
        EXPECT_EQ(LoadFailure(r.Bytes()), "Invalid property value") << "case " << i;
    }
    std::string data = Record{}.Bytes();
    // One byte short: the record breaks off inside its last value, which is reported as a read
    // error rather than an invalid value.
    data.pop_back();
    EXPECT_EQ(LoadFailure(data), "Stream read error");
}
