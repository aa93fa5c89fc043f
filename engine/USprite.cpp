/*
 * Keeps pictures as sprites cut into tiles that live on the shared pages of a texture pack, and
 * draws them as textured quads. The tile order set by CutTiles must not change, because Modulate
 * and the stored form match tiles by index. Draw calls run through DrawScaled and DrawRect to
 * DrawPart, and a sprite with a separate mask takes two passes there. Sprites give their page
 * space back when destroyed, so the pack has to outlive them. TSequence owns a row of sprites as
 * frames and passes its blend setting and masks on to them.
 */
#include "engine/USprite.h"

#include "engine/UD3DDevice.h"
#include "engine/UGraphicsFile.h"
#include "engine/UUtils.h"
#include "engine/UValueStream.h"
#include "platform/ImageCodecs.h"
#include "platform/Surface.h"

#include <algorithm>
#include <array>
#include <cstring>

using UValueStream::InvalidValue;

namespace {

// Tiles are cut to the page side, so none is larger than a page.
constexpr int P = TTexturePack::PageSize;
// Owned masks may own masks in turn; the data never nests deeper than this.
constexpr int MaxMaskDepth = 8;

// Sprite creation and drawing go through here, so the device must exist before either.
TD3DDevice& D3D() {
    TOLVANE_ASSERT(UD3DDevice::D3DDevice && UD3DDevice::D3DDevice->Device);
    return *UD3DDevice::D3DDevice;
}

bool Overlap(const TRect& a, const TRect& b, TRect& c) {
    // Rectangles that only touch give an empty c and false: 0..10 and 10..20 meet in 10..10. Both
    // inputs must have Left <= Right and Top <= Bottom.
    c = TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
              std::min(a.Bottom, b.Bottom)};
    return c.Left < c.Right && c.Top < c.Bottom;
}

void PutInt(uint8_t*& p, int32_t v) {
    // Stored lowest byte first whatever the host's order, 258 as 02 01 00 00, and p moves on by
    // four. The caller provides the room.
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        *p++ = static_cast<uint8_t>(u >> (8 * i));
}

int32_t GetInt(const uint8_t*& p) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= uint32_t{*p++} << (8 * i);
    return static_cast<int32_t>(u);
}

} // namespace

// --- TSprite ---------------------------------------------------------------------------

std::vector<TSpriteTile> TSprite::CutTiles(int Width, int Height) {
    std::vector<TSpriteTile> tiles;
    const int nx = Width / P, ny = Height / P;
    // The inclusive bounds always add a last column and row, which are empty when the size is a
    // multiple of P: a width of P gives tiles 0..P and P..P. ReadRecord counts on the same number,
    // so changing this would invalidate stored sprites.
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            TSpriteTile t;
            t.SrcRect = TRect{i * P, j * P, std::min((i + 1) * P, Width), std::min((j + 1) * P, Height)};
            tiles.push_back(t);
        }
    return tiles;
}

TSprite::TSprite(const TBitmap32& Image, const TBitmap32* MaskBitmap, TTexturePack& Pack)
    : Width(Image.Width()), Height(Image.Height()), Blend(true), Pack(&Pack) {
    // MaskBitmap counts only with 32-bit textures, where it becomes the alpha channel; with 16-bit
    // ones it is ignored and a mask has to be a sprite of its own.
    const bool use32 = D3D().Use32BitTextures;
    if (use32 && MaskBitmap)
        TOLVANE_ASSERT_MSG(MaskBitmap->Width() == Width && MaskBitmap->Height() == Height,
                           "Mask size differs from the image's");
    UUtils::GlobalLockGuard guard;
    try {
        AllocateTiles();
        if (use32)
            Upload32(Image, MaskBitmap);
        else
            Upload16(Image);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the places taken so far are
        // given back here.
        for (const TSpriteTile& t : Tiles)
            Pack.Release(t.TexRect, t.Page);
        throw;
    }
}

TSprite::~TSprite() {
    OwnedMask_.reset();
    // Pack is still null when ReadRecord throws before its tiles are checked; there is no space to
    // give back then.
    if (!Pack)
        return;
    try {
        for (const TSpriteTile& t : Tiles)
            Pack->Release(t.TexRect, t.Page);
    } catch (...) {
        // A grid that cannot take the rectangle back only loses the space.
    }
}

void TSprite::AllocateTiles() {
    // A tile joins Tiles only once it has its place, so a failure part-way
    // gives back exactly what was taken.
    std::vector<TSpriteTile> cut = CutTiles(Width, Height);
    Tiles.clear();
    // Reserving first means push_back cannot fail after Allocate has succeeded, which would leave
    // a place that no tile records.
    Tiles.reserve(cut.size());
    for (TSpriteTile& t : cut) {
        // Empty edge tiles take this path too, so that Tiles keeps the full count from CutTiles.
        Pack->Allocate(t.SrcRect.Width(), t.SrcRect.Height(), t.TexRect, t.Page);
        Tiles.push_back(t);
    }
}

void TSprite::Upload32(const TBitmap32& Image, const TBitmap32* MaskBitmap) {
    for (const TSpriteTile& t : Tiles) {
        const int w = t.SrcRect.Width(), h = t.SrcRect.Height();
        if (w == 0 || h == 0)
            continue;
        SoftTexture& tex = *Pack->GetTexture(t.Page);
        SurfaceDesc desc;
        TOLVANE_ASSERT(UUtils::D3DCheck(tex.GetLevelDesc(0, desc)));
        LockedRect locked;
        TOLVANE_ASSERT(UUtils::D3DCheck(tex.LockRect(0, locked, &t.TexRect, 0)));
        // Created only after the lock has succeeded, and ends with this tile, so the texture is
        // unlocked before the next tile even when an exception passes through.
        UUtils::TextureUnlock unlock(tex);
        for (int y = 0; y < h; ++y) {
            const uint32_t* s = Image.Row(t.SrcRect.Top + y) + t.SrcRect.Left;
            const uint32_t* m = MaskBitmap ? MaskBitmap->Row(t.SrcRect.Top + y) + t.SrcRect.Left : nullptr;
            // Pitch counts bytes, hence the byte pointer. The lock covers just TexRect, so Bits
            // already points at the tile's first texel and no page offset is added.
            auto* d = reinterpret_cast<uint8_t*>(locked.Bits) + static_cast<ptrdiff_t>(y) * locked.Pitch;
            // Texels are 0xAARRGGBB words, stored little-endian as blue, green, red, alpha.
            for (int x = 0; x < w; ++x, d += 4) {
                const uint32_t p = s[x];
                // Magenta wins over the mask and gives alpha 0; otherwise the mask's red channel
                // is the alpha, or 255 without a mask. A pixel 0x00102030 under a mask red of 0x80
                // is stored as 0x80102030.
                const uint32_t a = IsMagenta32(p) ? 0 : m ? Red32(m[x]) : 255;
                const uint32_t texel = (a << 24) | (p & RGBMask32);
                std::memcpy(d, &texel, 4);
            }
        }
    }
}

// Copies the picture into one packed 24-bit buffer, three bytes per pixel in the order blue,
// green, red and no padding between rows, then lets the surface routines convert it to the
// texture's format tile by tile.
void TSprite::Upload16(const TBitmap32& Image) {
    std::vector<uint8_t> buffer(static_cast<size_t>(Width) * static_cast<size_t>(Height) * 3);
    for (int y = 0; y < Height; ++y) {
        const uint32_t* s = Image.Row(y);
        uint8_t* d = buffer.data() + static_cast<size_t>(y) * static_cast<size_t>(Width) * 3;
        for (int x = 0; x < Width; ++x, d += 3) {
            d[0] = Blue32(s[x]);
            d[1] = Green32(s[x]);
            d[2] = Red32(s[x]);
        }
    }
    Surface src;
    UUtils::MakeDXRSurface24(buffer.data(), Width, Height, src);
    const uint32_t key = UUtils::SwapRB(clMagenta32);
    for (const TSpriteTile& t : Tiles) {
        SoftTexture& tex = *Pack->GetTexture(t.Page);
        Surface dst;
        UUtils::CreateDXRSurface1(tex, nullptr, dst, 0);
        UUtils::TextureUnlock unlock(tex);
        // The keyed copy leaves magenta pixels unwritten, so without this fill the page's earlier
        // contents would show through there. The zero texels are what the alpha test in DrawPart
        // drops.
        SurfaceOps::FillRaw(dst, &t.TexRect, 0);
        SurfaceOps::CopyKeyed(dst, t.TexRect.Left, t.TexRect.Top, src, t.SrcRect, key);
    }
}

void TSprite::Draw(double X, double Y) {
    DrawScaled(255, bmNormal, X, Y, 1);
}

void TSprite::DrawScaled(int Alpha, uint8_t BlendMode, double X, double Y, double Scale) {
    DrawRect(GetBounds(), Alpha, X, Y, Scale, BlendMode);
}

void TSprite::DrawRect(const TRect& SrcRect, int Alpha, double X, double Y, double Scale, uint8_t BlendMode) {
    // The first pass darkens the background where the mask is bright, the second adds the sprite's
    // colours. Under white the background turns black and the sprite replaces it; under black it
    // stays, and the sprite adds nothing once Modulate has blackened it there. In the other order
    // the mask would darken the sprite itself. Other blend modes leave the mask out.
    if (BlendMode == bmNormal && Mask) {
        Mask->DrawPart(SrcRect, Alpha, X, Y, Scale, bmDarken);
        DrawPart(SrcRect, Alpha, X, Y, Scale, bmAdditive);
    } else {
        DrawPart(SrcRect, Alpha, X, Y, Scale, BlendMode);
    }
}

void TSprite::DrawPart(TRect SrcRect, int Alpha, double X, double Y, double Scale, uint8_t BlendMode) {
    TD3DDevice& d3d = D3D();
    SoftDevice& dev = *d3d.Device;

    // A value outside 0..255 would spill into the neighbouring channels of diffuse.
    Alpha = std::clamp(Alpha, 0, 255);
    const auto a = static_cast<uint32_t>(Alpha);
    // The darken and additive blend factors do not use alpha, so for them the opacity goes into
    // the colour channels: Alpha 128 gives 0x80FFFFFF for bmNormal and 0xFF808080 otherwise.
    const uint32_t diffuse =
        BlendMode == bmNormal ? (a << 24) | 0x00FFFFFFu : 0xFF000000u | (a << 16) | (a << 8) | a;

    // Swapped edges ask for mirroring. They are put back in order here, because Overlap and the
    // position arithmetic need Left <= Right and Top <= Bottom.
    const bool mirrorH = SrcRect.Right < SrcRect.Left;
    const bool mirrorV = SrcRect.Bottom < SrcRect.Top;
    if (mirrorH)
        std::swap(SrcRect.Left, SrcRect.Right);
    if (mirrorV)
        std::swap(SrcRect.Top, SrcRect.Bottom);

    dev.SetRenderState(RenderState::CullMode, CullMode::None);
    dev.SetRenderState(RenderState::ZEnable, 0u);
    dev.SetRenderState(RenderState::ShadeMode, ShadeMode::Flat);
    dev.SetRenderState(RenderState::Lighting, 0u);
    // Drops texels whose alpha is 0, so keyed-out pixels stay invisible in 16-bit mode even when
    // blending is off.
    if (!d3d.Use32BitTextures) {
        dev.SetRenderState(RenderState::AlphaTestEnable, 1u);
        dev.SetRenderState(RenderState::AlphaRef, 0u);
        dev.SetRenderState(RenderState::AlphaFunc, CompareFunc::NotEqual);
    }
    switch (BlendMode) {
    case bmNormal:
        if (Alpha == 255 && !Blend) {
            dev.SetRenderState(RenderState::AlphaBlendEnable, 0u);
        } else {
            dev.SetRenderState(RenderState::AlphaBlendEnable, 1u);
            dev.SetRenderState(RenderState::SrcBlend, BlendFactor::SrcAlpha);
            dev.SetRenderState(RenderState::DestBlend, BlendFactor::InvSrcAlpha);
            // At full opacity the texture's alpha is used alone; below it the two are multiplied,
            // so a texel alpha of 128 with Alpha 128 gives about 64.
            if (Alpha == 255) {
                dev.SetTextureStageState(0, StageState::AlphaOp, TextureOp::SelectArg1);
                dev.SetTextureStageState(0, StageState::AlphaArg1, TextureArg::Texture);
            } else {
                dev.SetTextureStageState(0, StageState::AlphaOp, TextureOp::Modulate);
                dev.SetTextureStageState(0, StageState::AlphaArg1, TextureArg::Texture);
                dev.SetTextureStageState(0, StageState::AlphaArg2, TextureArg::Diffuse);
            }
        }
        break;
    case bmDarken:
        dev.SetRenderState(RenderState::AlphaBlendEnable, 1u);
        // Leaves background * (1 - source colour); the source adds nothing of its own.
        dev.SetRenderState(RenderState::SrcBlend, BlendFactor::Zero);
        dev.SetRenderState(RenderState::DestBlend, BlendFactor::InvSrcColor);
        break;
    case bmAdditive:
        dev.SetRenderState(RenderState::AlphaBlendEnable, 1u);
        dev.SetRenderState(RenderState::SrcBlend, BlendFactor::One);
        dev.SetRenderState(RenderState::DestBlend, BlendFactor::One);
        break;
    default:
        break; // the blend states stay as the last draw set them
    }
    dev.SetTextureStageState(0, StageState::MinFilter, TextureFilter::None);
    dev.SetTextureStageState(0, StageState::MagFilter, TextureFilter::None);

    const float inv = 1.0f / static_cast<float>(P);
    for (const TSpriteTile& t : Tiles) {
        TRect r = t.SrcRect;
        // Moves the tile to its place in the mirrored picture: with Width P + 44, tile 0..P lands
        // on 44..P + 44. SrcRect is then read in the same mirrored coordinates, so a part is named
        // by where it appears after mirroring.
        if (mirrorH) {
            const int l = Width - r.Right, rr = Width - r.Left;
            r.Left = l;
            r.Right = rr;
        }
        if (mirrorV) {
            const int tp = Height - r.Bottom, b = Height - r.Top;
            r.Top = tp;
            r.Bottom = b;
        }
        TRect c;
        // Also skips the empty edge tiles, whose overlap is always empty.
        if (!Overlap(r, SrcRect, c))
            continue;
        const int w = c.Width(), h = c.Height();
        int u0, u1, t0, t1;
        if (mirrorH) {
            // Texels are walked from the tile's right edge leftwards, which flips the image. With
            // TexRect.Right 200, an overlap starting 10 into the tile and w 20, u runs from 190 to
            // 170.
            u0 = t.TexRect.Right - (c.Left - r.Left);
            u1 = u0 - w;
        } else {
            u0 = t.TexRect.Left + (c.Left - r.Left);
            u1 = u0 + w;
        }
        if (mirrorV) {
            t0 = t.TexRect.Bottom - (c.Top - r.Top);
            t1 = t0 - h;
        } else {
            t0 = t.TexRect.Top + (c.Top - r.Top);
            t1 = t0 + h;
        }
        // Shifts the quad by half a texel, as Direct3D 9 needs with pixel centres on whole
        // coordinates. At X 10, Scale 1 and a width of 32 it spans 9.5 to 41.5 and so covers
        // pixels 10 to 41.
        const auto x0 = static_cast<float>(X + (c.Left - SrcRect.Left - 0.5) * Scale);
        const auto y0 = static_cast<float>(Y + (c.Top - SrcRect.Top - 0.5) * Scale);
        const auto x1 = static_cast<float>(x0 + w * Scale);
        const auto y1 = static_cast<float>(y0 + h * Scale);
        const float fu0 = u0 * inv, fu1 = u1 * inv, ft0 = t0 * inv, ft1 = t1 * inv;
        // Strip order: bottom left, bottom right, top left, top right. The winding does not
        // matter, since culling is off.
        const std::array<TexturedVertex, 4> v{{
            {x0, y1, 0, diffuse, fu0, ft1},
            {x1, y1, 0, diffuse, fu1, ft1},
            {x0, y0, 0, diffuse, fu0, ft0},
            {x1, y0, 0, diffuse, fu1, ft0},
        }};
        // Set per tile, because the tiles of one sprite may lie on different pages.
        dev.SetTexture(0, Pack->GetTexture(t.Page));
        dev.DrawTriangleStrip(v.data(), 2);
    }
}

void TSprite::ApplyMask(TSprite* NewMask, bool Owns, bool DoModulate) {
    // Takes ownership before the check, so an owned mask is freed when the call is refused.
    std::unique_ptr<TSprite> owned(Owns ? NewMask : nullptr);
    // A mask can be set once and not replaced. One that is not owned is kept as a plain pointer
    // and must live as long as this sprite draws.
    if (Mask)
        UUtils::RaiseError("ApplyMask failed");
    Mask = NewMask;
    OwnsMask = Owns;
    OwnedMask_ = std::move(owned);
    if (DoModulate)
        Modulate(*Mask);
}

void TSprite::ApplyMask(std::unique_ptr<TSprite> NewMask, bool DoModulate) {
    ApplyMask(NewMask.release(), true, DoModulate);
}

// Multiplies this sprite's texels by the mask's, in the texture itself, so a second call would
// darken the picture again. Tiles are paired by index, which works because both sprites were cut
// by CutTiles.
void TSprite::Modulate(const TSprite& MaskSprite) {
    if (MaskSprite.TileCount() != TileCount())
        UUtils::RaiseError("TSprite.Modulate failed");
    UUtils::GlobalLockGuard guard;
    for (int i = 0; i < TileCount(); ++i) {
        const TSpriteTile& own = Tiles[static_cast<size_t>(i)];
        const TSpriteTile& mt = MaskSprite.Tiles[static_cast<size_t>(i)];
        const std::shared_ptr<SoftTexture> ownTex = Pack->GetTexture(own.Page);
        const std::shared_ptr<SoftTexture> maskTex = MaskSprite.Pack->GetTexture(mt.Page);
        Surface ownSurf;
        UUtils::CreateDXRSurface1(*ownTex, nullptr, ownSurf, 0);
        UUtils::TextureUnlock unlockOwn(*ownTex);
        Surface maskSurf = ownSurf;
        std::unique_ptr<UUtils::TextureUnlock> unlockMask;
        // When both tiles share a page, the surface opened above serves for both, so one texture
        // is not locked and unlocked twice.
        if (maskTex != ownTex) {
            UUtils::CreateDXRSurface1(*maskTex, nullptr, maskSurf, 0);
            unlockMask = std::make_unique<UUtils::TextureUnlock>(*maskTex);
        }
        // Equal tile counts do not mean equal sizes, so the product is limited to the area both
        // tiles have.
        const int w = std::min(own.TexRect.Width(), mt.TexRect.Width());
        const int h = std::min(own.TexRect.Height(), mt.TexRect.Height());
        SurfaceOps::Multiply(ownSurf, own.TexRect.Left, own.TexRect.Top, maskSurf, mt.TexRect.Left,
                             mt.TexRect.Top, w, h);
    }
}

TSpriteTile TSprite::GetTile(int i) const {
    TOLVANE_ASSERT(i >= 0 && i < TileCount());
    return Tiles[static_cast<size_t>(i)];
}

std::shared_ptr<SoftTexture> TSprite::GetTileTexture(int i) const {
    return Pack->GetTexture(GetTile(i).Page);
}

void TSprite::SaveToWriter(TWriter& Writer) const {
    Writer.WriteInteger(Width);
    Writer.WriteInteger(Height);
    Writer.WriteBoolean(Blend);
    Writer.WriteInteger(TileCount());
    // Nine 32-bit values are written per tile, so this relies on TSpriteTile being exactly 36
    // bytes. A new field would change the stored form as well. Only the places on the pages are
    // saved here, not the texels.
    std::vector<uint8_t> raw(Tiles.size() * sizeof(TSpriteTile));
    uint8_t* p = raw.data();
    for (const TSpriteTile& t : Tiles)
        for (int32_t v : {t.SrcRect.Left, t.SrcRect.Top, t.SrcRect.Right, t.SrcRect.Bottom, t.TexRect.Left,
                          t.TexRect.Top, t.TexRect.Right, t.TexRect.Bottom, t.Page})
            PutInt(p, v);
    Writer.Write(raw.data(), raw.size());
    // A borrowed mask leaves just a false flag in the stream and is not stored with this sprite.
    Writer.WriteBoolean(OwnsMask);
    if (OwnsMask)
        Mask->SaveToWriter(Writer);
}

std::unique_ptr<TSprite> TSprite::CreateFromReader(TReader& Reader, TTexturePack& Pack) {
    return ReadRecord(Reader, Pack, 0);
}

std::unique_ptr<TSprite> TSprite::ReadRecord(TReader& Reader, TTexturePack& Pack, int depth) {
    std::unique_ptr<TSprite> s(new TSprite());
    s->Width = Reader.ReadInteger();
    s->Height = Reader.ReadInteger();
    s->Blend = Reader.ReadBoolean();
    const int32_t n = Reader.ReadInteger();
    // No frame is larger than the largest picture the loaders take; a larger
    // size is damage, and would overflow while the tiles are cut.
    if (s->Width < 0 || s->Height < 0 || s->Width > ImageCodecs::MaxPictureSide ||
        s->Height > ImageCodecs::MaxPictureSide ||
        int64_t{s->Width} * s->Height > ImageCodecs::MaxPicturePixels)
        InvalidValue();
    // The tiles must be the cut of the frame's size, each placed inside a page.
    const int64_t expected = (int64_t{s->Width} / P + 1) * (int64_t{s->Height} / P + 1);
    // Checked before the tile data is read, so a damaged count, negative ones included, cannot ask
    // for a huge block.
    if (n != expected)
        InvalidValue();
    const std::vector<uint8_t> raw = Reader.ReadBytes(static_cast<size_t>(n) * sizeof(TSpriteTile));
    std::vector<TSpriteTile> tiles = CutTiles(s->Width, s->Height);
    const uint8_t* p = raw.data();
    for (TSpriteTile& want : tiles) {
        TSpriteTile t;
        // The braces matter: they fix the evaluation from left to right, so the values arrive in
        // the order SaveToWriter wrote them. Function-call arguments would have no such order.
        t.SrcRect = TRect{GetInt(p), GetInt(p), GetInt(p), GetInt(p)};
        t.TexRect = TRect{GetInt(p), GetInt(p), GetInt(p), GetInt(p)};
        t.Page = GetInt(p);
        const TRect& tr = t.TexRect;
        // Source rectangles must equal the fresh cut, and places must have the same size and lie
        // on an existing page. The pack's pages therefore have to be there before its sprites are
        // read.
        if (t.SrcRect != want.SrcRect || t.Page < 0 || t.Page >= Pack.PageCount() || tr.Left < 0 ||
            tr.Top < 0 || tr.Right > P || tr.Bottom > P || tr.Width() != t.SrcRect.Width() ||
            tr.Height() != t.SrcRect.Height())
            InvalidValue();
        want = t;
    }
    s->Tiles = std::move(tiles);
    s->Pack = &Pack; // from here on the destructor gives the tiles back
    if (Reader.ReadBoolean()) {
        // Bounds the recursion on damaged data: the outer sprite has depth 0, so at most eight
        // masks can follow one inside the other.
        if (depth >= MaxMaskDepth)
            InvalidValue();
        s->OwnedMask_ = ReadRecord(Reader, Pack, depth + 1);
        s->Mask = s->OwnedMask_.get();
        s->OwnsMask = true;
    }
    return s;
}

// --- TSequence -------------------------------------------------------------------------

TSequence::TSequence(const TGraphicsFile& Images, const TGraphicsFile* Masks, TTexturePack& Pack) {
    if (Images.GetFrameCount() == 0)
        UUtils::RaiseError("TSequence.Create failed");
    // Frame 0 gives the size of the sequence. With 32-bit textures the TSprite constructor also
    // compares each frame with its own mask.
    Width = Images.GetImage(0)->Width();
    Height = Images.GetImage(0)->Height();
    if (Masks && (Masks->GetFrameCount() != Images.GetFrameCount() || Masks->GetImage(0)->Width() != Width ||
                  Masks->GetImage(0)->Height() != Height))
        UUtils::RaiseError("TSequence.Create failed");
    // Must be set before the loop, since AddSprite copies it over the true that TSprite's
    // constructor sets.
    Blend = false;
    const bool use32 = D3D().Use32BitTextures;
    for (int i = 0; i < Images.GetFrameCount(); ++i) {
        // In 16-bit mode the frame's own mask becomes a separate owned sprite that is multiplied
        // into the picture, and Masks is not used for the pixels. In 32-bit mode the mask goes
        // into the alpha channel, and Masks takes precedence over the masks inside Images.
        if (!use32) {
            TSprite* sprite = AddSprite(*Images.GetImage(i), nullptr, Pack);
            if (const TBitmap32* mask = Images.GetMask(i))
                sprite->ApplyMask(std::make_unique<TSprite>(*mask, nullptr, Pack), true);
        } else if (Masks) {
            AddSprite(*Images.GetImage(i), Masks->GetImage(i), Pack);
        } else {
            AddSprite(*Images.GetImage(i), Images.GetMask(i), Pack);
        }
    }
}

TSequence::~TSequence() = default;

TSprite* TSequence::GetSprite(int i) const {
    TOLVANE_ASSERT(i >= 0 && i < SpriteCount());
    return Sprites[static_cast<size_t>(i)].get();
}

void TSequence::SetBlend(bool Value) {
    for (auto& s : Sprites)
        s->Blend = Value;
}

TSprite* TSequence::AddSprite(const TBitmap32& Image, const TBitmap32* Mask, TTexturePack& Pack) {
    Sprites.push_back(std::make_unique<TSprite>(Image, Mask, Pack));
    Sprites.back()->Blend = Blend;
    // The sprite lives on the heap, so this pointer stays valid while Sprites grows; the sequence
    // keeps ownership.
    return Sprites.back().get();
}

void TSequence::ApplyMask(TSequence& MaskSequence, bool Modulate) {
    if (MaskSequence.SpriteCount() != SpriteCount() || MaskSequence.Width != Width ||
        MaskSequence.Height != Height)
        UUtils::RaiseError("TSequence.ApplyMask failed, Id: \"" + Id + "\"");
    // The masks are only borrowed, so MaskSequence must outlive this sequence's drawing. A frame
    // that already has a mask makes the call fail.
    for (int i = 0; i < SpriteCount(); ++i)
        Sprites[static_cast<size_t>(i)]->ApplyMask(MaskSequence.GetSprite(i), false, Modulate);
}

void TSequence::SaveToWriter(TWriter& Writer) const {
    Writer.WriteString(Id);
    Writer.WriteInteger(Width);
    Writer.WriteInteger(Height);
    Writer.WriteBoolean(Blend);
    Writer.WriteInteger(SpriteCount());
    for (const auto& s : Sprites)
        s->SaveToWriter(Writer);
}

std::unique_ptr<TSequence> TSequence::CreateFromReader(TReader& Reader, TTexturePack& Pack) {
    // Fields are read in the order SaveToWriter writes them. If a record fails part-way,
    // destroying the sequence gives back the tiles of the frames read so far.
    std::unique_ptr<TSequence> q(new TSequence());
    q->Id = Reader.ReadString();
    q->Width = Reader.ReadInteger();
    q->Height = Reader.ReadInteger();
    q->Blend = Reader.ReadBoolean();
    const int32_t n = Reader.ReadInteger();
    if (n < 0)
        InvalidValue();
    for (int32_t i = 0; i < n; ++i) // grows only as records arrive
        q->Sprites.push_back(TSprite::CreateFromReader(Reader, Pack));
    return q;
}
