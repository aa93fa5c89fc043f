/*
 * Checks how a texture pack places rectangles on 512 x 512 pages and how it stores and restores
 * those pages. Save and Load run a pack through in-memory streams, so the tests can compare the
 * stored bytes, alter them or build them by hand. A device fixture is set up before any pack,
 * because the device's 32-bit setting decides the format of the pages a pack creates. The failure
 * cases cover a texture pitch and a page size that differ from what the pack makes.
 */
#include "engine/UTexturePack.h"

#include "DeviceFixture.h"
#include "engine/UUtils.h"
#include "engine/UValueStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

// Fills a page's texels with a pattern that differs from texel to texel.
void Paint(SoftTexture& t) {
    // The i / 511 term keeps rows apart: i * 7 alone repeats every 256 bytes, so with a pitch of
    // 2048 all rows would be equal. With it, row 1 starts with 2048 / 511 = 4 where row 0 starts
    // with 0.
    for (int i = 0; i < t.Pitch() * t.Height(); ++i)
        t.Bits()[i] = static_cast<uint8_t>(i * 7 + i / 511);
}

std::string Save(const TTexturePack& pack) {
    std::ostringstream out;
    {
        // The writer holds bytes back in its buffer, so its scope must end, which flushes it,
        // before the stream's text is taken.
        TWriter w(out, 4096);
        pack.SaveToWriter(w);
    }
    return out.str();
}

void Load(TTexturePack& pack, const std::string& bytes) {
    std::istringstream in(bytes);
    TReader r(in, 4096);
    pack.LoadFromReader(r);
}

TEST(TTexturePack, AllocatesOnTheFirstPageWithRoomAndAddsPagesInTheDevicesFormat) {
    for (const bool use32 : {true, false}) {
        DeviceFixture device(use32);
        for (const bool systemMemory : {false, true}) {
            TTexturePack pack(systemMemory);
            TRect r;
            int page = -1;
            // This leaves a strip of 12 rows on page 0. A height of 12 fills it exactly, while a
            // height of 13 forces a second page.
            pack.Allocate(512, 500, r, page);
            EXPECT_EQ(page, 0);
            EXPECT_EQ(r, (TRect{0, 0, 512, 500}));
            pack.Allocate(100, 12, r, page); // 512 x 12 does not fit below 500
            EXPECT_EQ(page, 0);
            EXPECT_EQ(r, (TRect{0, 500, 100, 512}));
            pack.Allocate(100, 13, r, page);
            EXPECT_EQ(page, 1);
            EXPECT_EQ(r, (TRect{0, 0, 100, 13}));
            ASSERT_EQ(pack.PageCount(), 2);
            const auto t = pack.GetTexture(1);
            EXPECT_EQ(t->Width(), 512);
            EXPECT_EQ(t->Format(), use32 ? PixelFormat::A8R8G8B8 : PixelFormat::A1R5G5B5);
            EXPECT_EQ(t->Pool(), systemMemory ? MemoryPool::SystemMemory : MemoryPool::Managed);

            pack.Release(TRect{0, 0, 512, 500}, 0);
            // Without the release this would need a third page, since page 1 has just 512 - 13 =
            // 499 full-width rows left.
            pack.Allocate(512, 500, r, page);
            EXPECT_EQ(page, 0) << "space given back is used again";
            pack.Clear();
            EXPECT_EQ(pack.PageCount(), 0);
        }
    }
}

TEST(TTexturePack, SaveAndLoadKeepGridOccupancyAndTexels) {
    for (const bool use32 : {true, false}) {
        DeviceFixture device(use32);
        TTexturePack pack(true);
        TRect r;
        int page;
        pack.Allocate(10, 6, r, page);
        pack.Allocate(300, 200, r, page);
        pack.Allocate(512, 400, r, page); // a second page
        // Leaves a hole at the origin of page 0, so a free cell beside used ones has to survive
        // the round trip. The last allocation of this test must land in it.
        pack.Release(TRect{0, 0, 10, 6}, 0);
        Paint(*pack.GetTexture(0));
        Paint(*pack.GetTexture(1));
        const std::string bytes = Save(pack);

        // The stored form: the page count, then the first allocator (Width 512 as a 16-bit integer).
        EXPECT_EQ(bytes.substr(0, 5), std::string("\x02\x02\x03\x00\x02", 5));

        // The saved pack used system memory, so the managed pool checked below cannot have come
        // from it.
        TTexturePack loaded(false);
        Load(loaded, bytes);
        ASSERT_EQ(loaded.PageCount(), 2);
        for (int i = 0; i < 2; ++i) {
            const TRectAllocator& a = *pack.Pages[i].Allocator;
            const TRectAllocator& b = *loaded.Pages[i].Allocator;
            EXPECT_EQ(a.Xs, b.Xs);
            EXPECT_EQ(a.Ys, b.Ys);
            EXPECT_EQ(a.Cells, b.Cells);
            EXPECT_EQ(a.StartRow, b.StartRow);
            EXPECT_EQ(a.UsedArea, b.UsedArea);
            const auto ta = pack.GetTexture(i), tb = loaded.GetTexture(i);
            EXPECT_EQ(tb->Pool(), MemoryPool::Managed) << "read pages live in the managed pool";
            EXPECT_FALSE(tb->IsLocked());
            ASSERT_EQ(ta->Pitch(), tb->Pitch());
            EXPECT_EQ(std::memcmp(ta->Bits(), tb->Bits(), static_cast<size_t>(ta->Pitch()) * 512), 0);
        }
        EXPECT_EQ(Save(loaded), bytes);
        // The loaded pack goes on allocating where the saved one stopped.
        loaded.Allocate(10, 6, r, page);
        EXPECT_EQ(page, 0);
        EXPECT_EQ(r, (TRect{0, 0, 10, 6}));
    }
}

TEST(TTexturePack, AStoredPitchOtherThanTheTexturesFails) {
    DeviceFixture device(true);
    TTexturePack pack(false);
    TRect r;
    int page;
    pack.Allocate(8, 8, r, page);
    std::string bytes = Save(pack);
    // The texture record starts with the pitch 2048: tag 3, then 00 08.
    const size_t at = bytes.size() - 2048 * 512 - 3;
    // Confirms that the offset, counted back over 512 rows of texels and the three pitch bytes,
    // hits the pitch before a byte is changed.
    ASSERT_EQ(bytes.substr(at, 3), std::string("\x03\x00\x08", 3));
    bytes[at + 2] = 0x04; // 1024

    TTexturePack loaded(false);
    EXPECT_EQ(ErrorText([&] { Load(loaded, bytes); }), "TTexturePack.ReadTexture failed!");
    // The page was added before its texture failed to load, and it stays in the pack.
    ASSERT_EQ(loaded.PageCount(), 1);
    EXPECT_FALSE(loaded.GetTexture(0)->IsLocked()) << "the page is unlocked after the failure";

    // A 16-bit page read where 32-bit pages are made fails the same way.
    UD3DDevice::D3DDevice->Use32BitTextures = false;
    TTexturePack pack16(false);
    pack16.Allocate(8, 8, r, page);
    const std::string bytes16 = Save(pack16);
    // Set back before loading, so that the reader creates a 32-bit page and meets the smaller
    // pitch of two-byte texels.
    UD3DDevice::D3DDevice->Use32BitTextures = true;
    EXPECT_EQ(ErrorText([&] { Load(loaded, bytes16); }), "TTexturePack.ReadTexture failed!");
}

TEST(TTexturePack, PagesOfAnotherSizeAreRejected) {
    DeviceFixture device(true);
    std::ostringstream out;
    {
        // Page count 1 and an allocator 1024 wide, with no texture after it. The expected message
        // is the one for a bad value, not for data running out, so the size must be refused before
        // texels are read.
        TWriter w(out, 256);
        w.WriteInteger(1);
        TRectAllocator(1024, 512, 4).SaveToWriter(w);
    }
    TTexturePack pack(false);
    EXPECT_EQ(ErrorText([&] { Load(pack, out.str()); }), "Invalid property value");
}

} // namespace
