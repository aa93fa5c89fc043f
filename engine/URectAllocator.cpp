/*
 * Hands out rectangles of a page by first fit over a grid that is cut finer as needed. Xs and Ys
 * hold the boundaries, and Cells has one byte per pair of them, 1 for taken; its last row and
 * column stand for the page edge and cover no area. Allocate searches with Fits, cuts the grid at
 * the new edges and marks the cells with Fill; Release clears them the same way. The stored form
 * carries this whole state.
 */
#include "engine/URectAllocator.h"

#include "engine/UUtils.h"
#include "engine/UValueStream.h"

#include <algorithm>

TRectAllocator::TRectAllocator(int Width, int Height, int Granularity)
    : Width(Width), Height(Height), Granularity(Granularity),
      Cells(2, std::vector<uint8_t>(2, 0)), Xs{0, Width}, Ys{0, Height} {
    TOLVANE_ASSERT(Granularity > 0);
}

std::unique_ptr<TRectAllocator> TRectAllocator::CreateDefault(int Width, int Height) {
    return std::make_unique<TRectAllocator>(Width, Height, 4);
}

// With granularity 4, 10 has remainder 2 and becomes 10 - 2 + 4 = 12, while 12 stays 12.
int TRectAllocator::RoundUp(int v) const {
    const int m = v % Granularity;
    return m == 0 ? v : v - m + Granularity;
}

namespace {
// Index of boundary v in b, inserted first when it lies strictly inside;
// -1 when it lies outside [b.front(), b.back()].
int Split(std::vector<int>& b, int v, int& inserted) {
    // Tells the caller whether Cells must grow too: in {0, 256} the value 64 is inserted at index
    // 1, while 256 is found and leaves this at -1.
    inserted = -1;
    auto it = std::lower_bound(b.begin(), b.end(), v);
    if (it != b.end() && *it == v)
        return static_cast<int>(it - b.begin());
    if (it == b.begin() || it == b.end())
        return -1;
    const int i = static_cast<int>(it - b.begin());
    b.insert(it, v);
    inserted = i;
    return i;
}
} // namespace

int TRectAllocator::HSplit(int x) {
    int i;
    const int index = Split(Xs, x, i);
    if (index < 0)
        UUtils::RaiseError("HSplit failed");
    if (i >= 0)
        for (auto& row : Cells)
            row.insert(row.begin() + i, row[i - 1]); // the new column copies the one cut in two
    return index;
}

int TRectAllocator::VSplit(int y) {
    int i;
    const int index = Split(Ys, y, i);
    if (index < 0)
        UUtils::RaiseError("VSplit failed");
    if (i >= 0) {
        std::vector<uint8_t> copy = Cells[i - 1];
        Cells.insert(Cells.begin() + i, std::move(copy));
    }
    return index;
}

bool TRectAllocator::Fits(int row, int col, int h, int w) const {
    const int top = Ys[row];
    const int left = Xs[col];
    // Also keeps the loops below in range: with both edges inside the page they stop at the last
    // boundary at the latest.
    if (top + h > Ys.back() || left + w > Xs.back())
        return false;
    for (size_t r = row; Ys[r] < top + h; ++r)
        for (size_t c = col; Xs[c] < left + w; ++c)
            if (Cells[r][c] == 1)
                return false;
    return true;
}

void TRectAllocator::Fill(int r0, int r1, int c0, int c1, uint8_t Value) {
    for (int r = r0; r < r1; ++r)
        for (int c = c0; c < c1; ++c)
            Cells[r][c] = Value;
}

bool TRectAllocator::Allocate(int W, int H, TRect& Rect) {
    const int w = RoundUp(W);
    const int h = RoundUp(H);
    const int lastRow = static_cast<int>(Ys.size()) - 2;
    const int lastCol = static_cast<int>(Xs.size()) - 2;
    for (int r = StartRow; r <= lastRow; ++r) {
        for (int c = 0; c <= lastCol; ++c) {
            if (!Fits(r, c, h, w))
                continue;
            // Neither cut falls before r or c, so both indices still name the same corner after
            // the insertions.
            const int r1 = VSplit(Ys[r] + h);
            const int c1 = HSplit(Xs[c] + w);
            Fill(r, r1, c, c1, 1);
            // The caller gets the size it asked for, although the cells marked cover the rounded
            // size; UsedArea counts the former.
            Rect = TRect{Xs[c], Ys[r], Xs[c] + W, Ys[r] + H};
            // Later searches start here; gaps in the rows above are not tried again until Release
            // sets StartRow back to 0.
            StartRow = r;
            UsedArea += static_cast<double>(W) * H;
            return true;
        }
    }
    return false;
}

void TRectAllocator::Release(const TRect& Rect) {
    const int r0 = VSplit(Rect.Top);
    const int c0 = HSplit(Rect.Left);
    // Rounding finds the edge Allocate marked, since Left and Top of a rectangle it handed out are
    // multiples of the granularity: Left 12 and width 10 give Right 22, rounded to 24, which is 12
    // + 12.
    const int r1 = VSplit(RoundUp(Rect.Bottom));
    const int c1 = HSplit(RoundUp(Rect.Right));
    Fill(r0, r1, c0, c1, 0);
    StartRow = 0;
    UsedArea -= static_cast<double>(Rect.Right - Rect.Left) * (Rect.Bottom - Rect.Top);
}

// --- stored form -------------------------------------------------------------------

void TRectAllocator::SaveToWriter(TWriter& Writer) const {
    // CreateFromReader reads the fields in this same order, so both must change together.
    Writer.WriteInteger(Width);
    Writer.WriteInteger(Height);
    Writer.WriteInteger(StartRow);
    Writer.WriteInteger(Granularity);
    Writer.WriteInteger(static_cast<int32_t>(Cells.size()));
    for (const auto& row : Cells) {
        Writer.WriteInteger(static_cast<int32_t>(row.size()));
        for (uint8_t cell : row)
            Writer.WriteChar(static_cast<char>(cell));
    }
    for (const auto* bounds : {&Xs, &Ys}) {
        Writer.WriteInteger(static_cast<int32_t>(bounds->size()));
        for (int v : *bounds)
            Writer.WriteInteger(v);
    }
    Writer.WriteFloat(UsedArea);
}

using UValueStream::InvalidValue;

namespace {

// A count read from the data: at least lo, at most hi, else the data is bad.
int ReadCount(TReader& Reader, int64_t lo, int64_t hi) {
    // The limits are 64-bit so that a caller's page size + 1 cannot overflow.
    const int32_t n = Reader.ReadInteger();
    if (n < lo || n > hi)
        InvalidValue();
    return n;
}

// Boundaries: strictly ascending from 0 to limit.
std::vector<int> ReadBounds(TReader& Reader, int limit) {
    const int n = ReadCount(Reader, 2, int64_t{limit} + 1);
    std::vector<int> b;
    // Capped, so that a large count in damaged data takes memory only as values are really read.
    b.reserve(static_cast<size_t>(std::min(n, 1024)));
    for (int i = 0; i < n; ++i)
        b.push_back(Reader.ReadInteger());
    if (b.front() != 0 || b.back() != limit)
        InvalidValue();
    for (int i = 1; i < n; ++i)
        if (b[i] <= b[i - 1])
            InvalidValue();
    return b;
}
} // namespace

std::unique_ptr<TRectAllocator> TRectAllocator::CreateFromReader(TReader& Reader) {
    std::unique_ptr<TRectAllocator> a(new TRectAllocator());
    a->Width = Reader.ReadInteger();
    a->Height = Reader.ReadInteger();
    a->StartRow = Reader.ReadInteger();
    a->Granularity = Reader.ReadInteger();
    // A granularity beyond the page would make the rounded sizes overflow.
    if (a->Width <= 0 || a->Height <= 0 || a->Granularity <= 0 || a->Granularity > a->Width ||
        a->Granularity > a->Height || a->StartRow < 0)
        InvalidValue();
    // Strictly ascending boundaries from 0 bound the counts by the page size,
    // so nothing larger than the page's grid is ever allocated.
    const int rows = ReadCount(Reader, 2, int64_t{a->Height} + 1);
    a->Cells.reserve(static_cast<size_t>(std::min(rows, 1024)));
    for (int r = 0; r < rows; ++r) {
        const int cols = ReadCount(Reader, 2, int64_t{a->Width} + 1);
        std::vector<uint8_t> row;
        row.reserve(static_cast<size_t>(std::min(cols, 1024)));
        for (int c = 0; c < cols; ++c) {
            const auto cell = static_cast<uint8_t>(Reader.ReadChar());
            if (cell > 1)
                InvalidValue();
            row.push_back(cell);
        }
        a->Cells.push_back(std::move(row));
    }
    a->Xs = ReadBounds(Reader, a->Width);
    a->Ys = ReadBounds(Reader, a->Height);
    a->UsedArea = Reader.ReadFloat();
    // The boundaries are stored after the cells, so the two can be matched only now; Fits indexes
    // Cells by positions in Ys and Xs.
    if (a->Cells.size() != a->Ys.size())
        InvalidValue();
    for (const auto& row : a->Cells)
        if (row.size() != a->Xs.size())
            InvalidValue();
    // The last row covers no area, so a search may start at size - 2 at most.
    if (a->StartRow > static_cast<int>(a->Ys.size()) - 2)
        InvalidValue();
    return a;
}
