// The play pictures of the demo working folder (elements, stuff, scores,
// bricks, characters, levels/01..07): every id the game asks for exists
// once, with the frame count and size the game needs, and every file decodes.
// Files are decoded with libpng, giflib and libjpeg directly.

#include "tools/demodata/PlayContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace {

namespace fs = std::filesystem;
using demo::play::Sites;

struct Pixel {
    uint8_t r, g, b, a;
};

// One picture file of a folder as the game sees it.
struct Pic {
    std::string file;
    std::string ext;
    int frames = 1;            // from the name, or the images of an animated GIF
    int width = 0, height = 0; // of the whole file
    int frameW = 0, frameH = 0;
    bool alphaChannel = false;
    bool palette = false;
    int gifImages = 0;
    bool gifOffset = false;    // some image of the GIF is smaller than the screen or offset
    std::vector<Pixel> pixels; // PNG only (RGBA), for pixel checks
};

bool DecodePng(const fs::path& p, Pic& pic) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, p.c_str()))
        return false;
    pic.width = static_cast<int>(img.width), pic.height = static_cast<int>(img.height);
    pic.alphaChannel = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    pic.palette = (img.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    img.format = PNG_FORMAT_RGBA;
    pic.pixels.resize(static_cast<size_t>(img.width) * img.height);
    bool ok = png_image_finish_read(&img, nullptr, pic.pixels.data(), 0, nullptr) != 0;
    png_image_free(&img);
    return ok;
}

bool DecodeGif(const fs::path& p, Pic& pic) {
    int err = 0;
    GifFileType* gif = DGifOpenFileName(p.c_str(), &err);
    if (!gif)
        return false;
    bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
    if (ok) {
        pic.width = gif->SWidth, pic.height = gif->SHeight, pic.gifImages = gif->ImageCount;
        for (int i = 0; i < gif->ImageCount; ++i) {
            const GifImageDesc& d = gif->SavedImages[i].ImageDesc;
            if (d.Left + d.Width > gif->SWidth || d.Top + d.Height > gif->SHeight)
                ok = false;
            if (d.Left != 0 || d.Top != 0 || d.Width != gif->SWidth || d.Height != gif->SHeight)
                pic.gifOffset = true;
        }
    }
    DGifCloseFile(gif, &err);
    return ok;
}

struct JpegErr {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void JpegExit(j_common_ptr c) {
    std::longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1);
}

// Kept free of objects with destructors, for the jump back.
bool DecodeJpegRaw(FILE* f, int* w, int* h) {
    jpeg_decompress_struct cinfo;
    JpegErr jerr;
    cinfo.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = JpegExit;
    unsigned char* row = nullptr;
    if (setjmp(jerr.jump)) {
        std::free(row);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    *w = static_cast<int>(cinfo.output_width), *h = static_cast<int>(cinfo.output_height);
    row = static_cast<unsigned char*>(
        std::malloc(static_cast<size_t>(cinfo.output_width) * cinfo.output_components));
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, &row, 1);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::free(row);
    return true;
}

bool DecodeJpeg(const fs::path& p, Pic& pic) {
    std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(p.c_str(), "rb"), &std::fclose);
    return f && DecodeJpegRaw(f.get(), &pic.width, &pic.height);
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Every picture of graphics/<folder>, by id; masks ("_a") apart.
struct Scan {
    std::map<std::string, Pic> pics, masks;
    std::vector<std::string> faults;
};

Scan ScanFolder(const std::string& folder) {
    Scan s;
    const fs::path dir = fs::path(TOLVANE_DEMO_DIR) / "graphics" / folder;
    if (!fs::is_directory(dir)) {
        s.faults.push_back("no folder " + dir.string());
        return s;
    }
    for (const auto& e : fs::directory_iterator(dir)) {
        if (!e.is_regular_file()) {
            s.faults.push_back("not a file: " + e.path().string());
            continue;
        }
        const std::string name = e.path().filename().string();
        const std::string ext = Lower(name.substr(name.rfind('.') + 1));
        Pic pic;
        pic.file = name, pic.ext = ext;
        size_t dot1 = name.find('.'), dot2 = name.find('.', dot1 + 1);
        if (dot2 != std::string::npos)
            pic.frames = std::stoi(name.substr(dot1 + 1, dot2 - dot1 - 1));
        bool ok = ext == "png"   ? DecodePng(e.path(), pic)
                  : ext == "gif" ? DecodeGif(e.path(), pic)
                  : ext == "jpg" ? DecodeJpeg(e.path(), pic)
                                 : false;
        if (!ok) {
            s.faults.push_back("does not decode: " + name);
            continue;
        }
        if (pic.gifImages > 1)
            pic.frames = pic.gifImages;
        pic.frameW = pic.gifImages > 1 ? pic.width : pic.width / pic.frames;
        pic.frameH = pic.height;
        if (pic.gifImages <= 1 && pic.width % pic.frames != 0)
            s.faults.push_back(name + ": width not a multiple of the frame count");
        if (pic.palette)
            s.faults.push_back(name + ": a palette PNG");
        const std::string base = Lower(name.substr(0, dot1));
        const bool isMask = base.size() > 2 && base.compare(base.size() - 2, 2, "_a") == 0;
        auto& into = isMask ? s.masks : s.pics;
        const std::string id = isMask ? base.substr(0, base.size() - 2) : base;
        if (!into.emplace(id, std::move(pic)).second)
            s.faults.push_back("two files for " + folder + "/" + base);
    }
    for (const auto& [id, mask] : s.masks) {
        auto it = s.pics.find(id);
        if (it == s.pics.end()) {
            s.faults.push_back("mask without a picture: " + id);
            continue;
        }
        if (it->second.alphaChannel)
            s.faults.push_back(id + ": both an alpha channel and a mask");
        if (mask.frames != it->second.frames || mask.frameW != it->second.frameW ||
            mask.frameH != it->second.frameH)
            s.faults.push_back(id + ": mask differs from its picture in frames or size");
        if (mask.ext != "png" || mask.alphaChannel)
            s.faults.push_back(id + ": mask is not a plain PNG");
    }
    return s;
}

// What the game needs of one id.
struct Need {
    std::string id;
    int minFrames = 1;
    int exactFrames = 0; // 0 = any count from minFrames
    int w = 0, h = 0;    // exact frame size when not 0
};

class Folder {
public:
    explicit Folder(std::string name) : name_(std::move(name)), scan_(ScanFolder(name_)) {
        for (const std::string& f : scan_.faults)
            ADD_FAILURE() << name_ << ": " << f;
    }
    const Pic* Get(const std::string& id) const {
        auto it = scan_.pics.find(id);
        return it == scan_.pics.end() ? nullptr : &it->second;
    }
    const Pic& Must(const std::string& id) const {
        static const Pic none;
        const Pic* p = Get(id);
        if (!p)
            ADD_FAILURE() << "missing " << name_ << "/" << id;
        return p ? *p : none;
    }
    void Check(const std::vector<Need>& needs) const {
        for (const Need& n : needs) {
            const Pic* p = Get(n.id);
            if (!p) {
                ADD_FAILURE() << "missing " << name_ << "/" << n.id;
                continue;
            }
            SCOPED_TRACE(name_ + "/" + n.id);
            if (n.exactFrames) {
                EXPECT_EQ(p->frames, n.exactFrames);
            }
            EXPECT_GE(p->frames, n.minFrames);
            if (n.w) {
                EXPECT_EQ(p->frameW, n.w);
            }
            if (n.h) {
                EXPECT_EQ(p->frameH, n.h);
            }
        }
    }
    // An additive picture adds nothing where it is black: its corners are
    // black and no pixel is magenta.
    void ExpectAdditive(const std::string& id) const {
        const Pic& p = Must(id);
        SCOPED_TRACE(name_ + "/" + id);
        ASSERT_FALSE(p.pixels.empty()) << "additive pictures are PNG here";
        EXPECT_FALSE(p.alphaChannel);
        for (int f = 0; f < p.frames; ++f) {
            const Pixel c = p.pixels[static_cast<size_t>(f * p.frameW)];
            EXPECT_EQ(c.r + c.g + c.b, 0) << "frame " << f;
        }
        for (const Pixel& q : p.pixels)
            if (q.r == 255 && q.g == 0 && q.b == 255) {
                ADD_FAILURE() << "magenta in an additive picture";
                break;
            }
    }
    const Scan& scan() const { return scan_; }

private:
    std::string name_;
    Scan scan_;
};

std::string Two(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

TEST(PicturesPlay, ElementsHaveEveryMarbleSpecialAndBox) {
    Folder f("elements");
    std::vector<Need> needs;
    std::vector<int> marbles(demo::play::MarbleIndexes.begin(), demo::play::MarbleIndexes.end());
    for (int help : {11, 12, 13}) // the help screen shows these three
        EXPECT_NE(std::find(marbles.begin(), marbles.end(), help), marbles.end());
    for (int m : marbles) {
        const std::string b = "marble" + Two(m);
        needs.push_back({b, 1, 0, 50, 50});
        needs.push_back({b + "sel", 8, 0, 50, 50});
        needs.push_back({b + "kill", 1, 0, 50, 50});
        needs.push_back({b + "symblink", 1, 0, 50, 50});
    }
    for (int s = 1; s <= 3; ++s) {
        const std::string b = "bonus" + Two(s);
        needs.push_back({b, 1, 0, 50, 50});
        needs.push_back({b + "sel", 1, 0, 50, 50});
        needs.push_back({b + "kill", 1, 0, 50, 50});
        needs.push_back({"bonuslight" + Two(s)});
    }
    for (int k = 1; k <= 2; ++k) {
        const std::string b = "box" + Two(k);
        needs.push_back({b, 1, 0, 50, 50});
        needs.push_back({b + "light"});
        needs.push_back({b + "dropped", 1, 0, 50, 50});
        needs.push_back({b + "rotate", 3});
    }
    f.Check(needs);
    for (int m : marbles)
        f.ExpectAdditive("marble" + Two(m) + "symblink");
    for (int s = 1; s <= 3; ++s)
        f.ExpectAdditive("bonuslight" + Two(s));
    f.ExpectAdditive("box01light");
    f.ExpectAdditive("box02light");
    // the marbles differ from one another (colour and symbol)
    for (size_t i = 0; i < marbles.size(); ++i)
        for (size_t j = i + 1; j < marbles.size(); ++j) {
            const Pic &a = f.Must("marble" + Two(marbles[i])), &b = f.Must("marble" + Two(marbles[j]));
            size_t diff = 0;
            for (int y = 0; y < 50 && !a.pixels.empty() && !b.pixels.empty(); ++y)
                for (int x = 0; x < 50; ++x) {
                    const Pixel &p = a.pixels[static_cast<size_t>(y * a.width + x)],
                                &q = b.pixels[static_cast<size_t>(y * b.width + x)];
                    diff += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60;
                }
            EXPECT_GT(diff, 300u) << marbles[i] << " and " << marbles[j] << " look alike";
        }
}

TEST(PicturesPlay, StuffFitsTheGameScreen) {
    Folder f("stuff");
    std::vector<Need> needs = {{"fireball01"},     {"fireball02"},     {"dust"},           {"meblink01"},
                               {"meblink02"},      {"parch", 1, 1},    {"percents", 8, 8}, {"gameover"},
                               {"score", 1, 1},    {"level", 1, 1},    {"bubble01", 1, 1}, {"bubble02", 1, 1},
                               {"bubble03", 1, 1}, {"crampon1", 1, 1}, {"crampon2", 1, 1}, {"msgrollani", 2}};
    for (int l = 1; l <= demo::play::MaxLives; ++l)
        needs.push_back({"life" + Two(l), 5});
    for (const char* m : {"msgextra", "msghurry", "msgmoves", "msgtime", "msgworkers", "msgsecret"})
        needs.push_back({m});
    f.Check(needs);
    f.ExpectAdditive("meblink01");
    f.ExpectAdditive("meblink02");
    const Pic& parch = f.Must("parch");
    EXPECT_GE(parch.frameW, 515); // covers the board from x 205
    EXPECT_LE(parch.frameW, 600); // and slides in on the high-score screen
    EXPECT_GE(parch.frameH, 505);
    EXPECT_LE(parch.frameH, 530);
    EXPECT_EQ(f.Must("gameover").frameW, parch.frameW);
    EXPECT_EQ(f.Must("gameover").frameH, parch.frameH);
    EXPECT_LE(11 + f.Must("score").frameW, 220);
    EXPECT_LE(23 + f.Must("level").frameW, 220);
    for (int l = 1; l <= demo::play::MaxLives; ++l) {
        EXPECT_LE(734 + f.Must("life" + Two(l)).frameW, 800);
        EXPECT_LE(57 + f.Must("life" + Two(l)).frameH, 118);
    }
    for (const char* b : {"bubble01", "bubble02", "bubble03"})
        EXPECT_LE(f.Must(b).frameW, 18) << b;
    for (const char* c : {"crampon1", "crampon2"})
        EXPECT_LE(752 + f.Must(c).frameW, 792) << c;
    const Pic& scroll = f.Must("msgrollani");
    for (const char* m : {"msgextra", "msghurry", "msgmoves", "msgtime", "msgworkers", "msgsecret"}) {
        EXPECT_LE(f.Must(m).frameW, scroll.frameW) << m;
        EXPECT_LE(f.Must(m).frameH, scroll.frameH) << m;
    }
}

TEST(PicturesPlay, ScoresHaveEveryAwardedValue) {
    Folder f("scores");
    auto id = [](int v) { return v < 100 ? "0" + Two(v) : Two(v); };
    EXPECT_EQ(id(0), "000");
    EXPECT_EQ(id(5), "005");
    EXPECT_EQ(id(150), "150");
    EXPECT_EQ(id(1500), "1500");
    std::vector<Need> needs;
    for (int v : demo::play::PointsForCombination)
        if (v > 0)
            needs.push_back({id(v)});
    for (int v : demo::play::PointsForSpecial)
        needs.push_back({id(v)});
    needs.push_back({id(demo::play::PointsForWorker)});
    f.Check(needs);
}

TEST(PicturesPlay, BricksHaveEveryKind) {
    Folder f("bricks");
    std::vector<Need> needs;
    for (int k = 1; k <= 4; ++k) {
        needs.push_back({"brickroll" + Two(k), 8});
        needs.push_back({"brickfall" + Two(k)});
        needs.push_back({"brickcrack" + Two(k)});
    }
    f.Check(needs);
}

TEST(PicturesPlay, CharactersHaveTheirFrameCounts) {
    Folder f("characters");
    std::vector<Need> needs = {{"shadow"},
                               {"shadowsmall"},
                               {"workerwalk", 16, 16},
                               {"workerturn"},
                               {"workerwalkwithfood", 16, 16},
                               {"workerturnwithfood"},
                               {"workertravmate"},
                               {"workerbasta01"},
                               {"workerbasta02"},
                               {"workertakefood"},
                               {"workereat"},
                               {"workerout01", 16, 16},
                               {"workerout02", 17, 17},
                               {"workerhappy01", 4},
                               {"workerhappy02", 4},
                               {"workerhappy03", 6},
                               {"workerhappy04", 16},
                               {"workerhappy05", 16},
                               {"workerhappy06", 12},
                               {"workerrunmad", 17, 17},
                               {"girlwalk", 16, 16},
                               {"girlturn"},
                               {"girlcharm"},
                               {"hawkerwalk"},
                               {"hawkercallfeeder"},
                               {"hawkerstand"},
                               {"medicrun", 16, 16},
                               {"mediccarrying", 16, 16},
                               {"medicpickingup"},
                               {"stone01", 18},
                               {"stone02", 18},
                               {"servicewalk", 16, 16},
                               {"serviceturn"},
                               {"servicepush", 20},
                               {"servicepraying"}};
    for (int k = 1; k <= 4; ++k) {
        needs.push_back({"workercarry" + Two(k), 16, 16});
        needs.push_back({"worker" + Two(k)});
        needs.push_back({"service" + Two(k)});
    }
    for (int k = 1; k <= 5; ++k) {
        needs.push_back({"prorab" + Two(k)});
        needs.push_back({"master" + Two(k)});
    }
    for (int k = 1; k <= 6; ++k)
        needs.push_back({"small" + Two(k)});
    f.Check(needs);
    // two medics in one picture, 27 px either side of its centre
    EXPECT_GE(f.Must("medicrun").frameW, 80);
    EXPECT_GE(f.Must("mediccarrying").frameW, 80);
    // walking strips start on the standing pose and are all one frame size
    for (const char* w : {"workerwalk", "workerturn", "workerwalkwithfood", "workercarry01", "workerhappy04"})
        EXPECT_EQ(f.Must(w).frameH, f.Must("workerwalk").frameH) << w;
    // Facing: what a figure holds or reaches for sticks out on the side it
    // faces. Stored facing right unless the game binds it reversed.
    auto facesRight = [&](const std::string& id, int frame) {
        const Pic& p = f.Must(id);
        int left = p.frameW, right = -1;
        for (int y = 0; y < p.frameH && !p.pixels.empty(); ++y)
            for (int x = 0; x < p.frameW; ++x)
                if (p.pixels[static_cast<size_t>(y * p.width + frame * p.frameW + x)].a >= 128)
                    left = std::min(left, x), right = std::max(right, x);
        EXPECT_GE(right, 0) << id << " frame " << frame << " is empty";
        return (right - p.frameW / 2.0) > (p.frameW / 2.0 - left);
    };
    EXPECT_TRUE(facesRight("workerwalkwithfood", 0));
    EXPECT_TRUE(facesRight("workercarry02", 12));
    EXPECT_TRUE(facesRight("workertakefood", 9));
    EXPECT_FALSE(facesRight("workertravmate", 2));
    EXPECT_FALSE(facesRight("servicepush", 13));
    EXPECT_FALSE(facesRight("master01", 0));
    EXPECT_FALSE(facesRight("stone01", 14)); // pulled leftwards: the pullers lead on the left
}

class PicturesPlayLevel : public testing::TestWithParam<int> {};

TEST_P(PicturesPlayLevel, HasEveryPictureOfItsSite) {
    const int level = GetParam();
    const demo::play::Site& site = Sites[static_cast<size_t>(level - 1)];
    Folder f("levels/" + Two(level));
    std::vector<Need> needs = {{"back", 1, 1, 800, 600},
                               {"cabin", 1, 1},
                               {"parch", 8, 8},
                               {"timeline", 1, 1},
                               {"tolvane", 25, 25, site.monumentW, site.monumentH}};
    ASSERT_GE(site.maxTile, 1);
    for (int t = 0; t <= site.maxTile; ++t)
        needs.push_back({std::string("field") + static_cast<char>('a' + t), 1, 1});
    for (int a = 0; a < site.animCount; ++a) {
        const auto& b = site.anims[static_cast<size_t>(a)];
        needs.push_back({b.src, 1, b.frames, b.w, b.h});
    }
    f.Check(needs);
    EXPECT_EQ(f.Get(std::string("field") + static_cast<char>('a' + site.maxTile + 1)), nullptr)
        << "a tile letter above the site's highest";
    for (int t = 0; t <= site.maxTile; ++t) {
        const Pic& p = f.Must(std::string("field") + static_cast<char>('a' + t));
        EXPECT_GE(p.frameW, 500);
        EXPECT_GE(p.frameH, 500);
    }
    const Pic& parch = f.Must("parch");
    EXPECT_EQ(parch.frameW, demo::play::ShutterW);
    EXPECT_EQ(parch.frameH, demo::play::ShutterH);
    EXPECT_GE(f.Must("timeline").frameW, 48);
    EXPECT_GE(f.Must("timeline").frameH, 397);
    // the monument stands left of the board, the cabin at the site's left edge
    EXPECT_LE(site.constructionX + site.monumentW, 220);
    EXPECT_LE(site.constructionY + site.monumentH, 600);
    EXPECT_LE(site.cabinX + f.Must("cabin").frameW, 220);
    EXPECT_LE(site.cabinY + f.Must("cabin").frameH, 600);
    for (int a = 0; a < site.animCount; ++a) {
        const auto& b = site.anims[static_cast<size_t>(a)];
        if (b.engine == demo::play::Engine::Seagull) {
            EXPECT_LE(f.Must(b.src).frameW, 100) << b.src << " must enter and leave unseen";
        }
        if (b.mask == 1 && f.Must(b.src).ext == "png")
            f.ExpectAdditive(b.src);
    }
}

INSTANTIATE_TEST_SUITE_P(Sites, PicturesPlayLevel, testing::Range(1, 8));

TEST(PicturesPlay, EveryDecoderPathAndMaskRuns) {
    // across the play folders: JPEG files, masks, GIF strips and an animated
    // GIF whose later images sit at offsets
    int jpegs = 0, masks = 0, gifStrips = 0, offsetGifs = 0;
    std::vector<std::string> folders = {"elements", "stuff", "scores", "bricks", "characters"};
    for (int l = 1; l <= 7; ++l)
        folders.push_back("levels/" + Two(l));
    for (const std::string& name : folders) {
        Scan s = ScanFolder(name);
        masks += static_cast<int>(s.masks.size());
        for (const auto& [id, p] : s.pics) {
            jpegs += p.ext == "jpg";
            gifStrips += p.ext == "gif" && p.gifImages == 1;
            offsetGifs += p.ext == "gif" && p.gifImages > 1 && p.gifOffset;
        }
    }
    EXPECT_GT(jpegs, 0);
    EXPECT_GT(masks, 0);
    EXPECT_GT(gifStrips, 0);
    EXPECT_GT(offsetGifs, 0);
}

} // namespace
