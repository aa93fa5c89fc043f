/*
 * Exercises the sprite pool against real image files: tests write small pictures into a temporary
 * folder, let the pool turn them into sequences, and check ids, order, texels, masks, packs and
 * compressed bundles. Tests that touch the pool first build a PoolEnv, because the pool, the
 * device, the configuration, the working folder and XDG_DATA_HOME are shared by the whole process
 * and must be set up and restored together. Snapshot and Pages copy a pack's state by value, so it
 * can be compared after the pack was unloaded, reloaded or refused. Inflate and Deflate open a
 * bundle and wrap altered contents again in a valid stream. The last test runs a loading thread
 * against lookups that hold the global lock.
 */
#include "engine/USpritePool.h"
#include "tests/TestSupport.h"

#include "engine/ImageWriters.h"
#include "engine/UConfig.h"
#include "engine/UD3DDevice.h"
#include "engine/UGraphicsFile.h"
#include "engine/UUtils.h"
#include "engine/UValueStream.h"
#include "platform/FileIO.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using USpritePool::SpritePool;

namespace {

// An 8-bit RGB PNG (no alpha channel) from 0x00RRGGBB pixels.
void WriteRgbPng(const std::string& path, int w, int h, const std::vector<uint32_t>& rgb) {
    // Three bytes go out per pixel, red first, and the top byte of the value is dropped: 0xFF8040
    // becomes FF 80 40.
    ImageWriters::PngFixture s;
    s.Width = w;
    s.Height = h;
    for (uint32_t p : rgb) {
        s.Bytes.push_back(static_cast<uint8_t>(p >> 16));
        s.Bytes.push_back(static_cast<uint8_t>(p >> 8));
        s.Bytes.push_back(static_cast<uint8_t>(p));
    }
    ImageWriters::WritePng(path, s);
}

void WriteSolid(const std::string& path, int w, int h, uint32_t rgb) {
    WriteRgbPng(path, w, h, std::vector<uint32_t>(static_cast<size_t>(w * h), rgb));
}

// Unpacks a whole zlib stream in 64 KiB steps. A truncated stream makes inflate return something
// other than Z_OK, so the loop ends, the check on the result fails, and what was unpacked so far
// is returned. Bytes after the end of the stream are not looked at.
std::string Inflate(const std::string& in) {
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    std::string out;
    int rc = Z_OK;
    while (rc == Z_OK) {
        char buf[65536];
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        // avail_out holds the unused room in the buffer, so the difference is what this round
        // produced; the last round is usually a partial one.
        out.append(buf, sizeof buf - z.avail_out);
    }
    EXPECT_EQ(rc, Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

// Packs at level 1 with a correct checksum. The bundle tests use it to wrap altered values, so
// that a load gets past the zlib layer and fails on the values themselves.
std::string Deflate(const std::string& in) {
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size()), 1),
              Z_OK);
    // compress2 has replaced the upper bound in size by the real length; without the cut the
    // stream would be followed by zero bytes.
    out.resize(size);
    return out;
}

// A working folder of its own with a "graphics/" tree, the data folder below
// it, the global device in the chosen texture depth, a configuration without
// dithering, and the global pool.
struct PoolEnv {
    fs::path dir;
    fs::path oldCwd;
    std::string oldXdg;
    // Tells an unset variable from one set to an empty string, so that the destructor restores
    // exactly the earlier state.
    bool hadXdg = false;

    explicit PoolEnv(bool use32) {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/tolvane-pool-XXXXXX";
        dir = ::mkdtemp(tmpl);
        oldCwd = fs::current_path();
        fs::current_path(dir);
        if (const char* x = std::getenv("XDG_DATA_HOME")) {
            hadXdg = true;
            // Copied into a string, because the setenv below may invalidate the pointer getenv
            // returned.
            oldXdg = x;
        }
        ::setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
        SoftAdapter::SetSettings(SoftAdapter::Settings{});
        UUtils::SetConfigFromText("<Tolvane Force16Bit=\"0\" Dithering=\"0\"/>");
        UD3DDevice::CreateD3DDevice();
        UD3DDevice::D3DDevice->Initialize(800, 600, nullptr, nullptr);
        // Set after Initialize so that the test's choice has the last word, and before the pool
        // exists, so that nothing is loaded in the other depth.
        UD3DDevice::D3DDevice->Use32BitTextures = use32;
        USpritePool::CreateSpritePool();
    }
    // Tears down in the opposite order of the constructor: pool, device, configuration, then the
    // environment and the folder.
    ~PoolEnv() {
        USpritePool::FreeSpritePool();
        UD3DDevice::FreeD3DDevice();
        UUtils::FreeConfig();
        if (hadXdg)
            ::setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        // The process has to leave the folder before it is deleted, or later relative paths would
        // have no working folder to start from.
        fs::current_path(oldCwd);
        fs::remove_all(dir);
    }
    // A copy would free the globals and delete the folder a second time.
    PoolEnv(const PoolEnv&) = delete;
    PoolEnv& operator=(const PoolEnv&) = delete;

    // graphics/<folder>/<name>, its folder created.
    static std::string G(const std::string& folder, const std::string& name) {
        // The path is relative, so it lands in the temporary folder only while a PoolEnv is alive.
        // Nested names such as "ui/Menu/sub" get all their levels created.
        fs::create_directories("graphics/" + folder);
        return "graphics/" + folder + "/" + name;
    }
};

// Needs a living PoolEnv, which creates the global pool and frees it again. References and
// pointers into the pool must not be kept beyond it.
TSpritePool& Pool() {
    return *SpritePool;
}

// Lists "pack:sequence" in the order of the pool, so one comparison checks load order, ownership
// and that nothing extra was loaded.
std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (const TSequenceEntry& e : Pool().Sequences)
        ids.push_back(e.PackId + ":" + e.Sequence->Id);
    return ids;
}

// Reads a stored texel relative to the top left corner of the sprite's first tile. For a sprite
// cut into several tiles only coordinates inside tile 0 make sense. The value is in the texture's
// own format, so expectations differ between 32-bit and 16-bit mode.
uint32_t TexelOf(const TSequence& s, int frame, int x, int y) {
    const TSprite& sp = *s.GetSprite(frame);
    const TSpriteTile t = sp.GetTile(0);
    return sp.GetTileTexture(0)->RawTexel(t.TexRect.Left + x, t.TexRect.Top + y);
}

// Keeps the upper five bits of each channel, rounding down, and sets the opaque bit. 0xFF8040
// gives red 31, green 16 and blue 8, which is 0xFE08.
uint16_t To1555(uint32_t rgb) {
    return static_cast<uint16_t>(0x8000 | ((rgb >> 19) & 0x1F) << 10 | ((rgb >> 11) & 0x1F) << 5 |
                                 ((rgb >> 3) & 0x1F));
}

// What a sprite holds, for comparing sprites made from files with those read back.
struct SpriteShot {
    int W, H;
    // Whether a mask exists is recorded, not its address: sprites read back from a bundle are new
    // objects, so comparing pointers would fail for equal contents.
    bool Blend, OwnsMask, HasMask;
    std::vector<TSpriteTile> Tiles, MaskTiles;
    bool operator==(const SpriteShot&) const = default;
};
// Holds the sprites by value in their order, so a shot stays valid after its pack is gone.
struct SequenceShot {
    std::string PackId, Id;
    int W, H;
    bool Blend;
    std::vector<SpriteShot> Sprites;
    bool operator==(const SequenceShot&) const = default;
};

// Collects the sequences of one pack in pool order and skips other packs; an unknown pack id gives
// an empty list. A sprite without a mask gets an empty mask tile list.
std::vector<SequenceShot> Snapshot(const std::string& packId) {
    std::vector<SequenceShot> shots;
    for (const TSequenceEntry& e : Pool().Sequences) {
        if (e.PackId != packId)
            continue;
        SequenceShot q{e.PackId,           e.Sequence->Id,    e.Sequence->Width,
                       e.Sequence->Height, e.Sequence->Blend, {}};
        for (const auto& s : e.Sequence->Sprites)
            q.Sprites.push_back(SpriteShot{s->Width, s->Height, s->Blend, s->OwnsMask, s->Mask != nullptr,
                                           s->Tiles, s->Mask ? s->Mask->Tiles : std::vector<TSpriteTile>{}});
        shots.push_back(q);
    }
    return shots;
}

// Copies the texture pages of a pack byte for byte, in page order.
std::vector<std::vector<uint8_t>> Pages(const std::string& packId) {
    std::vector<std::vector<uint8_t>> pages;
    for (const TPackEntry& e : Pool().Packs)
        if (e.PackId == packId)
            for (int i = 0; i < e.Pack->PageCount(); ++i) {
                auto t = e.Pack->GetTexture(i);
                // The size is pitch times height, so whole rows are compared, including whatever
                // lies between the image width and the pitch.
                pages.emplace_back(t->Bits(), t->Bits() + static_cast<size_t>(t->Pitch()) * t->Height());
            }
    return pages;
}

// The "base" folder of the bundle tests: plain frames, a strip, a frame wider
// than a page, a PNG with alpha, a JPEG, a GIF and an image with its mask.
void WriteBaseFolder() {
    // The multiplier is odd, so the low 24 bits differ for all 2048 pixels, and a texel that ends
    // up in the wrong place shows in the page comparison.
    std::vector<uint32_t> grad(64 * 32);
    for (size_t i = 0; i < grad.size(); ++i)
        grad[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    // Four frames side by side in 64 pixels, so each is 16 wide.
    WriteRgbPng(PoolEnv::G("base", "walk.4.png"), 64, 32, grad);
    WriteSolid(PoolEnv::G("base", "wide.png"), 600, 20, 0x336699);
    ImageWriters::WritePngRGBA(PoolEnv::G("base", "glow.png"), 8, 8, std::vector<uint32_t>(64, 0x80FF8000));
    WriteSolid(PoolEnv::G("base", "icon.png"), 10, 10, 0xC0C0C0);
    // Pairs with icon.png. In 32-bit mode it becomes the alpha 0x80 of the icon, in 16-bit mode it
    // stays a sequence of its own.
    WriteSolid(PoolEnv::G("base", "icon_a.png"), 10, 10, 0x808080);
    ImageWriters::WriteJpeg(PoolEnv::G("base", "photo.jpg"), 16, 16, std::vector<uint32_t>(256, 0x204060));
    ImageWriters::GifFrame f;
    f.Width = f.Height = 4;
    f.Indices.assign(16, 1);
    ImageWriters::WriteGif(PoolEnv::G("base", "blink.gif"), 4, 4, {0x000000, 0xFFFF00}, {f, f});
}

// --- ids ---------------------------------------------------------------------------------

TEST(USpritePool, IdAndFrameCountComeFromThePath) {
    // The id is the path below the last "graphics" folder, in lower case and cut at the first dot;
    // a number between dots gives the frames. "graphics/ui/MapScreen/Arrow.4.png" loses
    // "graphics/", then ".4.png", and leaves "ui/mapscreen/arrow" with 4 frames.
    const struct {
        const char* path;
        const char* id;
        int frames;
    } cases[] = {
        {"graphics/ui/MapScreen/Arrow.4.png", "ui/mapscreen/arrow", 4},
        {"graphics/logo.png", "logo", 1},
        {"GRAPHICS/Logo.PNG", "logo", 1},
        {"graphics/a_A.2.jpg", "a_a", 2},
        {"graphics/levels.01/tile.3.png", "levels", 1}, // a dot in a folder cuts there
        {"graphics/noext", "noext", 1},
        {"audio/x.png", "audio/x", 1},
        {"graphics/x.12.png", "x", 12},
        // Whatever the folders above "graphics/" hold, the path below it counts.
        {"/tmp/tmp.Ab12/graphics/bricks/brickroll01.8.png", "bricks/brickroll01", 8},
        {"/home/me/my.games/Graphics/ui/MapScreen/Arrow.4.png", "ui/mapscreen/arrow", 4},
        {"/w/graphics/src.1/build/demo/graphics/x.3.png", "x", 3}, // the last base folder
        {"../my.games/graphics/levels.01/tile.3.png", "levels", 1},
        {"/tmp/my.scratch/run.3.png", "run", 3}, // outside any base folder: the file name
        {"my.dir/walk.8.png", "my", 1},          // relative: the path as it stands
        {"/x.y/graphicsy/a.2.png", "a", 2},      // no base folder
    };
    for (const auto& c : cases) {
        EXPECT_EQ(USpritePool::MakeSequenceId(c.path), c.id) << c.path;
        EXPECT_EQ(UGraphicsFile::GetFrameCountFromName(c.path), c.frames) << c.path;
    }
}

// Uses an absolute path whose upper folders contain dots, which must affect neither the id nor the
// frame count. The image is 64 wide with 8 frames, hence the sprite width of 8.
TEST(USpritePool, AFileBelowAFolderWithDotsLoadsWithItsIdAndFrames) {
    PoolEnv env(true);
    const fs::path base = env.dir / "my.games" / "v1.2" / "graphics" / "bricks";
    fs::create_directories(base);
    WriteSolid((base / "brickroll01.8.png").string(), 64, 4, 0x204080);
    Pool().LoadSequence((base / "brickroll01.8.png").string(), "", false, "p");
    const TSequence* s = Pool().FindSequence("bricks/brickroll01");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->SpriteCount(), 8);
    EXPECT_EQ(s->Width, 8);
    EXPECT_EQ(Ids(), std::vector<std::string>{"p:bricks/brickroll01"});
}

// --- folders -----------------------------------------------------------------------------

struct SpritePoolDepth : ::testing::TestWithParam<bool> {};
// Runs each test of this suite twice, with true for 32-bit and false for 16-bit textures, and
// names the runs accordingly.
INSTANTIATE_TEST_SUITE_P(Depth, SpritePoolDepth, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Bits32" : "Bits16"; });

// PNG files come first, then JPEG, then GIF, by name within each kind, and the first file to claim
// an id keeps it. "A.PNG" therefore beats "a.jpg", and "x.2.png" beats "x.png" because '2' sorts
// before 'p'.
TEST_P(SpritePoolDepth, FolderGivesOneSequencePerIdInExtensionThenNameOrder) {
    PoolEnv env(GetParam());
    WriteSolid(PoolEnv::G("ui/Menu", "b.2.png"), 4, 2, 0x112233);
    WriteSolid(PoolEnv::G("ui/Menu", "A.PNG"), 3, 3, 0xFF8040);
    WriteSolid(PoolEnv::G("ui/Menu", "x.png"), 1, 1, 0x000000);
    WriteSolid(PoolEnv::G("ui/Menu", "x.2.png"), 4, 1, 0x00FF00); // sorts before x.png
    ImageWriters::WriteJpeg(PoolEnv::G("ui/Menu", "a.jpg"), 3, 3, std::vector<uint32_t>(9, 0));
    ImageWriters::GifFrame f;
    f.Width = f.Height = 2;
    f.Indices.assign(4, 0);
    ImageWriters::WriteGif(PoolEnv::G("ui/Menu", "c.gif"), 2, 2, {0x0000FF, 0}, {f});
    // Neither a file of another type nor an image in a subfolder may turn up: the folder is not
    // searched in depth.
    FileIO::WriteFileAtomic(PoolEnv::G("ui/Menu", "notes.txt"), "not an image");
    WriteSolid(PoolEnv::G("ui/Menu/sub", "d.png"), 1, 1, 0);

    Pool().ProcessFolder("ui/Menu", "menu", false);
    EXPECT_EQ(Ids(), (std::vector<std::string>{"menu:ui/menu/a", "menu:ui/menu/b", "menu:ui/menu/x",
                                               "menu:ui/menu/c"}));
    ASSERT_EQ(Pool().Packs.size(), 1u);
    EXPECT_EQ(Pool().Packs[0].PackId, "menu");
    EXPECT_FALSE(Pool().Packs[0].Pack->GetSystemMemory());

    // Lookups ignore case. GetSequence throws for an unknown id and quotes it as the caller wrote
    // it, while FindSequence returns null.
    TSequence* a = Pool().GetSequence("UI/Menu/A");
    EXPECT_EQ(a, Pool().Sequences[0].Sequence.get());
    EXPECT_EQ(a->Width, 3);
    EXPECT_FALSE(a->Blend);
    EXPECT_TRUE(a->GetSprite(0)->Blend); // the pool's default
    // Both files for this id are 3 by 3, so only the colour proves that the PNG was taken and not
    // the black JPEG.
    EXPECT_EQ(TexelOf(*a, 0, 2, 2), GetParam() ? 0xFFFF8040u : To1555(0xFF8040));
    EXPECT_EQ(Pool().GetSequence("ui/menu/b")->SpriteCount(), 2);
    EXPECT_EQ(Pool().GetSequence("ui/menu/x")->SpriteCount(), 2);
    // Width 2 and two sprites come from the 4 pixel wide "x.2.png"; "x.png" would have given one
    // sprite of width 1.
    EXPECT_EQ(Pool().GetSequence("ui/menu/x")->Width, 2);
    EXPECT_EQ(TexelOf(*Pool().GetSequence("ui/menu/c"), 0, 0, 0),
              GetParam() ? 0xFF0000FFu : To1555(0x0000FF));
    EXPECT_EQ(Pool().FindSequence("ui/menu/d"), nullptr);
    EXPECT_EQ(ErrorText([] { Pool().GetSequence("UI/Nope"); }), "Sequence 'UI/Nope' not loaded");

    // Loading again adds nothing: every id is there already.
    Pool().ProcessFolder("ui/Menu/", "other", false);
    EXPECT_EQ(Pool().Sequences.size(), 4u);
}

TEST(USpritePool, FolderOrderDoesNotDependOnTheFileSystem) {
    PoolEnv env(true);
    const char* names[] = {"m.png", "c.png", "x.png", "a.png", "q.png"};
    // Widths run from 2 to 6, so the place of a tile in the page depends on the order of loading.
    // The second folder is written in reverse, and equal tiles then show that creation order has
    // no influence.
    for (int i = 0; i < 5; ++i)
        WriteSolid(PoolEnv::G("one", names[i]), 2 + i, 2, 0x010101u * static_cast<uint32_t>(i));
    for (int i = 4; i >= 0; --i)
        WriteSolid(PoolEnv::G("two", names[i]), 2 + i, 2, 0x010101u * static_cast<uint32_t>(i));
    Pool().ProcessFolder("one", "one", false);
    Pool().ProcessFolder("two", "two", false);
    std::vector<std::string> one, two;
    std::vector<std::vector<TSpriteTile>> tilesOne, tilesTwo;
    for (const TSequenceEntry& e : Pool().Sequences) {
        auto& ids = e.PackId == "one" ? one : two;
        // Cuts off "one/" or "two/", both four characters, so that the lists can be compared.
        ids.push_back(e.Sequence->Id.substr(4));
        (e.PackId == "one" ? tilesOne : tilesTwo).push_back(e.Sequence->GetSprite(0)->Tiles);
    }
    EXPECT_EQ(one, (std::vector<std::string>{"a", "c", "m", "q", "x"}));
    EXPECT_EQ(two, one);
    EXPECT_EQ(tilesTwo, tilesOne);
}

// --- masks -------------------------------------------------------------------------------

TEST(USpritePool, MasksIn32BitModeBecomeTheAlpha) {
    PoolEnv env(true);
    // Grey 0x80 in the mask becomes alpha 0x80 while the green stays at full strength, giving
    // 0x8000FF00. Colours are not multiplied in this mode.
    WriteRgbPng(PoolEnv::G("m", "a.png"), 2, 1, {0x00FF00, 0xFF00FF});
    WriteRgbPng(PoolEnv::G("m", "a_a.png"), 2, 1, {0x808080, 0xFFFFFF});
    WriteSolid(PoolEnv::G("m", "own_A.png"), 1, 1, 0x404040);  // its own mask, not skipped
    WriteSolid(PoolEnv::G("m", "lone_a.png"), 1, 1, 0x404040); // a mask without image
    WriteSolid(PoolEnv::G("m", "B.png"), 1, 1, 0x102030);
    WriteSolid(PoolEnv::G("m", "b_A.png"), 1, 1, 0x202020); // the mask of B, found in any case
    Pool().ProcessFolder("m", "m", false);
    // Names sort by character code, so "B.png" comes before "a.png". Files ending in a small "_a"
    // give no sequence in 32-bit mode, even without a partner, but those ending in "_A" do.
    EXPECT_EQ(Ids(), (std::vector<std::string>{"m:m/b", "m:m/a", "m:m/b_a", "m:m/own_a"}));
    const TSequence& a = *Pool().GetSequence("m/a");
    EXPECT_EQ(TexelOf(a, 0, 0, 0), 0x8000FF00u);
    EXPECT_EQ(TexelOf(a, 0, 1, 0) >> 24, 0u); // magenta stays transparent whatever the mask says
    EXPECT_EQ(TexelOf(*Pool().GetSequence("m/own_a"), 0, 0, 0), 0x40404040u);
    EXPECT_EQ(TexelOf(*Pool().GetSequence("m/b"), 0, 0, 0), 0x20102030u);
    Pool().ApplyMasks("m", true); // nothing to attach in 32-bit mode
    EXPECT_EQ(a.GetSprite(0)->Mask, nullptr);

    WriteSolid(PoolEnv::G("bad", "s.2.png"), 4, 1, 0);
    // One frame in the mask against two in the image: the load throws, and no half-made sequence
    // stays in the pool.
    WriteSolid(PoolEnv::G("bad", "s_a.png"), 4, 1, 0);
    EXPECT_EQ(ErrorText([] { Pool().ProcessFolder("bad", "bad", false); }), "TSequence.Create failed");
    EXPECT_EQ(Pool().FindSequence("bad/s"), nullptr);
}

// In 16-bit mode masks are loaded as sequences of their own, and ApplyMasks connects them later,
// looking only within the named pack.
TEST(USpritePool, MasksIn16BitModePairWithImagesOfTheSamePack) {
    PoolEnv env(false);
    WriteSolid(PoolEnv::G("p1", "a.png"), 2, 2, 0xF8F8F8);
    WriteSolid(PoolEnv::G("p1", "a_a.png"), 2, 2, 0x000000);
    WriteSolid(PoolEnv::G("p1", "b.png"), 2, 2, 0xF8F8F8);
    WriteSolid(PoolEnv::G("p1", "lone_a.png"), 2, 2, 0x808080);
    Pool().ProcessFolder("p1", "p1", false);
    // A mask added to the folder later lands in another pack.
    WriteSolid(PoolEnv::G("p1", "b_a.png"), 2, 2, 0x000000);
    // The ids already loaded are skipped, so pack "p2" receives only the new "b_a".
    Pool().ProcessFolder("p1", "p2", false);
    EXPECT_EQ(Ids(),
              (std::vector<std::string>{"p1:p1/a", "p1:p1/a_a", "p1:p1/b", "p1:p1/lone_a", "p2:p1/b_a"}));

    Pool().ApplyMasks("p1", true);
    const TSequence& a = *Pool().GetSequence("p1/a");
    // The sprite points at the one in "p1/a_a" and does not own it, so both have to live in the
    // same pack and go together.
    EXPECT_EQ(a.GetSprite(0)->Mask, Pool().GetSequence("p1/a_a")->GetSprite(0));
    EXPECT_FALSE(a.GetSprite(0)->OwnsMask);
    // A black mask brings the colour to zero, and only the opaque bit 0x8000 remains.
    EXPECT_EQ(TexelOf(a, 0, 1, 1), 0x8000u); // multiplied by a black mask
    EXPECT_EQ(Pool().GetSequence("p1/lone_a")->GetSprite(0)->Mask, nullptr);

    // The mask of another pack is not attached, so unloading that pack
    // leaves nothing pointing at its sprites.
    Pool().ApplyMasks("p2", true);
    const TSequence& b = *Pool().GetSequence("p1/b");
    EXPECT_EQ(b.GetSprite(0)->Mask, nullptr);
    // Not multiplied, as no mask was attached: 0xF8F8F8 still reads as 0xFFFF.
    EXPECT_EQ(TexelOf(b, 0, 0, 0), To1555(0xF8F8F8));
    Pool().UnloadPack("p2");
    EXPECT_EQ(Pool().Packs.size(), 1u);
}

TEST(USpritePool, MaskErrorsIn16BitMode) {
    PoolEnv env(false);
    // A PNG with alpha already owns its mask.
    ImageWriters::WritePngRGBA(PoolEnv::G("alpha", "g.png"), 2, 2, std::vector<uint32_t>(4, 0x80FFFFFF));
    WriteSolid(PoolEnv::G("alpha", "g_a.png"), 2, 2, 0);
    Pool().ProcessFolder("alpha", "alpha", false);
    EXPECT_EQ(ErrorText([] { Pool().ApplyMasks("alpha", true); }), "ApplyMask failed");

    WriteSolid(PoolEnv::G("frames", "s.2.png"), 4, 1, 0);
    WriteSolid(PoolEnv::G("frames", "s_a.png"), 4, 1, 0);
    Pool().ProcessFolder("frames", "frames", false);
    EXPECT_EQ(ErrorText([] { Pool().ApplyMasks("frames", true); }),
              "TSequence.ApplyMask failed, Id: \"frames/s\"");
    // Images and masks of both folders are still there: a failed ApplyMasks removes no sequence.
    EXPECT_EQ(Pool().Sequences.size(), 4u);
}

// --- packs -------------------------------------------------------------------------------

TEST(USpritePool, PacksAreMadeOnceAndUnloadedWithTheirSequences) {
    PoolEnv env(true);
    TTexturePack* p = Pool().GetPack("p", true);
    EXPECT_EQ(Pool().GetPack("p", true), p);
    EXPECT_TRUE(p->GetSystemMemory());
    // Asking for an existing pack with the other memory setting is an error; the pack is not
    // converted.
    EXPECT_EQ(ErrorText([] { Pool().GetPack("p", false); }), "TSpritePool.GetPack");
    EXPECT_NE(Pool().GetPack("P", false), p); // pack ids keep their case

    WriteSolid(PoolEnv::G("f1", "a.png"), 2, 2, 0);
    WriteSolid(PoolEnv::G("f2", "b.png"), 2, 2, 0);
    WriteSolid(PoolEnv::G("f3", "c.png"), 2, 2, 0);
    Pool().ProcessFolder("f1", "x", false);
    Pool().ProcessFolder("f2", "y", false);
    // Pack "x" gets sequences on both sides of the one from "y", so the unload below has to remove
    // entries that are not adjacent and keep the rest in order.
    Pool().ProcessFolder("f3", "x", false);
    Pool().UnloadPack("none");
    EXPECT_EQ(Ids(), (std::vector<std::string>{"x:f1/a", "y:f2/b", "x:f3/c"}));
    Pool().UnloadPack("x");
    EXPECT_EQ(Ids(), (std::vector<std::string>{"y:f2/b"}));
    std::vector<std::string> packs;
    for (const TPackEntry& e : Pool().Packs)
        packs.push_back(e.PackId);
    // Packs without sequences stay until they are unloaded by name or the pool is cleared.
    EXPECT_EQ(packs, (std::vector<std::string>{"p", "P", "y"}));

    Pool().Clear();
    EXPECT_TRUE(Pool().Sequences.empty());
    EXPECT_TRUE(Pool().Packs.empty());
}

// --- bundles -----------------------------------------------------------------------------

TEST_P(SpritePoolDepth, SaveThenLoadGivesTheSameSequencesTexelsAndBytes) {
    PoolEnv env(GetParam());
    const std::string depth = GetParam() ? "32" : "16";
    // A second pack that saving, unloading and reloading "base" must leave alone.
    WriteSolid(PoolEnv::G("loading", "spinner.2.png"), 8, 4, 0xABCDEF);
    WriteBaseFolder();
    Pool().ProcessFolder("loading", "loading", false);
    Pool().ProcessFolder("base", "base", true);
    Pool().ApplyMasks("base", true);
    const std::vector<SequenceShot> before = Snapshot("base");
    const std::vector<std::vector<uint8_t>> pagesBefore = Pages("base");
    // The seventh sequence in 16-bit mode is "base/icon_a", which 32-bit mode folds into the
    // icon's alpha.
    ASSERT_EQ(before.size(), GetParam() ? 6u : 7u);

    Pool().SavePack("base");
    const std::string file = UUtils::GetDataFolder() + "base." + depth + ".pak";
    EXPECT_EQ(USpritePool::BundleFileName("base"), file);
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(UUtils::GetDataFolder()))
        files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"base." + depth + ".pak"})); // no temporary left behind
    const std::string bytes = FileIO::ReadWholeFile(file);
    ASSERT_GT(bytes.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x78); // zlib, deflate with a 32 KiB window
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0x01); // the fastest level
    // The contents begin with the pack id, its length 4 in front and 0x09 behind it. The literal
    // is split because "\x04ba" would be read as one hex escape.
    EXPECT_EQ(Inflate(bytes).substr(0, 7), std::string("\x06\x04"
                                                       "base\x09"));

    Pool().UnloadPack("base");
    EXPECT_EQ(Pool().Sequences.size(), 1u);
    EXPECT_TRUE(Pool().LoadBundle("base", false));
    EXPECT_EQ(Snapshot("base"), before);
    EXPECT_EQ(Pages("base"), pagesBefore); // stored texels are not multiplied again
    EXPECT_EQ(Pool().Sequences.front().PackId, "loading");
    if (!GetParam()) {
        // The link to the mask survives the bundle: it leads to the reloaded sprite of
        // "base/icon_a", not to a private copy.
        EXPECT_EQ(Pool().GetSequence("base/icon")->GetSprite(0)->Mask,
                  Pool().GetSequence("base/icon_a")->GetSprite(0));
    }
    for (const TPackEntry& e : Pool().Packs) {
        if (e.PackId == "base") {
            EXPECT_FALSE(e.Pack->GetSystemMemory());
        }
    }

    // Saved again, the bundle has the same bytes.
    Pool().SavePack("base");
    EXPECT_EQ(FileIO::ReadWholeFile(file), bytes);

    // Loading a loaded bundle replaces it; its sequences go to the end.
    WriteSolid(PoolEnv::G("late", "late.png"), 2, 2, 0);
    Pool().ProcessFolder("late", "late", false);
    Pool().LoadBundle("base", false);
    EXPECT_EQ(Snapshot("base"), before);
    // The two extra sequences are the spinner and "late/late", which moves up to index 1 once the
    // old "base" entries are gone.
    EXPECT_EQ(Pool().Sequences.size(), before.size() + 2);
    EXPECT_EQ(Pool().Sequences[1].Sequence->Id, "late/late");
    EXPECT_EQ(Pool().Packs.size(), 3u);
    EXPECT_EQ(Pool().Packs.back().PackId, "base");
}

TEST(USpritePool, BundleWithoutPackAndBundleErrors) {
    PoolEnv env(true);
    // Saving an id without a pack still writes a bundle: the id followed by 0x08, where a bundle
    // with a pack has 0x09.
    Pool().SavePack("empty");
    EXPECT_EQ(Inflate(FileIO::ReadWholeFile(USpritePool::BundleFileName("empty"))), std::string("\x06\x05"
                                                                                                "empty\x08"));
    WriteSolid(PoolEnv::G("f", "a.png"), 2, 2, 0);
    Pool().ProcessFolder("f", "empty", false);
    // Loading such a bundle succeeds and leaves the pack that now has this id, with its sequence,
    // in place.
    EXPECT_TRUE(Pool().LoadBundle("empty", false));
    EXPECT_EQ(Ids(), (std::vector<std::string>{"empty:f/a"}));

    EXPECT_EQ(ErrorText([] { Pool().LoadBundle("nope", false); }),
              "TSpritePool.LoadBundle failed (PackId: nope)");
    fs::copy_file(USpritePool::BundleFileName("empty"), USpritePool::BundleFileName("other"));
    // The id stored inside has to match the requested one, so a renamed bundle is refused. This
    // message carries no pack id, unlike the one for a file that does not exist.
    EXPECT_EQ(ErrorText([] { Pool().LoadBundle("other", false); }), "TSpritePool.LoadBundle failed!");
    // The depth is part of the name.
    UD3DDevice::D3DDevice->Use32BitTextures = false;
    EXPECT_EQ(ErrorText([] { Pool().LoadBundle("empty", false); }),
              "TSpritePool.LoadBundle failed (PackId: empty)");
}

// Loads damaged versions of a bundle over a good copy already in the pool. After each failure the
// ids, sprites and page bytes have to equal those taken before, so a load may replace the old pack
// only once the new one is read completely.
TEST(USpritePool, DamagedBundleFailsAndLeavesThePoolAsItWas) {
    PoolEnv env(true);
    WriteSolid(PoolEnv::G("loading", "spinner.png"), 8, 4, 0xABCDEF);
    WriteBaseFolder();
    Pool().ProcessFolder("base", "base", true);
    Pool().SavePack("base");
    const std::string file = USpritePool::BundleFileName("base");
    const std::string good = FileIO::ReadWholeFile(file);
    const std::string plain = Inflate(good);
    Pool().Clear();
    Pool().ProcessFolder("loading", "loading", false);
    Pool().LoadBundle("base", false);
    const std::vector<std::string> ids = Ids();
    const std::vector<SequenceShot> shot = Snapshot("base");
    const std::vector<std::vector<uint8_t>> pages = Pages("base");

    const std::string failed = "TSpritePool.LoadBundle failed!";
    std::string otherEntry = plain;
    // Changes the last stored "base" to a name of the same length, so the lengths and everything
    // behind it stay valid and only the id comparison can fail.
    otherEntry.replace(otherEntry.rfind(std::string("\x06\x04"
                                                    "base")),
                       6,
                       std::string("\x06\x04"
                                   "bass"));
    std::string badPageCount = plain;
    // These bytes follow the seven byte header: a marker and the page count 1. The assertion stops
    // the test if the layout changes, since the next line would then damage something else. 0xFF
    // reads as -1.
    ASSERT_EQ(badPageCount.substr(7, 2), std::string("\x02\x01"));
    badPageCount[8] = '\xFF';
    std::string flipped = good;
    // One flipped bit in the middle may break the stream or decode to other values, so the case
    // below accepts several messages.
    flipped[flipped.size() / 2] ^= 0x10;
    std::string badChecksum = good;
    // The last byte belongs to the checksum at the end of a zlib stream, so the data still unpacks
    // fully and only the check fails.
    badChecksum.back() ^= 1;
    const struct {
        const char* what;
        std::string bytes;
        std::set<std::string> messages;
    } cases[] = {
        {"empty file", "", {failed}},
        {"header only", good.substr(0, 2), {failed}},
        {"cut in half", good.substr(0, good.size() / 2), {failed}},
        {"checksum cut", good.substr(0, good.size() - 1), {failed}},
        {"checksum wrong", badChecksum, {failed}},
        {"bytes after the stream", good + "x", {failed}},
        {"deflate data altered", flipped, {failed, "Invalid property value", "Stream read error"}},
        {"values cut", Deflate(plain.substr(0, plain.size() / 2)), {"Stream read error"}},
        {"values cut at the end", Deflate(plain.substr(0, plain.size() - 1)), {"Stream read error"}},
        {"value after the last", Deflate(plain + "\x09"), {failed}},
        {"entry of another pack id", Deflate(otherEntry), {failed}},
        {"negative page count", Deflate(badPageCount), {"Invalid property value"}},
        {"not zlib", std::string(100, 'x'), {failed}},
    };
    for (const auto& c : cases) {
        FileIO::WriteFileAtomic(file, c.bytes);
        const std::string msg = ErrorText([] { Pool().LoadBundle("base", false); });
        EXPECT_TRUE(c.messages.count(msg)) << c.what << ": " << msg;
        EXPECT_EQ(Ids(), ids) << c.what;
        EXPECT_EQ(Snapshot("base"), shot) << c.what;
        EXPECT_EQ(Pages("base"), pages) << c.what;
    }
    // With the good file back, loading works again, so the failures left nothing behind that
    // blocks a later load.
    FileIO::WriteFileAtomic(file, good);
    EXPECT_TRUE(Pool().LoadBundle("base", false));
    EXPECT_EQ(Snapshot("base"), shot);
}

// --- threads -----------------------------------------------------------------------------

TEST(USpritePool, LoadingThreadAndLookupsShareThePoolUnderTheGlobalLock) {
    PoolEnv env(true);
    WriteSolid(PoolEnv::G("loading", "spinner.png"), 8, 4, 0xABCDEF);
    WriteBaseFolder();
    Pool().ProcessFolder("base", "base", true);
    const size_t baseCount = Pool().Sequences.size();
    Pool().SavePack("base");
    Pool().Clear();
    Pool().ProcessFolder("loading", "loading", false);

    // The loader reads the bundle eight times over; after each read it waits
    // until a frame has seen it, so frames and reads interleave on any machine.
    constexpr int Loads = 8;
    std::atomic<int> loads{0};    // reads finished
    std::atomic<int> observed{0}; // the reads a frame has seen finished
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    // The thread calls LoadBundle without taking the global lock itself, so what frames see during
    // a read depends on the locking inside LoadBundle.
    std::thread loader([&] {
        try {
            for (int i = 1; i <= Loads; ++i) {
                Pool().LoadBundle("base", false);
                loads = i;
                // Waits without holding the lock, so that the main thread can get its frame
                // through.
                while (observed < i)
                    std::this_thread::yield();
            }
        } catch (...) {
            // An exception leaving the thread function would end the process, so it is carried
            // over and thrown again after the join.
            failure = std::current_exception();
        }
        // Set after a failure too, otherwise the frame loop would never end.
        done = true;
    });
    int frames = 0, partial = 0, missing = 0;
    std::set<int> seen; // the reads after which a frame found the whole pack
    while (!done) {
        // Taken anew in each round and released at its end, which gives the loader its chance to
        // swap the pack between frames.
        UUtils::GlobalLockGuard frame; // as the main thread does around every frame
        ++frames;
        // Read once, under the lock and before the pool is examined, so a value above zero means
        // that the bundle was in the pool before this frame looked.
        const int finished = loads;
        const TSequence& spinner = *Pool().GetSequence("loading/spinner");
        EXPECT_EQ(TexelOf(spinner, 0, 7, 3), 0xFFABCDEFu);
        size_t base = 0;
        for (const TSequenceEntry& e : Pool().Sequences)
            base += e.PackId == "base";
        // A frame sees the pack whole or not at all, and once it has been read
        // it never goes missing while it is read again.
        partial += base != 0 && base != baseCount;
        missing += finished > 0 && base == 0;
        if (const TSequence* walk = Pool().FindSequence("Base/Walk")) {
            EXPECT_EQ(walk->SpriteCount(), 4);
            EXPECT_EQ(walk->GetSprite(3)->Width, 16);
            // Colour 0xC0C0C0 from the image and alpha 0x80 from its mask.
            EXPECT_EQ(TexelOf(*Pool().GetSequence("base/icon"), 0, 9, 9), 0x80C0C0C0u);
            if (finished > 0)
                seen.insert(finished);
        }
        // Comes after the checks, because it lets the loader go on. The loader cannot start read 2
        // before a frame has recorded read 1, nor finish before read 8 was recorded, so seen ends
        // up with exactly 8 entries.
        observed = finished;
    }
    // Join comes before the rethrow: destroying a thread that is still joinable would end the
    // process.
    loader.join();
    if (failure)
        std::rethrow_exception(failure);
    EXPECT_EQ(partial, 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(seen.size(), static_cast<size_t>(Loads)) << frames << " frames";
    EXPECT_EQ(Ids().size(), 1 + baseCount);
    EXPECT_EQ(Pool().Packs.size(), 2u);
}

} // namespace
