#pragma once
// Free and used space of one texture page: a grid of column and row
// boundaries that only ever grows finer, with one occupancy byte per cell.

#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

class TWriter;
class TReader;

class TRectAllocator {
public:
    int Width = 0;
    int Height = 0;
    // Grid row at which the next search begins.
    int StartRow = 0;
    // Sizes are rounded up to a multiple of it before they take grid space.
    int Granularity = 4;
    // Cells[r][c]: 0 free, 1 used. One row per entry of Ys, one byte per
    // entry of Xs; the last row and column lie beyond the page and stay 0.
    std::vector<std::vector<uint8_t>> Cells;
    // Column / row boundaries in texels: strictly ascending, 0 to Width / Height.
    std::vector<int> Xs;
    std::vector<int> Ys;
    // Sum of W x H of the rectangles handed out and not given back.
    double UsedArea = 0;

    TRectAllocator(int Width, int Height, int Granularity);
    static std::unique_ptr<TRectAllocator> CreateDefault(int Width, int Height);
    // Reads the stored form; a malformed grid fails with "Invalid property value".
    static std::unique_ptr<TRectAllocator> CreateFromReader(TReader& Reader);
    void SaveToWriter(TWriter& Writer) const;

    // Places a W x H rectangle at the first free grid position in row-major
    // order from StartRow; Rect is (x, y, x + W, y + H). False when none fits.
    bool Allocate(int W, int H, TRect& Rect);
    void Release(const TRect& Rect);

    int RoundUp(int v) const;
    // Index of boundary x in Xs (y in Ys), inserted first when missing.
    int HSplit(int x);
    int VSplit(int y);
    // Whether a w x h block at (Xs[col], Ys[row]) lies inside the page and
    // covers only free cells.
    bool Fits(int row, int col, int h, int w) const;
    // Sets rows r0 .. r1 - 1, columns c0 .. c1 - 1.
    void Fill(int r0, int r1, int c0, int c1, uint8_t Value);

private:
    TRectAllocator() = default;
};
