#pragma once
// The drawing kit of the demo-data generator: an RGBA canvas with anti-aliased
// shapes, paints (solid colours, gradients, shading), outlines, shadows and
// compositing. Everything is deterministic: no clock, no global random state.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace demo {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr Rgba() = default;
    constexpr Rgba(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_ = 255) : r(r_), g(g_), b(b_), a(a_) {}
    bool operator==(const Rgba&) const = default;
};

constexpr Rgba Transparent{0, 0, 0, 0};
constexpr Rgba Black{0, 0, 0};
constexpr Rgba White{255, 255, 255};
// The colour key of opaque pictures (drawn transparent by the game).
constexpr Rgba Magenta{255, 0, 255};

// Linear mix: t = 0 gives a, t = 1 gives b (t is clamped).
Rgba Mix(Rgba a, Rgba b, double t);
// Scales the colour channels: f < 1 darkens, f > 1 lightens (alpha kept).
Rgba Shade(Rgba c, double f);
// The same colour with another alpha.
Rgba WithAlpha(Rgba c, uint8_t a);
// A colour from hue (degrees), saturation and value (0..1).
Rgba Hsv(double hueDeg, double sat, double val, uint8_t a = 255);

struct Point {
    double x = 0, y = 0;
};

// A paint gives the colour of every point of a filled shape.
using Paint = std::function<Rgba(double x, double y)>;
Paint Solid(Rgba c);
// Colour c0 at p0 to c1 at p1, constant across the axis, clamped beyond the ends.
Paint LinearGradient(Point p0, Rgba c0, Point p1, Rgba c1);
// Colour stops along the axis p0 -> p1 (positions 0..1, ascending).
Paint LinearGradientStops(Point p0, Point p1, std::vector<std::pair<double, Rgba>> stops);
// Colour c0 at the centre to c1 at radius r and beyond.
Paint RadialGradient(Point centre, double r, Rgba c0, Rgba c1);
// A lit ball: base colour shaded by a light from the upper left, with a highlight.
Paint SphereShading(Point centre, double r, Rgba base);

// A deterministic random generator (splitmix64); each picture makes its own.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    // Seeded from a text (an id), so every picture has a stable stream.
    static Rng FromName(const std::string& name);
    uint64_t Next();
    // Uniform in [0, 1).
    double Uniform();
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    // Uniform integer in [lo, hi].
    int Int(int lo, int hi);

private:
    uint64_t state_;
};

// A well-mixed hash of a seed and a pair of coordinates, for noise that
// depends on the place only.
uint64_t HashAt(uint64_t seed, uint64_t x, uint64_t y);
// Smooth value noise in 0..1 at (x, y), features about cell pixels wide.
double ValueNoise(uint64_t seed, double x, double y, double cell);

class Canvas {
public:
    Canvas() = default;
    Canvas(int width, int height, Rgba fill = Transparent);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    Rgba Get(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    void Set(int x, int y, Rgba c);
    const std::vector<Rgba>& Pixels() const { return pixels_; }

    void Clear(Rgba c);
    // Source-over compositing of c at (x, y), its alpha scaled by coverage (0..1).
    void Blend(int x, int y, Rgba c, double coverage = 1.0);

    // --- filled shapes (anti-aliased by 4 x 4 supersampling) -------------------
    // Fills every pixel of the box (x0,y0)-(x1,y1) whose coverage by the shape is
    // not zero; inside(x, y) tells whether a point belongs to the shape.
    void FillShape(double x0, double y0, double x1, double y1,
                   const std::function<bool(double, double)>& inside, const Paint& paint);
    void FillRect(int x, int y, int w, int h, Rgba c);
    void FillRect(int x, int y, int w, int h, const Paint& paint);
    void FillRoundRect(double x, double y, double w, double h, double radius, const Paint& paint);
    void FillEllipse(double cx, double cy, double rx, double ry, const Paint& paint);
    void FillCircle(double cx, double cy, double r, const Paint& paint) { FillEllipse(cx, cy, r, r, paint); }
    // Non-zero winding fill of a closed polygon.
    void FillPolygon(const std::vector<Point>& pts, const Paint& paint);
    // A ring between the radii r0 < r1.
    void FillRing(double cx, double cy, double r0, double r1, const Paint& paint);

    // --- strokes -----------------------------------------------------------------
    // A line of the given width with round caps.
    void Line(double x0, double y0, double x1, double y1, double width, const Paint& paint);
    void Polyline(const std::vector<Point>& pts, double width, const Paint& paint, bool closed = false);
    void StrokeEllipse(double cx, double cy, double rx, double ry, double width, const Paint& paint);
    void StrokeRect(double x, double y, double w, double h, double width, const Paint& paint);

    // --- effects -------------------------------------------------------------------
    // Draws a border of the given thickness around every opaque (alpha >= 128)
    // part, on the transparent pixels next to it.
    void Outline(Rgba c, int thickness = 1);
    // A shadow of the opaque parts, offset by (dx, dy), drawn below them.
    void DropShadow(int dx, int dy, Rgba c);
    // Multiplies the colour of every pixel by (1 + amount * noise) with noise in -1..1.
    void Grain(uint64_t seed, double amount);
    // Darkens towards the edges (a vignette), strength 0..1.
    void Vignette(double strength);

    // --- compositing and copies -------------------------------------------------
    // Source-over of src with its top-left at (x, y), alpha scaled by opacity.
    void Draw(const Canvas& src, int x, int y, double opacity = 1.0);
    // Plain copy of src (alpha included) with its top-left at (x, y).
    void Copy(const Canvas& src, int x, int y);
    Canvas Sub(int x, int y, int w, int h) const;
    // Bilinear resampling to the given size.
    Canvas Scaled(int w, int h) const;
    Canvas FlippedH() const;
    // Rotated about its centre by deg degrees clockwise, same size (bilinear).
    Canvas Rotated(double deg) const;
    // Every pixel composited over the background: an opaque picture.
    Canvas Flattened(Rgba background) const;
    // An opaque picture keyed for the game: pixels with alpha < 128 become
    // magenta, all others opaque.
    Canvas Keyed() const;

private:
    int width_ = 0, height_ = 0;
    std::vector<Rgba> pixels_;
};

// Frames side by side, left to right (all frames must have the same size).
Canvas HStrip(const std::vector<Canvas>& frames);

} // namespace demo
