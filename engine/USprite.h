#pragma once
// What everything on screen is drawn from. A TSprite is one frame: an image of
// any size cut into tiles of at most 512 x 512 texels, each placed on a page of
// a TTexturePack and drawn as one textured quad, at a position with a scale,
// an alpha, optional mirroring and one of three blend modes. A TSequence holds
// all frames of one image file under an id.
//
// With 32-bit pages a sprite's texels carry full alpha. With 16-bit pages
// magenta pixels become texels of alpha 0 that the alpha test drops, and soft
// edges come from a mask sprite drawn first to darken the background, after
// which the image (multiplied by the mask beforehand) is added on top.

#include "engine/UTexturePack.h"
#include "platform/Bitmap32.h"
#include "platform/SoftDevice.h"
#include "platform/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TWriter;
class TReader;
class TGraphicsFile;

// Blend modes of the drawing operations.
inline constexpr uint8_t bmNormal = 0;   // alpha blending by texel alpha and the given alpha
inline constexpr uint8_t bmDarken = 1;   // the destination times one minus the source colour
inline constexpr uint8_t bmAdditive = 2; // the source added

// Nine 32-bit integers, stored raw in bundles.
struct TSpriteTile {
    TRect SrcRect; // the tile's place in the frame, pixels
    TRect TexRect; // its place on the page, texels; same size as SrcRect
    int32_t Page = 0;
    bool operator==(const TSpriteTile&) const = default;
};
static_assert(sizeof(TSpriteTile) == 36);

class TSprite {
public:
    // Row-major, top row first.
    std::vector<TSpriteTile> Tiles;
    int Width = 0;
    int Height = 0;
    // In mode 0 at alpha 255: true draws alpha-blended, false opaque.
    bool Blend = true;
    // The mask of the two-pass drawing, or null.
    TSprite* Mask = nullptr;
    // The mask is freed with this sprite and stored with it.
    bool OwnsMask = false;
    // The pack whose pages hold the tiles (not owned; it must outlive the sprite).
    TTexturePack* Pack = nullptr;

    // Cuts Image into tiles, places them on Pack and uploads the texels, under
    // the global lock. Mask (grey, its red byte the alpha) is used with 32-bit
    // pages only.
    TSprite(const TBitmap32& Image, const TBitmap32* Mask, TTexturePack& Pack);
    // Reads a sprite record; takes no page space (the pack was read from the
    // same bundle). Bad records fail with "Invalid property value".
    static std::unique_ptr<TSprite> CreateFromReader(TReader& Reader, TTexturePack& Pack);
    // Frees an owned mask, then gives every tile's place back to the pack.
    ~TSprite();
    TSprite(const TSprite&) = delete;
    TSprite& operator=(const TSprite&) = delete;

    void Draw(double X, double Y);
    void DrawScaled(int Alpha, uint8_t BlendMode, double X, double Y, double Scale);
    // Draws the part SrcRect of the frame with its top-left corner at (X, Y).
    // Right < Left mirrors left to right, Bottom < Top top to bottom. In mode 0
    // with a mask the mask is drawn first in mode 1, then this sprite in mode 2.
    void DrawRect(const TRect& SrcRect, int Alpha, double X, double Y, double Scale, uint8_t BlendMode);
    TRect GetBounds() const { return TRect{0, 0, Width, Height}; }

    // Attaches a mask; with OwnsMask this sprite takes Mask over (also when it
    // fails). With Modulate the texels are multiplied by the mask's first.
    // A second mask fails with "ApplyMask failed".
    void ApplyMask(TSprite* Mask, bool OwnsMask, bool Modulate);
    void ApplyMask(std::unique_ptr<TSprite> Mask, bool Modulate);
    // Multiplies the texels by those of Mask, tile by tile (under the global
    // lock). Different tile counts fail with "TSprite.Modulate failed".
    void Modulate(const TSprite& Mask);

    TSpriteTile GetTile(int i) const;
    int TileCount() const { return static_cast<int>(Tiles.size()); }
    std::shared_ptr<SoftTexture> GetTileTexture(int i) const;

    void SaveToWriter(TWriter& Writer) const;

    // The tiles a Width x Height frame is cut into (TexRect and Page left 0).
    static std::vector<TSpriteTile> CutTiles(int Width, int Height);

private:
    TSprite() = default;
    static std::unique_ptr<TSprite> ReadRecord(TReader& Reader, TTexturePack& Pack, int depth);
    void AllocateTiles();
    void Upload32(const TBitmap32& Image, const TBitmap32* Mask);
    void Upload16(const TBitmap32& Image);
    void DrawPart(TRect SrcRect, int Alpha, double X, double Y, double Scale, uint8_t BlendMode);

    std::unique_ptr<TSprite> OwnedMask_;
};

class TSequence {
public:
    // Lower-case path below "graphics/" without extension; set by the pool.
    std::string Id;
    int Width = 0;
    int Height = 0;
    std::vector<std::unique_ptr<TSprite>> Sprites;
    // False for every sequence made from a file; new sprites take it.
    bool Blend = false;

    // One sprite per frame of Images. Masks, when given, must match Images in
    // frame count and frame size, else "TSequence.Create failed".
    TSequence(const TGraphicsFile& Images, const TGraphicsFile* Masks, TTexturePack& Pack);
    static std::unique_ptr<TSequence> CreateFromReader(TReader& Reader, TTexturePack& Pack);
    ~TSequence();
    TSequence(const TSequence&) = delete;
    TSequence& operator=(const TSequence&) = delete;

    // Frame i, i below SpriteCount.
    TSprite* GetSprite(int i) const;
    int SpriteCount() const { return static_cast<int>(Sprites.size()); }
    // Sets Blend of every sprite (the sequence's own field keeps its value).
    void SetBlend(bool Value);
    TSprite* AddSprite(const TBitmap32& Image, const TBitmap32* Mask, TTexturePack& Pack);
    // Attaches frame i of MaskSequence to frame i, not owned. A different
    // frame count or size fails with "TSequence.ApplyMask failed, Id: "<Id>"".
    void ApplyMask(TSequence& MaskSequence, bool Modulate);
    void SaveToWriter(TWriter& Writer) const;

private:
    TSequence() = default;
};
