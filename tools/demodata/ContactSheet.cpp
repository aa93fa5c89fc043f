/*
 * Gathers the pictures of one graphics folder and turns them into a single PNG. Add queues copies
 * in entries_, Render lays them out six to a row in the order they were added, and Write encodes
 * the result at the place PathFor works out. Write opens its file directly instead of calling
 * Folder::Write, because the sheet lies outside that folder's root.
 */
#include "tools/demodata/ContactSheet.h"

#include "tools/demodata/Folder.h"
#include "tools/demodata/ImageWriters.h"
#include "tools/demodata/Text.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

namespace demo {

namespace fs = std::filesystem;

namespace {

constexpr int kTileW = 200, kTileH = 150, kLabelH = 30, kColumns = 6, kMaxFrames = 12;

std::string IdOf(const std::string& folder, const std::string& fileName) {
    // The name is cut at its first dot, so "Box01.8.png" in "ui" becomes "ui/box01"; a name
    // without a dot is kept whole.
    std::string id = folder + "/" + fileName.substr(0, fileName.find('.'));
    for (char& c : id)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

// Magenta shown as transparent, as the game draws it.
Canvas Unkeyed(const Canvas& c) {
    Canvas out = c;
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
            if (Rgba p = c.Get(x, y); p.r == 255 && p.g == 0 && p.b == 255)
                out.Set(x, y, Transparent);
    return out;
}

} // namespace

int FrameCountOfName(const std::string& fileName) {
    size_t p1 = fileName.find('.');
    if (p1 == std::string::npos)
        return 1;
    size_t p2 = fileName.find('.', p1 + 1);
    // Two adjacent dots leave no digits between them. all_of accepts an empty range, so without
    // this test std::stoi would throw on the empty string.
    if (p2 == std::string::npos || p2 == p1 + 1)
        return 1;
    std::string mid = fileName.substr(p1 + 1, p2 - p1 - 1);
    if (!std::all_of(mid.begin(), mid.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return 1;
    return std::stoi(mid);
}

ContactSheet::ContactSheet(std::string folder) : folder_(std::move(folder)) {}

void ContactSheet::Add(const std::string& fileName, const Canvas& picture, int frames) {
    entries_.push_back({fileName, picture, frames > 0 ? frames : FrameCountOfName(fileName)});
}

Canvas ContactSheet::Render() const {
    int count = static_cast<int>(entries_.size());
    // Rounds up, so 13 pictures take (13 + 5) / 6 = 3 rows. An empty sheet still gets one blank
    // row.
    int rows = std::max(1, (count + kColumns - 1) / kColumns);
    int cellH = kTileH + kLabelH;
    Canvas sheet(kColumns * kTileW, 36 + rows * cellH, Rgba{40, 36, 32});
    TextFace title("DejaVuSans-Bold.ttf", 18);
    TextFace label("DejaVuSans.ttf", 11);
    title.Draw(sheet, 8, 25, folder_ + "  (" + std::to_string(count) + " files)", Solid(White));
    for (int i = 0; i < count; ++i) {
        const Entry& e = entries_[static_cast<size_t>(i)];
        int tx = (i % kColumns) * kTileW, ty = 36 + (i / kColumns) * cellH;
        // checkerboard behind the picture shows its transparency
        for (int y = 4; y < kTileH - 4; ++y)
            for (int x = 4; x < kTileW - 4; ++x)
                sheet.Set(tx + x, ty + y, ((x / 8 + y / 8) & 1) ? Rgba{150, 150, 150} : Rgba{110, 110, 110});
        // A name such as "a.0.png" yields 0 frames, which would divide by zero below.
        int frames = std::max(1, e.frames);
        // Integer division drops spare columns: 100 pixels in 3 frames gives 33 each. The minimum
        // of 1 covers a count larger than the width.
        int fw = std::max(1, e.picture.Width() / frames), fh = e.picture.Height();
        int shown = std::min(frames, kMaxFrames);
        // the shown frames laid out in a grid that fits the tile best
        int bestCols = 1;
        double bestScale = 0;
        // Eight 34x80 frames: 4 columns by 2 rows allow min(190/136, 140/160) = 0.875, while 8
        // columns allow only 190/272 = 0.70. Columns 5 and 6 tie at 0.875, and the strict
        // comparison keeps the smaller 4.
        for (int cols = 1; cols <= shown; ++cols) {
            int rws = (shown + cols - 1) / cols;
            double s = std::min(static_cast<double>(kTileW - 10) / (cols * fw),
                                static_cast<double>(kTileH - 10) / (rws * fh));
            if (s > bestScale)
                bestScale = s, bestCols = cols;
        }
        // Small pictures stay at their own size; only larger ones are shrunk.
        double scale = std::min(1.0, bestScale);
        int sw = std::max(1, static_cast<int>(fw * scale)), sh = std::max(1, static_cast<int>(fh * scale));
        int rws = (shown + bestCols - 1) / bestCols;
        int ox = tx + (kTileW - bestCols * sw) / 2, oy = ty + (kTileH - rws * sh) / 2;
        // Keyed before scaling, since Unkeyed matches exact magenta only and a blended pixel would
        // slip through.
        Canvas plain = Unkeyed(e.picture);
        for (int f = 0; f < shown; ++f) {
            Canvas frame = plain.Sub(f * fw, 0, fw, fh);
            if (sw != fw || sh != fh)
                frame = frame.Scaled(sw, sh);
            sheet.Draw(frame, ox + (f % bestCols) * sw, oy + (f / bestCols) * sh);
        }
        // Lower-casing keeps the length, so this cut removes exactly the folder and its slash.
        std::string text = IdOf(folder_, e.fileName).substr(folder_.size() + 1);
        if (frames > 1)
            text += " [" + std::to_string(frames) + "]";
        text += "  " + std::to_string(fw) + "x" + std::to_string(fh);
        label.Draw(sheet, tx + 6, ty + kTileH + 14, text, Solid(Rgba{235, 225, 200}));
        label.Draw(sheet, tx + 6, ty + kTileH + 27, e.fileName, Solid(Rgba{160, 150, 130}));
    }
    return sheet;
}

fs::path ContactSheet::PathFor(const fs::path& root, const std::string& folder) {
    std::string base = root.filename().string();
    // "demo.tmp" with "ui/mainmenu" gives "demo-sheets/ui/mainmenu.png". A root named just ".tmp"
    // keeps its name.
    if (base.size() > 4 && base.ends_with(".tmp"))
        base.resize(base.size() - 4);
    return root.parent_path() / (base + "-sheets") / (folder + ".png");
}

void ContactSheet::Write(const Folder& out) const {
    fs::path path = PathFor(out.Root(), folder_);
    fs::create_directories(path.parent_path());
    std::string bytes = EncodePng(Render(), false);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test below also catches a failure in the last bytes.
    f.close();
    if (!f)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace demo
