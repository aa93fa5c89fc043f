/*
 * Paints the parts of a game-like user interface (text, parchment, wood, buttons, landscape
 * pieces) onto Canvas objects and writes the results as image files. The painting functions are
 * free functions that either return a new Canvas or draw onto one passed in, and their text goes
 * through a per-thread cache of font faces. Textures take their variation from a seed, by way of
 * Rng and a per-pixel hash. Pictures is the output end: its methods convert a canvas as the file
 * format needs, write it to the Folder and add it to a contact sheet, which Finish writes last.
 */
#include "tools/demodata/UiKit.h"

#include "tools/demodata/Folder.h"
#include "tools/demodata/ImageWriters.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

namespace demo::ui {

namespace {

// Rounds and then clamps to 0..255, so colour sums that overshoot saturate instead of wrapping
// round in the cast.
uint8_t Byte(double v) {
    return static_cast<uint8_t>(std::clamp(std::lrint(v), 0l, 255l));
}

// Signed distance to a rounded rectangle (negative inside).
double RoundRectSdf(double px, double py, double x0, double y0, double x1, double y1, double r) {
    // Folds the point into one quadrant around the centre and measures to the rectangle shrunk by
    // r, then subtracts r. For a 100 x 40 box with r = 10, the point (50, 5) gives qx = -40 and qy
    // = 5, so the result is 5 - 10 = -5: five pixels inside.
    double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    double hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
    double qx = std::abs(px - cx) - hx, qy = std::abs(py - cy) - hy;
    double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0) - r;
}

// A small hash noise in -1..1 per pixel.
double Hash(uint64_t seed, int x, int y) {
    const uint64_t h = HashAt(seed, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    // The low 16 bits span 0..65535, so dividing by 32767.5 gives 0..2 and the subtraction centres
    // it on zero.
    return static_cast<double>(h & 0xFFFF) / 32767.5 - 1.0;
}

// Takes the weighted brightness and moves it towards white by the fraction lift: 100 with a lift
// of 0.25 becomes 138.75. Blue is kept 3% lower for a slightly warm grey, and alpha is unchanged.
Rgba Grey(Rgba c, double lift) {
    double l = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
    l = l + (255 - l) * lift;
    return Rgba{Byte(l), Byte(l), Byte(l * 0.97), c.a};
}

} // namespace

// --- text ------------------------------------------------------------------------

const TextFace& Face(FontKind kind, int px) {
    // One cache per thread, since a face must not be shared. Entries are never removed and the
    // faces sit behind unique_ptr, so a returned reference stays valid until its thread ends, even
    // as the map grows.
    thread_local std::map<std::pair<int, int>, std::unique_ptr<TextFace>> cache;
    auto key = std::make_pair(static_cast<int>(kind), px);
    auto it = cache.find(key);
    if (it == cache.end()) {
        // Indexed by the numeric value of FontKind, so the order here must follow that enum.
        static const char* const files[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSerif.ttf",
                                            "DejaVuSerif-Bold.ttf"};
        // The face is built before the map is touched; if its font is missing, the exception
        // leaves no empty entry behind.
        it = cache.emplace(key, std::make_unique<TextFace>(files[static_cast<int>(kind)], px)).first;
    }
    return *it->second;
}

void Text(Canvas& c, int x, int baseline, const std::string& text, FontKind kind, int px, Rgba colour,
          Align align, int outline, Rgba outlineColour) {
    Face(kind, px).DrawAligned(c, x, baseline, align, text, Solid(colour), outline, outlineColour);
}

// Steps down one pixel at a time until the text fits, but stops at 6, so the result can still be
// too wide. A px of 6 or less comes back unchanged.
int FittingSize(const std::string& text, FontKind kind, int px, int width) {
    while (px > 6 && Face(kind, px).Measure(text) > width)
        --px;
    return px;
}

void TextLines(Canvas& c, int x, int top, const std::vector<std::string>& lines, FontKind kind, int px,
               int pitch, Rgba colour, Align align) {
    // top is the upper edge of the first line, so the ascender is added to reach its baseline.
    // With top 10, ascender 15 and pitch 20 the baselines are 25, 45 and 65.
    const TextFace& f = Face(kind, px);
    for (size_t i = 0; i < lines.size(); ++i)
        f.DrawAligned(c, x, top + f.Ascender() + static_cast<int>(i) * pitch, align, lines[i], Solid(colour));
}

Canvas TextPicture(const std::vector<std::string>& lines, FontKind kind, int px, Rgba colour, Align align,
                   int pad, int outline, Rgba outlineColour) {
    const TextFace& f = Face(kind, px);
    // Starting at 1 keeps the width positive when there are no lines or only empty ones.
    int w = 1;
    for (const std::string& l : lines)
        w = std::max(w, f.Measure(l));
    int lh = f.LineHeight();
    // The margin on each side is pad + outline: a widest line of 100 with pad 4 and outline 2
    // makes the picture 112 wide. The pad also has to hold ink that leans out beyond a glyph's
    // advance, or DrawAligned throws.
    int cw = w + 2 * (pad + outline), ch = static_cast<int>(lines.size()) * lh + 2 * (pad + outline);
    Canvas c(cw, ch);
    int x = align == Align::Left ? pad + outline : align == Align::Centre ? cw / 2 : cw - pad - outline;
    for (size_t i = 0; i < lines.size(); ++i)
        f.DrawAligned(c, x, pad + outline + f.Ascender() + static_cast<int>(i) * lh, align, lines[i],
                      Solid(colour), outline, outlineColour);
    return c;
}

// --- surfaces -----------------------------------------------------------------------

Canvas Parchment(int w, int h, uint64_t seed) {
    Canvas c(w, h);
    Rng rng(seed);
    // The order of the random draws is part of the result: adding or moving one changes the sheet
    // that a given seed produces.
    double p1 = rng.Range(0, 6.28), p2 = rng.Range(0, 6.28), p3 = rng.Range(0, 6.28);
    struct Stain {
        double x, y, r;
    };
    std::vector<Stain> stains;
    // Larger sheets get more stains: 400 x 300 gives 3 + 120000 / 40000 = 6, with radii from 10 to
    // 70.
    for (int i = 0; i < 3 + w * h / 40000; ++i)
        stains.push_back({rng.Range(0, w), rng.Range(0, h), rng.Range(10, 10 + std::min(w, h) / 5.0)});
    // The sheet is inset by m to leave room for its uneven edge. The wobble sums to at most 3 and
    // is scaled by 0.8, so the edge wanders by up to 2.4 pixels, less than the margin of 4. The
    // radius is capped at a quarter of each side for small sheets.
    const double m = 4, rad = std::min({14.0, w / 4.0, h / 4.0});
    auto wobble = [&](double x, double y) {
        return 1.3 * std::sin(x * 0.23 + p1) + 1.0 * std::sin(y * 0.19 + p2) +
               0.7 * std::sin((x + y) * 0.11 + p3);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double px = x + 0.5, py = y + 0.5;
            double d = RoundRectSdf(px, py, m, m, w - m - 1, h - m - 1, rad) + wobble(px, py) * 0.8;
            // The shadow is the same wobbly shape moved 3 right and 4 down. It fades over five
            // pixels around its edge and reaches at most 0.35 opacity.
            double ds = RoundRectSdf(px - 3, py - 4, m, m, w - m - 1, h - m - 1, rad) + wobble(px, py) * 0.8;
            double cover = std::clamp(0.5 - d, 0.0, 1.0);
            double shadow = std::clamp((2.5 - ds) / 5.0, 0.0, 1.0) * 0.35;
            if (cover <= 0 && shadow <= 0)
                continue;
            // light from the upper left
            double light = 1.05 - 0.12 * (px / w + py / h) / 2;
            // Runs from 0 at the edge to 1 at 18 pixels inside. The square root brings the paper
            // colour in sooner: at 4.5 pixels rim is 0.25 and the mix is already 0.5.
            double rim = std::clamp(-d / 18.0, 0.0, 1.0);
            Rgba col = Mix(kParchEdge, kParch, std::sqrt(rim));
            for (const Stain& s : stains) {
                // k is the distance in stain radii; the tint is 0.12 at the centre and falls to
                // nothing at k = 1, so stains have no hard border.
                double k = std::hypot(px - s.x, py - s.y) / s.r;
                if (k < 1)
                    col = Mix(col, kParchEdge, 0.12 * (1 - k * k));
            }
            col = Shade(col, light * (1 + 0.035 * Hash(seed, x, y)));
            // the sheet over its shadow
            double a = cover + shadow * (1 - cover);
            if (a <= 0)
                continue;
            // The share of the visible colour that comes from the sheet. With cover 0.5 and shadow
            // 0.2, a is 0.6 and t is 0.83; dividing by a keeps the stored colour independent of
            // its alpha.
            double t = cover / a;
            Rgba sh{40, 26, 12};
            c.Set(x, y,
                  Rgba{Byte(col.r * t + sh.r * (1 - t)), Byte(col.g * t + sh.g * (1 - t)),
                       Byte(col.b * t + sh.b * (1 - t)), Byte(a * 255)});
        }
    }
    return c;
}

Canvas WoodBoard(int w, int h, uint64_t seed) {
    Canvas c(w, h);
    Rng rng(seed);
    double ph = rng.Range(0, 6.28);
    // Both are capped by the board's size, so that on a small board the corners and the frame
    // still leave a middle panel.
    const double rad = std::min({10.0, w / 4.0, h / 4.0}), frame = std::min({7.0, w / 6.0, h / 6.0});
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double px = x + 0.5, py = y + 0.5;
            double d = RoundRectSdf(px, py, 0, 0, w, h, rad);
            double cover = std::clamp(0.5 - d, 0.0, 1.0);
            if (cover <= 0)
                continue;
            // grain: wavy stripes along x
            double g = std::sin(py * 0.9 + 2.2 * std::sin(px * 0.03 + ph) + std::sin(px * 0.11) * 0.6);
            Rgba col = Mix(kWood, kWoodDark, 0.25 + 0.2 * g + 0.06 * Hash(seed, x, y));
            double inner = -d; // depth into the board
            if (inner < frame) {
                // bevel: lit on the upper-left edges, dark on the lower-right ones
                bool upperLeft =
                    (px < w / 2.0 ? px : w - px) < (py < h / 2.0 ? py : h - py) ? px < w / 2.0 : py < h / 2.0;
                // The nearer edge decides the bevel's side. On a 200 x 100 board, x = 3, y = 60 is
                // closest to the left edge and is lit, while x = 100, y = 97 is closest to the
                // bottom and is darkened.
                col = Shade(Mix(col, kWoodLight, 0.25), upperLeft ? 1.25 : 0.7);
            } else if (inner < frame + 2) {
                // A dark groove two pixels wide separates the frame from the panel.
                col = Shade(col, 0.6);
            }
            c.Set(x, y, WithAlpha(col, Byte(cover * 255)));
        }
    }
    return c;
}

Canvas Scroll(int w, int h, uint64_t seed) {
    Canvas c(w, h);
    const int roller = 16;
    // The paper is one roller height shorter than the scroll and starts half a roller down, so its
    // top and bottom edges end at the rollers' middles. Both w and h must exceed 16 for it to have
    // a size.
    Canvas paper = Parchment(w - 16, h - roller, seed);
    c.Draw(paper, 8, roller / 2);
    auto rollerAt = [&](int y) {
        Paint wood = LinearGradientStops({0, static_cast<double>(y)}, {0, static_cast<double>(y + roller)},
                                         {{0.0, kWoodLight}, {0.35, kWood}, {1.0, kWoodDark}});
        c.FillRoundRect(4, y, w - 8, roller, roller / 2.0, wood);
        Paint knob = LinearGradientStops({0, static_cast<double>(y)}, {0, static_cast<double>(y + roller)},
                                         {{0.0, kGold}, {1.0, kGoldDark}});
        c.FillEllipse(4, y + roller / 2.0, 4, roller / 2.0 + 1, knob);
        c.FillEllipse(w - 4, y + roller / 2.0, 4, roller / 2.0 + 1, knob);
    };
    // The rollers come after the paper because they have to cover its ends.
    rollerAt(0);
    rollerAt(h - roller);
    return c;
}

Canvas TitlePlate(const std::string& text, int px) {
    const TextFace& f = Face(FontKind::SerifBold, px);
    int tw = f.Measure(text);
    // The plate scales with the font: at px = 24 it is 48 wider than the text and 48 - 6 = 42
    // high. The canvas is 4 larger each way to hold the shadow, which is offset by 3 and 4.
    int w = tw + px * 2, h = px * 2 - px / 4;
    Canvas c(w + 4, h + 4);
    c.FillRoundRect(3, 4, w, h, h / 3.0, Solid(Rgba{30, 18, 8, 110}));
    c.FillRoundRect(0, 0, w, h, h / 3.0, Solid(kGoldDark));
    c.FillRoundRect(2, 2, w - 4, h - 4, h / 3.0 - 2,
                    LinearGradientStops({0, 0}, {0, static_cast<double>(h)},
                                        {{0.0, Rgba{252, 226, 140}}, {0.45, kGold}, {1.0, kGoldDark}}));
    // Centres the span from ascender to descender, not the letters' actual ink. With h = 42,
    // ascender 22 and descender 6 the baseline is 29, leaving 7 above and below.
    int base = (h + f.Ascender() - f.Descender()) / 2;
    // The pale copy one pixel down and right must come first; the ink text on top leaves just its
    // edge showing, like an engraving.
    f.DrawAligned(c, w / 2 + 1, base + 1, Align::Centre, text, Solid(Rgba{255, 240, 190}));
    f.DrawAligned(c, w / 2, base, Align::Centre, text, Solid(kInk));
    return c;
}

void Flourish(Canvas& c, double cx, double y, double hw) {
    // The lines stop 8 from the centre, which leaves 3 pixels on either side of the diamond. hw
    // should be more than 8, or the lines would run inwards.
    c.Line(cx - hw, y, cx - 8, y, 1.6, Solid(kInkSoft));
    c.Line(cx + 8, y, cx + hw, y, 1.6, Solid(kInkSoft));
    c.FillPolygon({{cx, y - 5}, {cx + 5, y}, {cx, y + 5}, {cx - 5, y}}, Solid(kInkSoft));
    c.FillCircle(cx - hw, y, 2.2, Solid(kInkSoft));
    c.FillCircle(cx + hw, y, 2.2, Solid(kInkSoft));
}

// --- buttons ------------------------------------------------------------------------

Canvas Button(int w, int h, const std::string& label, int state, ButtonColour colour, int fontPx) {
    // Indexed by the numeric value of ButtonColour, so the order must match that enum.
    static const Rgba faces[] = {kWood, Rgba{70, 132, 56}, Rgba{164, 58, 40}, Rgba{58, 98, 158}};
    Rgba face = faces[static_cast<int>(colour)];
    Rgba rim = kGold, rimDark = kGoldDark, text = kCream;
    // State 0 keeps the plain colours, 1 is brighter, 2 is darker and looks pressed, and 3 is
    // greyed out. Other values are painted like 0.
    if (state == 1) {
        face = Shade(face, 1.25);
        rim = Rgba{255, 222, 120};
    } else if (state == 2) {
        face = Shade(face, 0.72);
        rimDark = Shade(kGoldDark, 0.8);
    } else if (state == 3) {
        face = Grey(face, 0.25);
        rim = Grey(kGold, 0.2);
        rimDark = Grey(kGoldDark, 0.2);
        text = Rgba{214, 210, 200};
    }
    Canvas c(w, h);
    double r = std::min(h / 3.0, 12.0);
    // shadow, rim, face
    if (state != 2)
        c.FillRoundRect(2, 2, w - 2, h - 2, r, Solid(Rgba{30, 18, 8, 120}));
    // Pressing moves rim, face and label by one pixel into the place of the shadow, which state 2
    // leaves out.
    double o = state == 2 ? 1 : 0;
    c.FillRoundRect(
        o, o, w - 2, h - 2, r,
        LinearGradient({0, 0}, rim, {static_cast<double>(w) * 0.3, static_cast<double>(h)}, rimDark));
    Paint facePaint =
        state == 2 ? LinearGradient({0, 0}, Shade(face, 0.8), {0, static_cast<double>(h)}, face)
                   : LinearGradientStops({0, 0}, {0, static_cast<double>(h)},
                                         {{0.0, Shade(face, 1.3)}, {0.5, face}, {1.0, Shade(face, 0.8)}});
    // The rim box is w - 2 by h - 2, so an inset of 3 and a size of w - 8 by h - 8 leave an even
    // 3-pixel rim.
    c.FillRoundRect(o + 3, o + 3, w - 8, h - 8, std::max(1.0, r - 3), facePaint);
    if (state == 1) // a glint on the upper edge
        c.FillRoundRect(o + 7, o + 4, w - 16, std::max(2.0, h * 0.18), 3, Solid(Rgba{255, 255, 255, 60}));
    // Without a given size the label takes 42% of the height, at least 9: h = 40 gives 16.
    int px = fontPx > 0 ? fontPx : std::max(9, static_cast<int>(h * 0.42));
    const TextFace& f = Face(FontKind::SerifBold, px);
    // shrink the label until it fits
    while (px > 8 && Face(FontKind::SerifBold, px).Measure(label) > w - 14)
        --px;
    // Looked up again because the loop may have lowered px. The loop stops at 8, so a very long
    // label can stay too wide, and DrawAligned throws once its ink leaves the canvas. The state
    // plays no part in the size, so all frames of a strip match.
    const TextFace& g = Face(FontKind::SerifBold, px);
    (void)f;
    int base = static_cast<int>(o) + (h - 2 + g.Ascender() - g.Descender()) / 2;
    g.DrawAligned(c, static_cast<int>(o) + (w - 2) / 2, base, Align::Centre, label, Solid(text),
                  state == 3 ? 0 : 1, Shade(face, 0.45));
    return c;
}

// Frames run left to right in state order 0 to 3, the order in which ButtonSet numbers its files.
Canvas ButtonStrip(int w, int h, const std::string& label, ButtonColour colour, int fontPx) {
    std::vector<Canvas> frames;
    for (int s = 0; s < 4; ++s)
        frames.push_back(Button(w, h, label, s, colour, fontPx));
    return HStrip(frames);
}

// --- writing ---------------------------------------------------------------------------

Pictures::Pictures(Folder& out, std::string folder) : out_(out), folder_(folder), sheet_(std::move(folder)) {}

std::string Pictures::Path(const std::string& file) const {
    return "graphics/" + folder_ + "/" + file;
}

void Pictures::Png(const std::string& file, const Canvas& c) {
    out_.WritePng(Path(file), c, true);
    sheet_.Add(file, c);
}

// The sheet receives the keyed canvas, so it shows what was written and not the source picture.
void Pictures::PngKeyed(const std::string& file, const Canvas& c) {
    Canvas k = c.Keyed();
    out_.WritePng(Path(file), k, false);
    sheet_.Add(file, k);
}

void Pictures::PngOpaque(const std::string& file, const Canvas& c) {
    Canvas o = c.Flattened(Black);
    out_.WritePng(Path(file), o, false);
    sheet_.Add(file, o);
}

void Pictures::Jpeg(const std::string& file, const Canvas& c, int quality) {
    Canvas o = c.Flattened(Black);
    out_.WriteJpeg(Path(file), o, quality);
    sheet_.Add(file, o);
}

void Pictures::Masked(const std::string& base, const std::string& ext, const Canvas& c) {
    // A frame count after the first dot must stay behind the mask suffix: base "walk.8" with ext
    // "png" gives "walk.8.png" and "walk_a.8.png". Without a dot, count is empty.
    size_t dot = base.find('.');
    std::string stem = base.substr(0, dot), count = dot == std::string::npos ? "" : base.substr(dot);
    Canvas colour = c.Flattened(kInk);
    Canvas mask(c.Width(), c.Height());
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            // Alpha becomes a grey level, black for clear and white for solid. The mask is written
            // as PNG even beside a JPEG, whose lossy coding would alter the values.
            uint8_t a = c.Get(x, y).a;
            mask.Set(x, y, Rgba{a, a, a});
        }
    std::string file = base + "." + ext, maskFile = stem + "_a" + count + ".png";
    if (ext == "jpg")
        out_.WriteJpeg(Path(file), colour, 92);
    else
        out_.WritePng(Path(file), colour, false);
    out_.WritePng(Path(maskFile), mask, false);
    sheet_.Add(file, c);
    sheet_.Add(maskFile, mask);
}

void Pictures::Gif(const std::string& file, const std::vector<Canvas>& frames, bool transparent) {
    out_.WriteGif(Path(file), frames, transparent);
    // The sheet shows the frames side by side; a single frame is passed as 0, meaning no frame
    // count.
    sheet_.Add(file, HStrip(frames), frames.size() > 1 ? static_cast<int>(frames.size()) : 0);
}

void Pictures::GifLayers(const std::string& file, int w, int h, const std::vector<GifLayer>& layers) {
    out_.Write(Path(file), EncodeGifLayers(w, h, layers));
    // The file stores the separate layers, whereas the sheet needs full pictures, so each frame is
    // composed here for it.
    std::vector<Canvas> frames;
    for (size_t i = 0; i < layers.size(); ++i)
        frames.push_back(ComposeLayers(w, h, layers, i));
    sheet_.Add(file, HStrip(frames), static_cast<int>(frames.size()));
}

void Pictures::ButtonSet(const std::string& base, const Canvas& strip, bool asFiles) {
    // For base "ok" this writes one strip "ok.4.png", or else four files "ok01.png" to "ok04.png".
    if (!asFiles) {
        Png(base + ".4.png", strip);
        return;
    }
    // The strip's width should be a multiple of 4, since the division drops any remainder at the
    // right edge.
    int fw = strip.Width() / 4;
    for (int s = 0; s < 4; ++s)
        Png(base + "0" + std::to_string(s + 1) + ".png", strip.Sub(s * fw, 0, fw, strip.Height()));
}

// Call this after the last picture; one added later would miss the sheet written here.
void Pictures::Finish() {
    sheet_.Write(out_);
}

} // namespace demo::ui

namespace demo::ui {

void Sky(Canvas& c, Rgba top, Rgba horizon, int horizonY) {
    for (int y = 0; y < c.Height(); ++y) {
        // Rows below horizonY keep the horizon colour, and the inner max avoids dividing by zero
        // when horizonY is 0. Every pixel is overwritten, so the sky has to be painted before
        // anything else.
        Rgba col = Mix(top, horizon, std::min(1.0, static_cast<double>(y) / std::max(1, horizonY)));
        for (int x = 0; x < c.Width(); ++x)
            c.Set(x, y, col);
    }
}

void Hills(Canvas& c, double baseY, double amp, Rgba colour, uint64_t seed) {
    Rng rng(seed);
    double f1 = rng.Range(0.006, 0.012), f2 = rng.Range(0.018, 0.03), p1 = rng.Range(0, 6.28),
           p2 = rng.Range(0, 6.28);
    for (int x = 0; x < c.Width(); ++x) {
        double px = x + 0.5;
        // Two sine waves whose weights add up to 1, so the ridge stays within amp of baseY. The
        // ground is filled down to the bottom edge, so distant hills must be drawn before nearer
        // ones.
        double ridge = baseY - amp * (0.65 * std::sin(px * f1 + p1) + 0.35 * std::sin(px * f2 + p2));
        // slope of the ridge: slopes facing the upper-left light are brighter
        double slope = -amp * (0.65 * f1 * std::cos(px * f1 + p1) + 0.35 * f2 * std::cos(px * f2 + p2));
        double lit = std::clamp(1.0 + slope * 1.5, 0.8, 1.2);
        for (int y = std::max(0, static_cast<int>(ridge)); y < c.Height(); ++y) {
            // Softens the ridge line: with the ridge at 100.3, row 100 is covered by 0.7 and the
            // rows below fully.
            double cover = std::clamp(y + 1 - ridge, 0.0, 1.0);
            // The ground darkens with depth, by up to a quarter at 140 pixels below the ridge.
            double depth = std::min(1.0, (y - ridge) / 140.0);
            c.Blend(x, y, Shade(colour, lit * (1.0 - 0.25 * depth)), cover);
        }
    }
}

void Tower(Canvas& c, double x, double y, double w, double h, Rgba colour, int style) {
    Rgba lit = Shade(colour, 1.2), dark = Shade(colour, 0.75);
    // style picks both the tier count and the top: style 4 gives 3 + 1 = 4 tiers with a pointed
    // roof, style 1 also gives 4 but with a ball.
    int tiers = 3 + style % 3;
    double th = h / tiers;
    for (int i = 0; i < tiers; ++i) {
        // Each tier is narrower than the one below; with three tiers the widths are w, 0.8w and
        // 0.6w. y is the foot of the tower, and tiers stack upwards.
        double tw = w * (1.0 - 0.6 * i / tiers);
        double ty = y - (i + 1) * th;
        // The extra pixel of height overlaps the tier below and hides gaps left by truncating to
        // whole pixels.
        c.FillRect(static_cast<int>(x - tw / 2), static_cast<int>(ty), static_cast<int>(tw / 2),
                   static_cast<int>(th + 1), lit);
        c.FillRect(static_cast<int>(x), static_cast<int>(ty), static_cast<int>(tw / 2 + 1),
                   static_cast<int>(th + 1), dark);
    }
    double top = y - h;
    if (style % 2 == 0)
        c.FillPolygon({{x - w * 0.2, top}, {x, top - h * 0.25}, {x + w * 0.2, top}}, Solid(lit));
    else
        c.FillCircle(x, top - w * 0.1, w * 0.18, Solid(lit));
}

void Cloud(Canvas& c, double x, double y, double s) {
    // The puffs are translucent, so the white grows denser where they overlap in the middle.
    Paint p = Solid(Rgba{255, 255, 255, 150});
    c.FillEllipse(x, y, s, s * 0.45, p);
    c.FillEllipse(x - s * 0.5, y + s * 0.1, s * 0.6, s * 0.35, p);
    c.FillEllipse(x + s * 0.55, y + s * 0.08, s * 0.55, s * 0.32, p);
    c.FillEllipse(x - s * 0.1, y - s * 0.25, s * 0.5, s * 0.35, Solid(Rgba{255, 255, 255, 110}));
}

} // namespace demo::ui

namespace demo::ui {

std::vector<std::string> Wrap(const std::string& text, FontKind kind, int px, int width) {
    const TextFace& f = Face(kind, px);
    std::vector<std::string> lines;
    std::string line, word;
    // Moves the finished word to the current line, or starts a new line if it would exceed width.
    // A word wider than width is not split and gets a line to itself. Repeated spaces collapse,
    // because an empty word returns at once.
    auto flush = [&] {
        if (word.empty())
            return;
        std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && f.Measure(candidate) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        word.clear();
    };
    for (char ch : text) {
        if (ch == ' ')
            flush();
        else if (ch == '\n') {
            flush();
            // The line is stored even when empty, so a blank line in the text survives: "a\n\nb"
            // gives "a", "" and "b".
            lines.push_back(line);
            line.clear();
        } else
            word += ch;
    }
    flush();
    // The last line has no newline to store it. A text ending in one adds no further empty line.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

Canvas InkItemStrip(int w, int h, const std::string& label, int px) {
    std::vector<Canvas> frames;
    const TextFace& f = Face(FontKind::SerifBold, px);
    int base = (h + f.Ascender() - f.Descender()) / 2;
    // The states follow the same order as in ButtonStrip: plain, highlighted with an underline,
    // pressed and shifted by one pixel, greyed. The label is not shrunk here, so px must already
    // suit w, or DrawAligned throws.
    for (int s = 0; s < 4; ++s) {
        Canvas c(w, h);
        Rgba col = s == 1 ? kRed : s == 2 ? Shade(kRed, 0.7) : s == 3 ? Rgba{150, 136, 116} : kInk;
        int o = s == 2 ? 1 : 0;
        if (s == 1 || s == 2)
            c.FillRoundRect(2, 1, w - 4, h - 2, 6, Solid(Rgba{255, 236, 170, 90}));
        f.DrawAligned(c, w / 2 + o, base + o, Align::Centre, label, Solid(col));
        if (s == 1) {
            int tw = f.Measure(label);
            c.Line(w / 2 - tw / 2.0, base + 3, w / 2 + tw / 2.0, base + 3, 1.2, Solid(kRed));
        }
        frames.push_back(c);
    }
    return HStrip(frames);
}

} // namespace demo::ui
