#pragma once
// A player's eyes on the board and a player's choice of move, from the
// window's picture alone: which marble or special stands in each cell, told
// apart by the pictures of the demo folder that the game draws them with,
// and how many tile layers each cell has left, told by the level's tile
// pictures where they show between the marbles.

#include "platform/ImageCodecs.h"
#include "platform/SoftDevice.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace playtest {

struct TCellSeen {
    // The sprite index of a marble ("elements/marble11" is 11), 100 + the
    // level of a special, or Unknown.
    int Kind = Unknown;
    // Tile layers left, or Unknown.
    int Layers = Unknown;
    static constexpr int Unknown = -1;
    bool IsSpecial() const { return Kind > 100; }
};
using TBoardSeen = std::array<std::array<TCellSeen, 10>, 10>;

// A swap: the element of (Row1, Col1) goes to its neighbour (Row2, Col2).
struct TSwap {
    int Row1 = 0, Col1 = 0, Row2 = 0, Col2 = 0;
};

class TBoardEyes {
public:
    static constexpr int Left = 220;
    static constexpr int Top = 20;
    static constexpr int Cell = 50;

    // The element pictures of Graphics/elements and the tile pictures
    // ("field" + a letter per layer count) of the level's folder.
    TBoardEyes(const std::filesystem::path& Graphics, int Level) {
        namespace fs = std::filesystem;
        const std::regex element("(marble|bonus)([0-9]+)\\.([0-9]+)\\.png");
        for (auto& e : fs::directory_iterator(Graphics / "elements")) {
            std::smatch m;
            const std::string name = e.path().filename().string();
            if (!std::regex_match(name, m, element))
                continue;
            TKind kind;
            kind.Kind = std::stoi(m[2]) + (m[1] == "bonus" ? 100 : 0);
            const ImageCodecs::PngPicture png = ImageCodecs::DecodePng(e.path().string());
            const int frames = std::stoi(m[3]);
            for (int f = 0; f < frames; ++f) {
                TFrame frame;
                for (int y = 0; y < Cell; ++y)
                    for (int x = 0; x < Cell; ++x) {
                        const int px = f * Cell + x;
                        const uint8_t alpha = png.AlphaRow(y) ? png.AlphaRow(y)[px] : 255;
                        if (alpha == 255 && x % 2 == 0 && y % 2 == 0)
                            frame.Opaque.push_back({x, y, png.Colour.Row(y)[px] & 0xFFFFFF});
                        if (alpha != 0)
                            Covered[static_cast<size_t>(y * Cell + x)] = true;
                    }
                kind.Frames.push_back(std::move(frame));
            }
            Kinds.push_back(std::move(kind));
        }
        char folder[16];
        std::snprintf(folder, sizeof folder, "levels/%02d", Level);
        for (char letter = 'a'; letter <= 'z'; ++letter) {
            const fs::path tile = Graphics / folder / (std::string("field") + letter + ".png");
            if (!fs::exists(tile))
                break;
            Tiles.push_back(ImageCodecs::DecodePng(tile.string()).Colour);
        }
    }

    // What the back buffer shows of the board now.
    TBoardSeen Look(const SoftDevice& Device) const {
        TBoardSeen seen;
        for (int row = 0; row < 10; ++row)
            for (int col = 0; col < 10; ++col)
                seen[static_cast<size_t>(row)][static_cast<size_t>(col)] = LookAt(Device, row, col);
        return seen;
    }

    // The best swap a player sees, by SwapValue; ties go to the lower rows
    // (whose lines bring more marbles down), then to chance.
    std::optional<TSwap> ChooseSwap(const TBoardSeen& Seen, std::mt19937& Random) const {
        std::vector<TSwap> best;
        int bestValue = 0;
        for (int row = 0; row < 10; ++row)
            for (int col = 0; col < 10; ++col)
                for (auto [dr, dc] : {std::pair{0, 1}, std::pair{1, 0}}) {
                    const TSwap s{row, col, row + dr, col + dc};
                    if (s.Row2 > 9 || s.Col2 > 9)
                        continue;
                    int value = SwapValue(Seen, s);
                    if (value <= 0)
                        continue;
                    value = value * 16 + std::max(s.Row1, s.Row2);
                    if (value > bestValue) {
                        best.clear();
                        bestValue = value;
                    }
                    if (value == bestValue)
                        best.push_back(s);
                }
        if (best.empty())
            return std::nullopt;
        return best[std::uniform_int_distribution<size_t>(0, best.size() - 1)(Random)];
    }

    // The worth of a swap: 0 when it makes no line and sets off no special.
    // A cell with tile layers left counts most; a line of four or five
    // earns a special; a special counts the tiles its fireballs can reach;
    // cells killed at or below a tile in its column bring it new marbles.
    static int SwapValue(const TBoardSeen& Seen, const TSwap& S) {
        auto at = [&](int r, int c) -> const TCellSeen& {
            return Seen[static_cast<size_t>(r)][static_cast<size_t>(c)];
        };
        auto tiled = [&](int r, int c) { return at(r, c).Layers != 0; };
        const TCellSeen& a = at(S.Row1, S.Col1);
        const TCellSeen& b = at(S.Row2, S.Col2);
        if (a.Kind == TCellSeen::Unknown || b.Kind == TCellSeen::Unknown)
            return 0;
        if (a.IsSpecial() || b.IsSpecial()) {
            // The special goes off where it lands.
            const TCellSeen& special = a.IsSpecial() ? a : b;
            const int row = a.IsSpecial() ? S.Row2 : S.Row1;
            const int col = a.IsSpecial() ? S.Col2 : S.Col1;
            int value = 4;
            for (int i = 0; i < 10; ++i) {
                if (special.Kind >= 101)
                    value += 6 * tiled(row, i);
                if (special.Kind >= 102)
                    value += 6 * tiled(i, col);
                if (special.Kind >= 103)
                    for (int j = 0; j < 10; ++j)
                        value += 2 * tiled(i, j);
            }
            return value;
        }
        if (a.Kind == b.Kind)
            return 0;
        TBoardSeen after = Seen;
        std::swap(after[static_cast<size_t>(S.Row1)][static_cast<size_t>(S.Col1)].Kind,
                  after[static_cast<size_t>(S.Row2)][static_cast<size_t>(S.Col2)].Kind);
        std::array<std::array<bool, 10>, 10> inLine{};
        int longest = 0;
        for (auto [row, col] : {std::pair{S.Row1, S.Col1}, std::pair{S.Row2, S.Col2}})
            for (auto [dr, dc] : {std::pair{0, 1}, std::pair{1, 0}}) {
                const int kind = after[static_cast<size_t>(row)][static_cast<size_t>(col)].Kind;
                auto same = [&](int r, int c) {
                    return r >= 0 && r < 10 && c >= 0 && c < 10 &&
                           after[static_cast<size_t>(r)][static_cast<size_t>(c)].Kind == kind;
                };
                int from = 0;
                while (same(row - (from + 1) * dr, col - (from + 1) * dc))
                    ++from;
                int to = 0;
                while (same(row + (to + 1) * dr, col + (to + 1) * dc))
                    ++to;
                if (from + to + 1 < 3)
                    continue;
                longest = std::max(longest, from + to + 1);
                for (int i = -from; i <= to; ++i)
                    inLine[static_cast<size_t>(row + i * dr)][static_cast<size_t>(col + i * dc)] = true;
            }
        if (longest == 0)
            return 0;
        int value = 1 + 8 * (longest - 3);
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c) {
                if (inLine[static_cast<size_t>(r)][static_cast<size_t>(c)])
                    value += tiled(r, c) ? 6 : 1;
                else if (tiled(r, c))
                    for (int below = r + 1; below < 10; ++below)
                        if (inLine[static_cast<size_t>(below)][static_cast<size_t>(c)]) {
                            value += 2;
                            break;
                        }
            }
        return value;
    }

private:
    struct TProbe {
        int X, Y;
        uint32_t Colour;
    };
    struct TFrame {
        std::vector<TProbe> Opaque;
    };
    struct TKind {
        int Kind = 0;
        std::vector<TFrame> Frames;
    };

    TCellSeen LookAt(const SoftDevice& Device, int Row, int Col) const {
        const int x0 = Left + Cell * Col;
        const int y0 = Top + Cell * Row;
        TCellSeen seen;
        // The element: the kind one of whose frames the cell shows on most
        // of its opaque pixels (a brick flying past may hide a few; other
        // kinds have other colours and share next to none).
        double bestShare = 0.6;
        for (const TKind& kind : Kinds)
            for (const TFrame& frame : kind.Frames) {
                int same = 0;
                for (const TProbe& p : frame.Opaque)
                    same += (Device.Pixel(x0 + p.X, y0 + p.Y) & 0xFFFFFF) == p.Colour;
                const double share =
                    frame.Opaque.empty() ? 0 : static_cast<double>(same) / frame.Opaque.size();
                if (share >= bestShare) {
                    bestShare = share;
                    seen.Kind = kind.Kind;
                }
            }
        // The tile: the layer count whose picture most of the uncovered
        // pixels show.
        int bestSame = 0;
        int uncovered = 0;
        for (size_t i = 0; i < Covered.size(); ++i)
            uncovered += !Covered[i];
        for (size_t layers = 0; layers < Tiles.size(); ++layers) {
            int same = 0;
            for (int y = 0; y < Cell; ++y)
                for (int x = 0; x < Cell; ++x)
                    if (!Covered[static_cast<size_t>(y * Cell + x)])
                        same += (Device.Pixel(x0 + x, y0 + y) & 0xFFFFFF) ==
                                (Tiles[layers].Row(Cell * Row + y)[Cell * Col + x] & 0xFFFFFF);
            if (same * 2 > uncovered && same > bestSame) {
                bestSame = same;
                seen.Layers = static_cast<int>(layers);
            }
        }
        return seen;
    }

    std::vector<TKind> Kinds;
    // Pixels of a cell that some element picture covers.
    std::array<bool, Cell * Cell> Covered{};
    // The tile pictures by layer count (0: a cleared cell).
    std::vector<TBitmap32> Tiles;
};

} // namespace playtest
