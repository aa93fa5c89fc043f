#pragma once
// The look of the menus and dialogs: one palette, light from the upper left,
// parchment sheets, wooden boards, buttons in their four states, baked text,
// and the writer that puts a folder's pictures into the working folder and
// onto its contact sheet.

#include "tools/demodata/Canvas.h"
#include "tools/demodata/ContactSheet.h"
#include "tools/demodata/ImageWriters.h"
#include "tools/demodata/Text.h"

#include <string>
#include <vector>

namespace demo {
class Folder;
}

namespace demo::ui {

// --- palette -------------------------------------------------------------------
inline constexpr Rgba kInk{58, 36, 20};
inline constexpr Rgba kInkSoft{104, 72, 44};
inline constexpr Rgba kParch{241, 226, 188};
inline constexpr Rgba kParchEdge{190, 150, 96};
inline constexpr Rgba kWood{134, 88, 48};
inline constexpr Rgba kWoodDark{76, 47, 24};
inline constexpr Rgba kWoodLight{182, 130, 76};
inline constexpr Rgba kGold{228, 186, 80};
inline constexpr Rgba kGoldDark{146, 106, 38};
inline constexpr Rgba kCream{250, 240, 212};
inline constexpr Rgba kRed{172, 58, 40};
inline constexpr Rgba kGreen{74, 140, 60};
inline constexpr Rgba kBlue{60, 104, 164};
inline constexpr Rgba kSky{150, 192, 222};
inline constexpr Rgba kGrass{112, 152, 72};
inline constexpr Rgba kStone{172, 162, 146};
inline constexpr Rgba kSea{70, 122, 160};

// The seven sites, by level, have a colour of their own (time line, pins);
// their names are the levels' titles (DemoContent.h).
inline constexpr Rgba kSiteColours[7] = {{196, 72, 52},  {224, 150, 48}, {200, 190, 70}, {92, 160, 72},
                                         {64, 150, 170}, {82, 100, 186}, {150, 82, 170}};

// --- text ----------------------------------------------------------------------
enum class FontKind { Sans, SansBold, Serif, SerifBold };
// A face of the given kind and pixel size, cached per thread.
const TextFace& Face(FontKind kind, int px);

// Draws a line of text (baseline at y) aligned to x, optionally with an outline.
void Text(Canvas& c, int x, int baseline, const std::string& text, FontKind kind, int px, Rgba colour,
          Align align = Align::Left, int outline = 0, Rgba outlineColour = kInk);
// The largest pixel size, at most px, at which text is no wider than width.
int FittingSize(const std::string& text, FontKind kind, int px, int width);
// A text block: lines drawn from top y with the given line pitch.
void TextLines(Canvas& c, int x, int top, const std::vector<std::string>& lines, FontKind kind, int px,
               int pitch, Rgba colour, Align align = Align::Left);
// A transparent picture holding the lines, sized to them (plus pad on each side).
Canvas TextPicture(const std::vector<std::string>& lines, FontKind kind, int px, Rgba colour,
                   Align align = Align::Left, int pad = 2, int outline = 0, Rgba outlineColour = kInk);

// --- surfaces --------------------------------------------------------------------
// A sheet of parchment (soft, slightly ragged edges, lit from the upper left,
// darker rim, a faint shadow to the lower right); transparent outside.
Canvas Parchment(int w, int h, uint64_t seed);
// A wooden board with a bevelled frame; transparent outside its rounded corners.
Canvas WoodBoard(int w, int h, uint64_t seed);
// A scroll: parchment of w x h between two wooden rollers at the top and bottom.
Canvas Scroll(int w, int h, uint64_t seed);
// A gold title plate with engraved text.
Canvas TitlePlate(const std::string& text, int px);
// A decorative line of the ink colour (a flourish) centred at (cx, y).
void Flourish(Canvas& c, double cx, double y, double halfWidth);

// --- buttons ----------------------------------------------------------------------
enum class ButtonColour { Wood, Green, Red, Blue };
// One state of a button: 0 normal, 1 hover, 2 pressed, 3 disabled.
Canvas Button(int w, int h, const std::string& label, int state, ButtonColour colour, int fontPx = 0);
// The four states side by side (a 4-frame strip).
Canvas ButtonStrip(int w, int h, const std::string& label, ButtonColour colour, int fontPx = 0);

// --- writing -----------------------------------------------------------------------
// Writes the pictures of one graphics folder and collects its contact sheet.
class Pictures {
public:
    Pictures(Folder& out, std::string folder);

    // 32-bit PNG with its alpha channel.
    void Png(const std::string& file, const Canvas& c);
    // 24-bit PNG keyed with magenta (alpha < 128 becomes magenta).
    void PngKeyed(const std::string& file, const Canvas& c);
    // 24-bit PNG of an opaque picture.
    void PngOpaque(const std::string& file, const Canvas& c);
    void Jpeg(const std::string& file, const Canvas& c, int quality = 90);
    // The colours as <base>.<ext> (24-bit PNG or JPEG) and the alpha as the
    // grey mask <base>_a.png (red = alpha). base may carry a frame count
    // ("x.4" gives x.4.png and x_a.4.png).
    void Masked(const std::string& base, const std::string& ext, const Canvas& c);
    // A GIF of full frames (one image each).
    void Gif(const std::string& file, const std::vector<Canvas>& frames, bool transparent);
    // A GIF of a w x h screen built of layers at offsets; the game shows frame i
    // as layers 0..i drawn over one another.
    void GifLayers(const std::string& file, int w, int h, const std::vector<GifLayer>& layers);
    // A button image set: one 4-frame strip <base>.4.png, or the four files
    // <base>01.png .. <base>04.png.
    void ButtonSet(const std::string& base, const Canvas& strip, bool asFiles);

    // Writes the contact sheet of the folder.
    void Finish();

private:
    std::string Path(const std::string& file) const;
    Folder& out_;
    std::string folder_;
    ContactSheet sheet_;
};

} // namespace demo::ui

namespace demo::ui {
// --- scenery -------------------------------------------------------------------------
// Sky from its top colour to a pale horizon, over the whole canvas.
void Sky(Canvas& c, Rgba top, Rgba horizon, int horizonY);
// A range of rolling hills with its ridge around baseY (amplitude amp), filled
// down to the bottom; lit from the upper left.
void Hills(Canvas& c, double baseY, double amp, Rgba colour, uint64_t seed);
// A small monument silhouette (a tower of stacked blocks) standing on (x, y).
void Tower(Canvas& c, double x, double y, double w, double h, Rgba colour, int style);
// A soft white cloud centred at (x, y).
void Cloud(Canvas& c, double x, double y, double size);
} // namespace demo::ui

namespace demo::ui {
// Splits a text into lines no wider than width pixels (at word breaks).
std::vector<std::string> Wrap(const std::string& text, FontKind kind, int px, int width);
// A menu entry written on parchment (transparent around it): ink text, red and
// underlined on hover, pressed a pixel down, greyed when disabled.
Canvas InkItemStrip(int w, int h, const std::string& label, int px);
} // namespace demo::ui
