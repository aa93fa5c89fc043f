/*
 * Draws shapes, gradients and picture effects into a row-major buffer of RGBA pixels whose colours
 * are not premultiplied by alpha. Curved, stroked and polygon shapes come down to a bounding box
 * and a point test handed to FillShape, which counts the subsamples inside and passes the colour
 * to Blend. Whole-pixel rectangles and picture compositing call Blend directly. Paints are
 * closures that hold copies of their parameters and are asked for a colour at pixel centres in
 * canvas coordinates. Resizing and rotating return a new canvas and read the old one through
 * Sample.
 */
#include "tools/demodata/Canvas.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace demo {
namespace {

// The negated test also sends NaN to 0, so lrint only sees values between 0 and 255. It rounds to
// the nearest integer instead of cutting off: 254.6 gives 255.
uint8_t ToByte(double v) {
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    return static_cast<uint8_t>(std::lrint(v));
}

// Sixteen samples a pixel, so coverage moves in steps of 1/16 and each pixel of a shape's box
// costs 16 calls of its test.
constexpr int kSub = 4; // supersamples per axis

} // namespace

// Alpha is mixed as a fourth channel and the colours are not weighted by it. Halfway from White to
// Transparent is therefore a half-transparent grey (128, 128, 128, 128), not a fainter white.
Rgba Mix(Rgba a, Rgba b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {ToByte(a.r + (b.r - a.r) * t), ToByte(a.g + (b.g - a.g) * t), ToByte(a.b + (b.b - a.b) * t),
            ToByte(a.a + (b.a - a.a) * t)};
}

// Each channel saturates by itself, so strong lightening can shift the hue: (200, 100, 50) times 2
// becomes (255, 200, 100).
Rgba Shade(Rgba c, double f) {
    return {ToByte(c.r * f), ToByte(c.g * f), ToByte(c.b * f), c.a};
}

Rgba WithAlpha(Rgba c, uint8_t a) {
    return {c.r, c.g, c.b, a};
}

Rgba Hsv(double h, double s, double v, uint8_t a) {
    // fmod keeps the sign of its input, so -30 stays -30 here and needs the added turn to become
    // 330.
    h = std::fmod(h, 360.0);
    if (h < 0)
        h += 360;
    // c is the spread between the strongest and weakest channel, x the middle channel and m the
    // amount added to all three. Hue 90 at full saturation and value gives c = 1, x = 0.5, m = 0
    // and sector 1, hence (128, 255, 0).
    double c = v * s, x = c * (1 - std::fabs(std::fmod(h / 60.0, 2.0) - 1)), m = v - c;
    double r = 0, g = 0, b = 0;
    int sector = static_cast<int>(h / 60.0);
    switch (sector) {
    case 0:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    // Besides sector 5 this takes the 360 that a tiny negative hue rounds up to; x is 0 there, so
    // the result is still red.
    default:
        r = c, b = x;
        break;
    }
    return {ToByte((r + m) * 255), ToByte((g + m) * 255), ToByte((b + m) * 255), a};
}

Paint Solid(Rgba c) {
    return [c](double, double) { return c; };
}

Paint LinearGradient(Point p0, Rgba c0, Point p1, Rgba c1) {
    return LinearGradientStops(p0, p1, {{0.0, c0}, {1.0, c1}});
}

Paint LinearGradientStops(Point p0, Point p1, std::vector<std::pair<double, Rgba>> stops) {
    double dx = p1.x - p0.x, dy = p1.y - p0.y;
    double len2 = dx * dx + dy * dy;
    if (stops.empty())
        throw std::invalid_argument("LinearGradientStops: no stops");
    // Captures by value, so the paint stays valid after the caller's stops are gone.
    return [=](double x, double y) {
        // Projects the point onto the axis: 0 at p0, 1 at p1. When both points coincide there is
        // no axis and t is 0 everywhere.
        double t = len2 > 0 ? ((x - p0.x) * dx + (y - p0.y) * dy) / len2 : 0.0;
        if (t <= stops.front().first)
            return stops.front().second;
        // Takes the first stop at or above t, which is why the stops must ascend. With stops at 0,
        // 0.25 and 1, t = 0.5 falls in the last segment, a third of the way along. Two stops at
        // one position make a hard edge, and t exactly there takes the earlier colour.
        for (size_t i = 1; i < stops.size(); ++i) {
            if (t <= stops[i].first) {
                double span = stops[i].first - stops[i - 1].first;
                return Mix(stops[i - 1].second, stops[i].second,
                           span > 0 ? (t - stops[i - 1].first) / span : 1);
            }
        }
        return stops.back().second;
    };
}

Paint RadialGradient(Point c, double r, Rgba c0, Rgba c1) {
    return [=](double x, double y) {
        double d = std::hypot(x - c.x, y - c.y);
        // Mix clamps the ratio, which holds c1 beyond the radius; a radius of zero paints c1
        // everywhere.
        return Mix(c0, c1, r > 0 ? d / r : 1.0);
    };
}

Paint SphereShading(Point c, double r, Rgba base) {
    return [=](double x, double y) {
        // Treats the offset from the centre as the x and y of a unit sphere's surface normal, so r
        // must not be zero.
        double nx = (x - c.x) / r, ny = (y - c.y) / r;
        double d2 = nx * nx + ny * ny;
        // Edge pixels are painted at their centre, which may lie just outside the ball. Setting nz
        // to 0 there avoids the root of a negative number.
        double nz = d2 < 1 ? std::sqrt(1 - d2) : 0.0;
        // light from the upper left, towards the viewer
        const double lx = -0.45, ly = -0.55, lz = 0.70;
        double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
        double hx = lx, hy = ly, hz = lz + 1; // half vector with the view (0, 0, 1)
        double hl = std::sqrt(hx * hx + hy * hy + hz * hz);
        // The power of 24 keeps the highlight small. At the ball's centre the normal is (0, 0, 1),
        // the base result is about 0.145, and the line below mixes in roughly 13 percent white.
        double specular = std::pow(std::max(0.0, (nx * hx + ny * hy + nz * hz) / hl), 24);
        Rgba lit = Shade(base, 0.35 + 0.85 * diffuse);
        return Mix(lit, WithAlpha(White, base.a), specular * 0.9);
    };
}

Rng Rng::FromName(const std::string& name) {
    uint64_t h = 1469598103934665603ull; // FNV-1a
    // Going through unsigned char gives bytes above 127 the same hash whether or not plain char is
    // signed.
    for (unsigned char ch : name) {
        h ^= ch;
        h *= 1099511628211ull;
    }
    return Rng(h);
}

// The state only steps by an odd constant, so it passes through all 64-bit values before
// repeating; the mixing below affects the result but not the state.
uint64_t Rng::Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2 to the power -53.
// The largest result is thus just below 1.
double Rng::Uniform() {
    return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
}

uint64_t HashAt(uint64_t seed, uint64_t x, uint64_t y) {
    uint64_t h = seed ^ (x * 0x9E3779B97F4A7C15ull) ^ (y * 0xC2B2AE3D27D4EB4Full);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return h;
}

double ValueNoise(uint64_t seed, double x, double y, double cell) {
    auto at = [seed](int64_t ix, int64_t iy) {
        return static_cast<double>(HashAt(seed, static_cast<uint64_t>(ix), static_cast<uint64_t>(iy)) >> 11) *
               (1.0 / 9007199254740992.0);
    };
    // The curve is flat at 0 and 1, so neighbouring cells join without a visible crease; 0.25
    // becomes about 0.156.
    auto smooth = [](double t) { return t * t * (3 - 2 * t); };
    auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    double fx = x / cell, fy = y / cell;
    // floor rather than a plain cast, which would round towards zero: -0.5 must fall in cell -1
    // with a fraction of 0.5, not in cell 0.
    int64_t ix = static_cast<int64_t>(std::floor(fx)), iy = static_cast<int64_t>(std::floor(fy));
    double tx = smooth(fx - ix), ty = smooth(fy - iy);
    return lerp(lerp(at(ix, iy), at(ix + 1, iy), tx), lerp(at(ix, iy + 1), at(ix + 1, iy + 1), tx), ty);
}

int Rng::Int(int lo, int hi) {
    // An empty or single-value range returns without drawing a number, so the stream does not
    // advance and later values differ from a call that did draw.
    if (hi <= lo)
        return lo;
    return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1));
}

Canvas::Canvas(int width, int height, Rgba fill) : width_(width), height_(height) {
    if (width < 0 || height < 0)
        throw std::invalid_argument("Canvas: negative size");
    // The cast makes the product a size_t, so large sizes don't overflow int. A zero width or
    // height leaves an empty buffer.
    pixels_.assign(static_cast<size_t>(width) * height, fill);
}

void Canvas::Set(int x, int y, Rgba c) {
    // Writes outside the picture are dropped, which lets Copy place a source partly over the edge.
    // Get has no such check, so its callers must stay inside.
    if (Inside(x, y))
        pixels_[static_cast<size_t>(y) * width_ + x] = c;
}

void Canvas::Clear(Rgba c) {
    std::fill(pixels_.begin(), pixels_.end(), c);
}

// Source-over for colours that are not premultiplied: each colour is weighted by its alpha and
// divided by the resulting alpha oa. Half-transparent white stays pure white over an empty pixel
// and turns opaque black into (128, 128, 128, 255).
void Canvas::Blend(int x, int y, Rgba c, double coverage) {
    if (!Inside(x, y))
        return;
    double sa = c.a / 255.0 * std::clamp(coverage, 0.0, 1.0);
    if (sa <= 0)
        return;
    Rgba& d = pixels_[static_cast<size_t>(y) * width_ + x];
    double da = d.a / 255.0;
    double oa = sa + da * (1 - sa);
    if (oa <= 0) {
        d = Transparent;
        return;
    }
    auto ch = [&](uint8_t s, uint8_t dd) { return ToByte((s * sa + dd * da * (1 - sa)) / oa); };
    d = {ch(c.r, d.r), ch(c.g, d.g), ch(c.b, d.b), ToByte(oa * 255)};
}

void Canvas::FillShape(double x0, double y0, double x1, double y1,
                       const std::function<bool(double, double)>& inside, const Paint& paint) {
    int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
    int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    // ix1 and iy1 are exclusive ends; the clipping to the canvas keeps the loops short for shapes
    // that lie partly outside.
    int ix1 = std::min(width_, static_cast<int>(std::ceil(x1)) + 1);
    int iy1 = std::min(height_, static_cast<int>(std::ceil(y1)) + 1);
    for (int y = iy0; y < iy1; ++y) {
        for (int x = ix0; x < ix1; ++x) {
            int hits = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx)
                    hits += inside(x + (sx + 0.5) / kSub, y + (sy + 0.5) / kSub) ? 1 : 0;
            // The paint is asked once per pixel, at the centre, and only the coverage comes from
            // the subsamples. Two shapes that meet in the middle of a pixel blend one after the
            // other: half, then half of the rest, leaving 75 percent and a faint seam.
            if (hits > 0)
                Blend(x, y, paint(x + 0.5, y + 0.5), static_cast<double>(hits) / (kSub * kSub));
        }
    }
}

// Works on whole pixels without supersampling. It blends, so a transparent colour changes nothing;
// use Set, Clear or Copy to erase.
void Canvas::FillRect(int x, int y, int w, int h, Rgba c) {
    for (int yy = std::max(0, y); yy < std::min(height_, y + h); ++yy)
        for (int xx = std::max(0, x); xx < std::min(width_, x + w); ++xx)
            Blend(xx, yy, c);
}

void Canvas::FillRect(int x, int y, int w, int h, const Paint& paint) {
    for (int yy = std::max(0, y); yy < std::min(height_, y + h); ++yy)
        for (int xx = std::max(0, x); xx < std::min(width_, x + w); ++xx)
            Blend(xx, yy, paint(xx + 0.5, yy + 0.5));
}

void Canvas::FillRoundRect(double x, double y, double w, double h, double r, const Paint& paint) {
    // Capping the radius at half the shorter side keeps the lower bounds of the clamps below from
    // passing the upper ones, which std::clamp does not allow. A 10 by 6 box asked for radius 5
    // gets 3.
    r = std::min({r, w / 2, h / 2});
    FillShape(
        x, y, x + w, y + h,
        [=](double px, double py) {
            if (px < x || py < y || px > x + w || py > y + h)
                return false;
            // Finds the nearest point of the box shrunk by r. Only in the corner areas do both
            // coordinates differ from it, so only the corners are rounded.
            double cx = std::clamp(px, x + r, x + w - r), cy = std::clamp(py, y + r, y + h - r);
            return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= r * r;
        },
        paint);
}

void Canvas::FillEllipse(double cx, double cy, double rx, double ry, const Paint& paint) {
    if (rx <= 0 || ry <= 0)
        return;
    FillShape(
        cx - rx, cy - ry, cx + rx, cy + ry,
        [=](double px, double py) {
            double nx = (px - cx) / rx, ny = (py - cy) / ry;
            return nx * nx + ny * ny <= 1;
        },
        paint);
}

void Canvas::FillRing(double cx, double cy, double r0, double r1, const Paint& paint) {
    FillShape(
        cx - r1, cy - r1, cx + r1, cy + r1,
        [=](double px, double py) {
            double d2 = (px - cx) * (px - cx) + (py - cy) * (py - cy);
            return d2 <= r1 * r1 && d2 >= r0 * r0;
        },
        paint);
}

void Canvas::FillPolygon(const std::vector<Point>& pts, const Paint& paint) {
    if (pts.size() < 3)
        return;
    double x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (const Point& p : pts) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    FillShape(
        x0, y0, x1, y1,
        [&pts](double px, double py) {
            int winding = 0;
            for (size_t i = 0, n = pts.size(); i < n; ++i) {
                const Point& a = pts[i];
                const Point& b = pts[(i + 1) % n];
                double cross = (b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y);
                // Counts edges at greater x than the point, plus one for rising y and minus one
                // for falling. The y ranges are half-open, so a vertex exactly at py counts once
                // and level edges never. For the square (0,0), (4,0), (4,4), (0,4) and the point
                // (2,2), only the edge at x = 4 counts.
                if (a.y <= py) {
                    if (b.y > py && cross > 0)
                        ++winding;
                } else if (b.y <= py && cross < 0) {
                    --winding;
                }
            }
            return winding != 0;
        },
        paint);
}

void Canvas::Line(double x0, double y0, double x1, double y1, double width, const Paint& paint) {
    double r = width / 2;
    double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    FillShape(
        std::min(x0, x1) - r, std::min(y0, y1) - r, std::max(x0, x1) + r, std::max(y0, y1) + r,
        [=](double px, double py) {
            // Limits the nearest point to the segment, which produces the round caps; a line of
            // zero length becomes a dot as wide as the line.
            double t = len2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.0, 1.0) : 0.0;
            double ex = x0 + t * dx - px, ey = y0 + t * dy - py;
            return ex * ex + ey * ey <= r * r;
        },
        paint);
}

void Canvas::Polyline(const std::vector<Point>& pts, double width, const Paint& paint, bool closed) {
    // Each segment is a separate Line and its round caps fill the joints. With a translucent paint
    // the joints blend twice and look denser.
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        Line(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, width, paint);
    if (closed && pts.size() > 2)
        Line(pts.back().x, pts.back().y, pts.front().x, pts.front().y, width, paint);
}

void Canvas::StrokeEllipse(double cx, double cy, double rx, double ry, double width, const Paint& paint) {
    double h = width / 2;
    FillShape(
        cx - rx - h, cy - ry - h, cx + rx + h, cy + ry + h,
        [=](double px, double py) {
            double ox = (px - cx) / (rx + h), oy = (py - cy) / (ry + h);
            if (ox * ox + oy * oy > 1)
                return false;
            // A stroke at least as thick as a radius leaves no hole, so the whole outer ellipse is
            // filled. Returning here also prevents a division by zero below.
            if (rx - h <= 0 || ry - h <= 0)
                return true;
            double ix = (px - cx) / (rx - h), iy = (py - cy) / (ry - h);
            return ix * ix + iy * iy >= 1;
        },
        paint);
}

void Canvas::StrokeRect(double x, double y, double w, double h, double width, const Paint& paint) {
    // The border lies wholly inside the box, unlike StrokeEllipse, which puts half its width on
    // either side of the curve.
    FillShape(
        x, y, x + w, y + h,
        [=](double px, double py) {
            bool in = px >= x && py >= y && px <= x + w && py <= y + h;
            bool inner = px > x + width && py > y + width && px < x + w - width && py < y + h - width;
            return in && !inner;
        },
        paint);
}

void Canvas::Outline(Rgba c, int thickness) {
    // Neighbours are tested in a copy; otherwise fresh outline pixels would count as opaque and
    // the border would keep growing.
    Canvas src = *this;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (src.Get(x, y).a >= 128)
                continue;
            bool near = false;
            // The limit t * t + t is close to the square of t + 0.5, which rounds the brush.
            // Thickness 1 allows 2 and so includes the diagonals; thickness 2 allows 6, which
            // takes in (2, 1) but not (2, 2).
            for (int dy = -thickness; dy <= thickness && !near; ++dy)
                for (int dx = -thickness; dx <= thickness && !near; ++dx)
                    if (dx * dx + dy * dy <= thickness * thickness + thickness &&
                        src.Inside(x + dx, y + dy) && src.Get(x + dx, y + dy).a >= 128)
                        near = true;
            if (near) {
                // the outline goes below what was there (soft edges stay on top)
                Rgba top = src.Get(x, y);
                Set(x, y, c);
                Blend(x, y, top);
            }
        }
    }
}

void Canvas::DropShadow(int dx, int dy, Rgba c) {
    Canvas shadow(width_, height_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            int sx = x - dx, sy = y - dy;
            // Any pixel with some alpha casts a shadow in proportion, so soft edges cast soft
            // ones: shadow alpha 128 under pixel alpha 128 gives 64. What falls outside the canvas
            // is lost.
            if (Inside(sx, sy) && Get(sx, sy).a > 0)
                shadow.Set(x, y, WithAlpha(c, ToByte(c.a * Get(sx, sy).a / 255.0)));
        }
    shadow.Draw(*this, 0, 0);
    *this = std::move(shadow);
}

void Canvas::Grain(uint64_t seed, double amount) {
    Rng rng(seed);
    for (Rgba& p : pixels_) {
        // One factor serves all three channels, so brightness varies and hue mostly stays.
        // Transparent pixels draw a number too, which ties the pattern to the picture's size and
        // not to its content.
        double f = 1 + amount * (rng.Uniform() * 2 - 1);
        p = Shade(p, f);
    }
}

void Canvas::Vignette(double strength) {
    double cx = width_ / 2.0, cy = height_ / 2.0;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            double nx = (x + 0.5 - cx) / cx, ny = (y + 0.5 - cy) / cy;
            // The halved sum is 1 at the corners and 0.5 at the middle of an edge. A strength of
            // 0.4 thus leaves about 60 percent brightness in the corners and 80 at the edge
            // middles.
            double d = std::min(1.0, (nx * nx + ny * ny) / 2);
            Rgba& p = pixels_[static_cast<size_t>(y) * width_ + x];
            p = Shade(p, 1 - strength * d);
        }
}

void Canvas::Draw(const Canvas& src, int x, int y, double opacity) {
    for (int sy = 0; sy < src.height_; ++sy)
        for (int sx = 0; sx < src.width_; ++sx)
            Blend(x + sx, y + sy, src.Get(sx, sy), opacity);
}

void Canvas::Copy(const Canvas& src, int x, int y) {
    for (int sy = 0; sy < src.height_; ++sy)
        for (int sx = 0; sx < src.width_; ++sx)
            Set(x + sx, y + sy, src.Get(sx, sy));
}

// The result always has the requested size; parts beyond this picture stay transparent.
Canvas Canvas::Sub(int x, int y, int w, int h) const {
    Canvas out(w, h);
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx)
            if (Inside(x + xx, y + yy))
                out.Set(xx, yy, Get(x + xx, y + yy));
    return out;
}

namespace {

// Bilinear sample with premultiplied alpha; outside the picture is transparent.
Rgba Sample(const Canvas& c, double fx, double fy) {
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    double tx = fx - x0, ty = fy - y0;
    double acc[4] = {0, 0, 0, 0};
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            double w = (i ? tx : 1 - tx) * (j ? ty : 1 - ty);
            int x = x0 + i, y = y0 + j;
            if (w <= 0 || !c.Inside(x, y))
                continue;
            Rgba p = c.Get(x, y);
            // Weighting by alpha keeps the hidden colour of transparent pixels out of the result.
            // Halfway between opaque red and Transparent the sum is 127.5 over 0.5, which is full
            // red at alpha 128.
            double a = p.a / 255.0 * w;
            acc[0] += p.r * a, acc[1] += p.g * a, acc[2] += p.b * a, acc[3] += a;
        }
    if (acc[3] <= 0)
        return Transparent;
    return {ToByte(acc[0] / acc[3]), ToByte(acc[1] / acc[3]), ToByte(acc[2] / acc[3]), ToByte(acc[3] * 255)};
}

} // namespace

Canvas Canvas::Scaled(int w, int h) const {
    Canvas out(w, h);
    if (Empty())
        return out;
    double kx = static_cast<double>(width_) / w, ky = static_cast<double>(height_) / h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Maps pixel centre to pixel centre. Going from 4 columns to 2, column 0 reads at 0.5
            // and averages source columns 0 and 1. Without the clamp the borders would fade, since
            // Sample treats everything outside as transparent.
            double fx = std::clamp((x + 0.5) * kx - 0.5, 0.0, width_ - 1.0);
            double fy = std::clamp((y + 0.5) * ky - 0.5, 0.0, height_ - 1.0);
            out.Set(x, y, Sample(*this, fx, fy));
        }
    return out;
}

Canvas Canvas::FlippedH() const {
    Canvas out(width_, height_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            out.Set(width_ - 1 - x, y, Get(x, y));
    return out;
}

Canvas Canvas::Rotated(double deg) const {
    Canvas out(width_, height_);
    double rad = deg * 3.14159265358979323846 / 180.0;
    double cs = std::cos(rad), sn = std::sin(rad);
    double cx = width_ / 2.0, cy = height_ / 2.0;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            // Runs over the target and looks back into the source, so no holes appear. At 90
            // degrees the pixel right of the centre reads the one above it, a clockwise turn.
            // Corners that leave the canvas are cut off.
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            // inverse rotation (clockwise on screen for positive degrees)
            double sx = cs * dx + sn * dy + cx - 0.5, sy = -sn * dx + cs * dy + cy - 0.5;
            out.Set(x, y, Sample(*this, sx, sy));
        }
    return out;
}

Canvas Canvas::Flattened(Rgba background) const {
    Canvas out(width_, height_, WithAlpha(background, 255));
    out.Draw(*this, 0, 0);
    for (Rgba& p : out.pixels_)
        p.a = 255;
    return out;
}

Canvas Canvas::Keyed() const {
    Canvas out(width_, height_);
    for (size_t i = 0; i < pixels_.size(); ++i) {
        Rgba p = pixels_[i];
        // Soft edges become a hard cut at 128. A visible pixel that is already pure magenta passes
        // unchanged and cannot be told from the key.
        out.pixels_[i] = p.a < 128 ? Magenta : Rgba{p.r, p.g, p.b, 255};
    }
    return out;
}

Canvas HStrip(const std::vector<Canvas>& frames) {
    if (frames.empty())
        return Canvas();
    // The first frame sets the size. Three frames of 32 by 48 give a 96 by 48 strip, with the last
    // one starting at x = 64.
    int w = frames[0].Width(), h = frames[0].Height();
    Canvas out(w * static_cast<int>(frames.size()), h);
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].Width() != w || frames[i].Height() != h)
            throw std::invalid_argument("HStrip: frames differ in size");
        out.Copy(frames[i], static_cast<int>(i) * w, 0);
    }
    return out;
}

} // namespace demo
