/*
 * Draws the shared bricks, boxes, papers and figures, and writes finished canvases to the output
 * folder. A picture goes through Prepared, or is split into colours and mask, its frames are
 * joined by HStrip and written below graphics/, and Note then puts a view of it on the contact
 * sheet that WriteSheet saves at the end. Figures are made in two steps: a Pose of angles is
 * turned into joint positions by Compute, and DrawFigure paints the limbs between those positions
 * from back to front. Lengths of a figure grow with the scale of its Style, while its angles stay
 * as they are.
 */
#include "tools/demodata/PlayKit.h"

#include "tools/demodata/ImageWriters.h"
#include "tools/demodata/Text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace demo::play {

// Kind 4 has no case of its own and takes the default colour, so a kind outside 1 to 4 comes out
// as glazed slate instead of failing.
Rgba BrickColour(int kind) {
    switch (kind) {
    case 1:
        return {182, 76, 52};
    case 2:
        return {226, 184, 98};
    case 3:
        return {150, 152, 158};
    default:
        return {72, 98, 146};
    }
}

// The clamp has to come first because the cubic leaves 0..1 outside that range: t = 2 would give 4
// * (3 - 4) = -4. Inside it, t = 0.25 gives 0.0625 * 2.5 = 0.156, a slow start.
double Smooth(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// t is not clamped, so values outside 0..1 extrapolate: Lerp(0, 10, 1.5) is 15. Pass t through
// Smooth first where an eased, bounded step is wanted.
double Lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

// --- writing ---------------------------------------------------------------------------

Canvas Prepared(const Canvas& c, Look look) {
    switch (look) {
    case Look::Alpha:
        return c;
    case Look::Keyed:
        return c.Keyed();
    case Look::Additive:
        return c.Flattened(Black);
    case Look::Opaque:
        return c.Flattened(Black);
    }
    // Reached if look holds a value that is none of the enumerators. The switch has no default,
    // and this return gives such a value a result too.
    return c;
}

namespace {

// The count appears for two or more frames: "spark" with 6 frames becomes spark.6.png, with one
// frame spark.png. An animated GIF passes 1 here, since its frames are not laid out as a strip.
std::string FileName(const std::string& name, size_t frames, const std::string& ext) {
    // The frame count is found between the first and second dot, so "a.b" with 6 frames would give
    // a.b.6.png and put "b" where the count belongs. The callers build the name before they write,
    // so a refused name leaves no file behind.
    if (name.find('.') != std::string::npos)
        throw std::invalid_argument("picture name with a dot: " + name);
    return frames > 1 ? name + "." + std::to_string(frames) + "." + ext : name + "." + ext;
}

// The grey mask of a picture: red (and green, blue) = alpha.
Canvas MaskOf(const Canvas& c) {
    Canvas m(c.Width(), c.Height());
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            uint8_t a = c.Get(x, y).a;
            // The mask is itself an opaque picture: the source alpha moves into the grey level,
            // and a pixel of alpha 128 becomes grey 128 at full alpha.
            m.Set(x, y, {a, a, a, 255});
        }
    return m;
}

// The colours of a picture with its alpha dropped (straight colours, black
// where nothing is).
Canvas ColoursOf(const Canvas& c) {
    Canvas m(c.Width(), c.Height());
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x) {
            Rgba p = c.Get(x, y);
            // Colours stay at full strength and are not multiplied by alpha. Red at alpha 128 is
            // stored as full red here and as grey 128 in the mask; darkening it here as well would
            // count the alpha twice. Fully empty pixels may hold leftover colour values, so they
            // are set to black.
            m.Set(x, y, p.a == 0 ? Rgba{0, 0, 0, 255} : Rgba{p.r, p.g, p.b, 255});
        }
    return m;
}

} // namespace

// Members are initialised in the order they are declared, so folder_ copies the string before
// sheet_ moves it away. Declaring sheet_ ahead of folder_ would leave folder_ copying an emptied
// string. out_ is a reference, so the Folder must outlive this object.
FolderOut::FolderOut(Folder& out, std::string folder)
    : out_(out), folder_(folder), sheet_(std::move(folder)) {}

void FolderOut::Note(const std::string& file, const std::vector<Canvas>& frames, Look look) {
    // additive and opaque pictures are shown on black, the others over the
    // sheet's checkerboard (magenta there counts as transparent)
    std::vector<Canvas> shown;
    for (const Canvas& f : frames)
        shown.push_back(look == Look::Additive || look == Look::Opaque ? f.Flattened(Black) : f);
    // The strip is handed over together with its frame count, since the joined picture alone no
    // longer shows where one frame ends and the next begins.
    sheet_.Add(file, HStrip(shown), static_cast<int>(frames.size()));
}

void FolderOut::Png(const std::string& name, const std::vector<Canvas>& frames, Look look) {
    std::vector<Canvas> prepared;
    for (const Canvas& f : frames)
        prepared.push_back(Prepared(f, look));
    const std::string file = FileName(name, frames.size(), "png");
    // An alpha channel is written for Look::Alpha alone. The other looks have already put their
    // transparency into the pixels, as magenta or as black, when Prepared ran.
    out_.WritePng("graphics/" + folder_ + "/" + file, HStrip(prepared), look == Look::Alpha);
    Note(file, prepared, look);
}

void FolderOut::PngWithMask(const std::string& name, const std::vector<Canvas>& frames) {
    std::vector<Canvas> colours, masks;
    for (const Canvas& f : frames) {
        colours.push_back(ColoursOf(f));
        masks.push_back(MaskOf(f));
    }
    const std::string base = "graphics/" + folder_ + "/";
    // The suffix goes on before the count, so "smoke" with 8 frames yields smoke.8.png and
    // smoke_a.8.png, and both names carry the count in the same place.
    const std::string file = FileName(name, frames.size(), "png"),
                      mask = FileName(name + "_a", frames.size(), "png");
    out_.WritePng(base + file, HStrip(colours), false);
    out_.WritePng(base + mask, HStrip(masks), false);
    // The sheet gets the original frames with their alpha, which is what colours and mask give
    // once combined. The mask strip follows as a plain grey picture.
    Note(file, frames, Look::Alpha);
    Note(mask, masks, Look::Opaque);
}

void FolderOut::GifStrip(const std::string& name, const std::vector<Canvas>& frames, Look look) {
    std::vector<Canvas> prepared;
    for (const Canvas& f : frames)
        prepared.push_back(look == Look::Alpha ? f : Prepared(f, look));
    // GIF transparency is one colour: alpha pictures are cut at half alpha.
    const std::string file = FileName(name, frames.size(), "gif");
    // The inner braces make a list of one image, so the frames lie side by side in a single GIF
    // picture and are not played as an animation. The last argument asks for a transparent colour,
    // which the flattened looks don't have.
    out_.WriteGif("graphics/" + folder_ + "/" + file, {HStrip(prepared)},
                  look == Look::Alpha || look == Look::Keyed);
    std::vector<Canvas> shown;
    // The file can't hold partial alpha, so the sheet must not show it either: alpha frames are
    // keyed here and noted as Keyed. Other looks were already converted by Prepared.
    for (const Canvas& f : prepared)
        shown.push_back(look == Look::Alpha ? f.Keyed() : f);
    Note(file, shown, look == Look::Alpha ? Look::Keyed : look);
}

void FolderOut::GifAnimated(const std::string& name, const std::vector<Canvas>& frames, int delayCs) {
    // The frames live inside the file as an animation, so the name gets a count of 1 and thus no
    // number, however many frames there are. The sheet still shows them as a strip.
    const std::string file = FileName(name, 1, "gif");
    out_.Write("graphics/" + folder_ + "/" + file, EncodeGifAnimated(frames, delayCs));
    std::vector<Canvas> shown;
    for (const Canvas& f : frames)
        shown.push_back(f.Keyed());
    Note(file, shown, Look::Keyed);
}

void FolderOut::Jpeg(const std::string& name, const Canvas& picture, bool withMask, int quality) {
    const std::string base = "graphics/" + folder_ + "/";
    const std::string file = FileName(name, 1, "jpg");
    // JPEG has no alpha channel, so the straight colours go into the file and any transparency has
    // to travel in the separate mask.
    out_.WriteJpeg(base + file, ColoursOf(picture), quality);
    Note(file, {withMask ? picture : picture.Flattened(Black)}, withMask ? Look::Alpha : Look::Opaque);
    if (withMask) {
        // The mask is a PNG because JPEG is lossy: its errors would turn exact 0 and 255 alpha
        // values into near misses and leave a faint haze or pinholes.
        const std::string mask = FileName(name + "_a", 1, "png");
        out_.WritePng(base + mask, MaskOf(picture), false);
        Note(mask, {MaskOf(picture)}, Look::Opaque);
    }
}

void FolderOut::WriteSheet() {
    sheet_.Write(out_);
}

// --- bricks, boxes, stones -------------------------------------------------------------

void DrawBrick(Canvas& c, double cx, double cy, double deg, int kind, double scale) {
    // Half sizes: at scale 1 a brick is 16 x 8 pixels. The corner points are measured from the
    // centre in these units, before the turn.
    const double hw = 8 * scale, hh = 4 * scale;
    const double r = deg * Pi / 180, cs = std::cos(r), sn = std::sin(r);
    // Maps a point of the unturned brick to the canvas: first rotate about the centre, then shift.
    // As y grows downwards, positive degrees turn clockwise on screen: at 90 degrees the right end
    // (8, 0) lands at (cx, cy + 8), below the centre.
    auto at = [&](double x, double y) { return Point{cx + x * cs - y * sn, cy + x * sn + y * cs}; };
    Rgba base = BrickColour(kind);
    std::vector<Point> body = {at(-hw, -hh), at(hw, -hh), at(hw, hh), at(-hw, hh)};
    // The gradient runs along the canvas axes and not through at(), so the light keeps coming from
    // the upper left whatever the angle of the brick.
    c.FillPolygon(
        body, LinearGradient({cx - hw, cy - hh}, Shade(base, 1.25), {cx + hw, cy + hh}, Shade(base, 0.7)));
    c.Polyline(body, 1.0 * scale, Solid(Shade(base, 0.5)), true);
    // The highlight does go through at(), so it stays on the same long edge of the brick and turns
    // along with it.
    Point a = at(-hw + 1.5 * scale, -hh + 1.2 * scale), b = at(hw - 1.5 * scale, -hh + 1.2 * scale);
    c.Line(a.x, a.y, b.x, b.y, 1.0 * scale, Solid(WithAlpha(Shade(base, 1.5), 200)));
    switch (kind) {
    case 1: // two frog holes
        for (double s : {-0.45, 0.45}) {
            Point p = at(s * hw, 0.5);
            c.FillCircle(p.x, p.y, 1.4 * scale, Solid(Shade(base, 0.55)));
        }
        break;
    case 3: // speckles of granite
        for (double s : {-0.6, -0.1, 0.35, 0.7}) {
            // The sign of s picks the side of the middle line. At scale 1, s = -0.6 gives a
            // speckle at (-4.8, -1.2) and s = 0.35 one at (2.8, 1.2), so they don't line up in a
            // row.
            Point p = at(s * hw, (s > 0 ? 1 : -1) * 0.3 * hh);
            c.FillCircle(p.x, p.y, 0.8 * scale, Solid(Shade(base, 0.6)));
        }
        break;
    case 4: { // a glazed white stripe
        Point p = at(-hw + 1, 0.3 * hh), q = at(hw - 1, 0.3 * hh);
        c.Line(p.x, p.y, q.x, q.y, 1.6 * scale, Solid({226, 236, 246}));
        break;
    }
    default:
        break;
    }
}

void DrawStoneBlock(Canvas& c, double x, double y, double w, double h, int kind) {
    // Any kind but 1 is drawn as sandstone, and the choice of surface marks further down makes the
    // same split.
    Rgba base = kind == 1 ? Stone : Sandstone;
    // front face and the lit top face (the light comes from the upper left)
    double top = h * 0.22;
    c.FillPolygon({{x + 4, y}, {x + w, y}, {x + w - 4, y + top}, {x, y + top}},
                  LinearGradient({x, y}, Shade(base, 1.3), {x + w, y + top}, Shade(base, 1.05)));
    // The casts cut off fractions. For the block in DrawBox (y 6, h 35) top is 7.7, so the front
    // starts at row 13, not 13.7, and overlaps the top face a little instead of leaving a gap
    // below it.
    c.FillRect(static_cast<int>(x), static_cast<int>(y + top), static_cast<int>(w - 4),
               static_cast<int>(h - top),
               LinearGradient({x, y + top}, Shade(base, 1.0), {x + w, y + h}, Shade(base, 0.7)));
    // The right side face is 4 pixels wide, the same amount by which the top face is pushed to the
    // right, so the three faces meet at shared corners. It is the darkest, being turned away from
    // the light.
    c.FillPolygon({{x + w - 4, y + top}, {x + w, y}, {x + w, y + h - top}, {x + w - 4, y + h}},
                  Solid(Shade(base, 0.55)));
    if (kind == 1) { // chisel marks
        for (int i = 0; i < 5; ++i) {
            // Five marks are spread over w - 14 pixels, and the odd ones sit lower by 40 percent
            // of the front's height. With w = 40 the step is 26 / 4 = 6.5 pixels.
            double px = x + 6 + i * (w - 14) / 4, py = y + top + 4 + (i % 2) * (h - top) * 0.4;
            c.Line(px, py, px + 5, py + 3, 1.2, Solid(Shade(base, 0.62)));
        }
    } else { // layered sandstone
        for (int i = 1; i < 3; ++i) {
            double py = y + top + i * (h - top) / 3;
            c.Line(x + 2, py, x + w - 6, py - 1, 1.3, Solid(Shade(base, 0.78)));
        }
    }
}

Canvas DrawBox(int kind, double sheen) {
    Canvas c(50, 50);
    if (kind == 1) { // a dark wooden crate with a cross brace and iron corners
        c.FillRoundRect(3, 5, 44, 42, 3,
                        LinearGradient({3, 5}, Shade(Wood, 1.15), {47, 47}, Shade(Wood, 0.7)));
        for (int i = 0; i < 4; ++i)
            c.Line(6, 14.5 + i * 10, 44, 14.5 + i * 10, 1.2, Solid(Shade(WoodDark, 0.9)));
        c.StrokeRect(5, 7, 40, 38, 4, Solid(WoodDark));
        c.Line(8, 10, 42, 42, 5, Solid(Shade(Wood, 0.85)));
        c.Line(8, 10, 42, 42, 1.2, Solid(WoodDark));
        // The iron corners come last so that they cover the ends of the frame and of the brace.
        for (Point p : {Point{6, 8}, Point{44, 8}, Point{6, 44}, Point{44, 44}}) {
            c.FillCircle(p.x, p.y, 4, SphereShading(p, 4, Rgba{120, 124, 134}));
        }
    } else { // a sandstone block in a rope net on a little pallet
        c.FillRect(4, 41, 42, 6, Solid(Shade(Wood, 0.9)));
        c.FillRect(6, 46, 6, 3, Solid(WoodDark));
        c.FillRect(38, 46, 6, 3, Solid(WoodDark));
        // The block spans rows 6 to 41 and so rests on the pallet, whose boards start at row 41.
        // The ropes are drawn after it to lie on its faces.
        DrawStoneBlock(c, 5, 6, 40, 35, 2);
        for (int i = 0; i < 3; ++i) {
            double px = 13 + i * 12;
            c.Line(px, 8, px - 3, 41, 1.8, Solid({120, 92, 52}));
        }
        c.Line(5, 24, 41, 22, 1.8, Solid({120, 92, 52}));
        c.FillCircle(25, 8, 3, Solid({120, 92, 52}));
    }
    if (sheen > 0) { // a glint sliding over the box
        // The glint is a slanted band 8 pixels wide that enters from the left. At sheen 0.5, gx is
        // 25: the band covers 25 to 33 at the top and 9 to 17 at the bottom. Sheen 0 skips the
        // step altogether.
        double gx = -10 + sheen * 70;
        Canvas g(50, 50);
        g.FillPolygon({{gx, 0}, {gx + 8, 0}, {gx - 8, 50}, {gx - 16, 50}}, Solid(WithAlpha(White, 90)));
        // The band is drawn on its own canvas and blended by the box's alpha, so it stays within
        // the outline. Painting it straight onto c would also tint the empty pixels around the
        // box.
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x)
                if (c.Get(x, y).a > 0)
                    c.Blend(x, y, g.Get(x, y), c.Get(x, y).a / 255.0);
    }
    return c;
}

Canvas ParchmentPaper(int w, int h, uint64_t seed, bool rods) {
    Canvas c(w, h);
    // With rods, 14 rows at the top and bottom are left without paper; the rollers fill them
    // later. Edge darkening and stains are measured from top and bottom, so they follow the paper
    // and not the canvas.
    const int top = rods ? 14 : 0, bottom = rods ? h - 14 : h;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < w; ++x) {
            // Three grain sizes of noise are added with weights that sum to 1, so n keeps the
            // range of ValueNoise. Neighbouring seeds keep the layers from repeating one another.
            double n = 0.6 * ValueNoise(seed, x, y, 40) + 0.3 * ValueNoise(seed + 1, x, y, 11) +
                       0.1 * ValueNoise(seed + 2, x, y, 3);
            double edge = std::min({x + 1.0, w - x + 0.0, (y - top) + 1.0, (bottom - y) + 0.0});
            // edge is at least 1 and the darkening fades over about 14 pixels. With n = 0.5, a rim
            // pixel gets dark = 0.26 and a mix of 0.72 towards the dark colour, while 70 pixels
            // inside the mix is 0.15.
            double dark = 0.28 * std::exp(-edge / 14.0) + 0.1 * (n - 0.5);
            Rgba p = Mix(Parchment, ParchmentDark, std::clamp(dark * 2.2 + 0.15, 0.0, 1.0));
            c.Set(x, y, p);
        }
    Rng rng(seed);
    for (int k = 0; k < 5; ++k) { // a few faint stains
        // Stains keep 30 pixels away from the paper's edges, so the sheet must be more than 60
        // wide and 60 high between the rods for these ranges to run upwards. The values are drawn
        // in this order from one generator: adding or swapping a call moves the stains that
        // follow.
        double sx = rng.Range(30, w - 30), sy = rng.Range(top + 30, bottom - 30), r = rng.Range(8, 26);
        c.FillCircle(sx, sy, r, RadialGradient({sx, sy}, r, Rgba{160, 120, 70, 26}, Rgba{160, 120, 70, 0}));
        c.StrokeEllipse(sx, sy, r, r * 0.9, 1.2, Solid(Rgba{150, 110, 64, 30}));
    }
    if (rods) {
        for (int ry : {0, h - 14}) {
            c.FillRect(0, ry, w, 14,
                       LinearGradientStops(
                           {0, double(ry)}, {0, ry + 14.0},
                           {{0, Shade(Wood, 0.8)}, {0.35, Shade(Wood, 1.35)}, {1, Shade(WoodDark, 0.8)}}));
            for (double kx : {7.0, w - 7.0})
                c.FillCircle(kx, ry + 7, 7, SphereShading({kx, ry + 7.0}, 7, Gold));
        }
    }
    return c;
}

Canvas ShadowEllipse(int w, int h, uint8_t alpha) {
    Canvas c(w, h);
    // The half pixel taken off each radius keeps the rim of the ellipse within the canvas.
    c.FillEllipse(w / 2.0, h / 2.0, w / 2.0 - 0.5, h / 2.0 - 0.5,
                  RadialGradient({w / 2.0, h / 2.0}, w / 2.0, Rgba{20, 14, 10, alpha}, Rgba{20, 14, 10, 0}));
    return c;
}

// --- figures -----------------------------------------------------------------------------

Pose Mix(const Pose& a, const Pose& b, double t) {
    // planted and face can't be blended, so they come from the nearer pose and switch at t = 0.5.
    // The numeric fields are overwritten below; one added to Pose has to be added here too, or it
    // would jump at the halfway point.
    Pose p = t < 0.5 ? a : b;
    p.x = Lerp(a.x, b.x, t), p.lift = Lerp(a.lift, b.lift, t), p.lean = Lerp(a.lean, b.lean, t);
    p.hipF = Lerp(a.hipF, b.hipF, t), p.kneeF = Lerp(a.kneeF, b.kneeF, t);
    p.hipB = Lerp(a.hipB, b.hipB, t), p.kneeB = Lerp(a.kneeB, b.kneeB, t);
    p.shF = Lerp(a.shF, b.shF, t), p.elF = Lerp(a.elF, b.elF, t);
    p.shB = Lerp(a.shB, b.shB, t), p.elB = Lerp(a.elB, b.elB, t);
    p.head = Lerp(a.head, b.head, t), p.footUp = Lerp(a.footUp, b.footUp, t),
    p.turn = Lerp(a.turn, b.turn, t);
    return p;
}

Pose StandPose() {
    Pose p;
    // The small opposite angles of front and back limbs keep the far ones from vanishing behind
    // the near ones in profile.
    p.hipF = 3, p.hipB = -3, p.kneeF = 2, p.kneeB = 2;
    p.shF = 6, p.elF = 10, p.shB = -6, p.elB = 10;
    return p;
}

Pose WalkPose(double t, double stride) {
    // One cycle is a full turn of the sine, so t = 0 and t = 1 give the same pose. Frames taken at
    // i / n therefore loop without showing a pose twice in a row.
    const double a = 2 * Pi * t;
    Pose p;
    p.lean = 4 * stride;
    p.hipF = 24 * stride * std::sin(a);
    p.hipB = -24 * stride * std::sin(a);
    // the knee folds while its leg swings forwards
    p.kneeF = 6 + 38 * stride * std::max(0.0, std::cos(a));
    // The back leg runs half a cycle behind the front one, hence the minus. At t = 0 with stride 1
    // the front knee bends 44 degrees while the back one keeps its 6; at t = 0.5 they have changed
    // roles. The max stops a knee from bending the wrong way.
    p.kneeB = 6 + 38 * stride * std::max(0.0, -std::cos(a));
    // Each arm swings against the leg of its own side, as the opposite sign to hipF and hipB
    // shows.
    p.shF = -22 * stride * std::sin(a), p.elF = 18;
    p.shB = 22 * stride * std::sin(a), p.elB = 18;
    return p;
}

Pose RunPose(double t) {
    const double a = 2 * Pi * t;
    Pose p;
    p.lean = 14;
    p.hipF = 38 * std::sin(a), p.hipB = -38 * std::sin(a);
    p.kneeF = 15 + 70 * std::max(0.0, std::cos(a)), p.kneeB = 15 + 70 * std::max(0.0, -std::cos(a));
    p.shF = -45 * std::sin(a), p.elF = 70, p.shB = 45 * std::sin(a), p.elB = 70;
    // The body rises twice per cycle, once for each step: by 2 at t = 0 and 0.5, where the legs
    // pass each other, and by nothing at 0.25 and 0.75, where they are spread widest.
    p.lift = 2 * std::fabs(std::cos(a));
    return p;
}

namespace {

// Lengths and widths of the body parts in pixels, after scaling. GeoOf fills them by position, so
// the order of the fields and the order of its list must change together.
struct Geo {
    double thigh, shin, torso, headR, upper, fore, legW, armW, torsoW, footH;
};

Geo GeoOf(const Style& s) {
    const double k = s.scale;
    // At scale 1 a straight figure puts its hips 1.8 + 22 = 23.8 above the ground and the top of
    // its head at 23.8 + 15 + 7.5 + 6 = 52.3, not counting a hat. Frames have to leave room for
    // that.
    return {11 * k, 11 * k, 15 * k, 6 * k, 8.5 * k, 8 * k, 5 * k, 3.8 * k, 10 * k, 1.8 * k};
}

// Unit vector of an angle measured from straight down. With y growing downwards, 0 gives (0, 1),
// 90 gives (1, 0), which is forward, and 180 gives (0, -1); that is why torso and head start from
// 180.
Point Dir(double deg) {
    double r = deg * Pi / 180;
    return {std::sin(r), std::cos(r)};
}

// The inner joints that painting needs but Joints does not pass on to callers. The ankles are the
// exception: they are also returned as footF and footB.
struct Limbs {
    Point kneeF, ankleF, kneeB, ankleB, elbowF, elbowB;
};

// Works outwards from the hips: their height comes from the legs, then torso, neck, head and arms
// hang off them. limbs may be null when the caller has no use for knees and elbows.
Joints Compute(double anchorX, double groundY, const Pose& p, const Style& s, Limbs* limbs) {
    Geo g = GeoOf(s);
    // Turning squeezes horizontal distances by kx, from 1 in profile to 0 when facing the viewer,
    // while front grows from 0 to 1. A turn of 2 would give kx = -1, a figure facing left.
    const double kx = std::cos(p.turn * Pi / 2), front = std::sin(p.turn * Pi / 2);
    auto ext = [&](double h, double k) {
        return g.thigh * std::cos(h * Pi / 180) + g.shin * std::cos((h - k) * Pi / 180);
    };
    // A planted figure sinks until its longer-reaching leg touches the ground. With hip 24 and
    // knee 6 that leg reaches 11 * cos 24 + 11 * cos 18 = 20.5 instead of 22, so the hips drop 1.5
    // pixels. Otherwise the hips stay at full leg height and bent legs leave the ground.
    double legs = p.planted ? std::max(ext(p.hipF, p.kneeF), ext(p.hipB, p.kneeB)) : g.thigh + g.shin;
    Joints j;
    j.hip = {anchorX + p.x * s.scale, groundY - g.footH - legs - p.lift * s.scale - p.footUp * s.scale};
    Point t = Dir(180 - p.lean);
    t.x *= kx;
    j.neck = {j.hip.x + g.torso * t.x, j.hip.y + g.torso * t.y};
    j.shoulder = {j.hip.x + 0.88 * g.torso * t.x, j.hip.y + 0.88 * g.torso * t.y};
    Point hd = Dir(180 - p.lean - p.head * 0.6);
    hd.x *= kx;
    j.head = {j.neck.x + (g.headR + 1.5 * s.scale) * hd.x, j.neck.y + (g.headR + 1.5 * s.scale) * hd.y};
    j.headR = g.headR;
    // When the figure faces the viewer, kx takes away the sideways reach of the limbs and they
    // would fall onto one line. These offsets move them apart as front grows, and are zero in
    // profile.
    const double legSpread = 2.6 * s.scale * front, armSpread = 5.5 * s.scale * front;
    auto leg = [&](double h, double k, double side, Point& knee, Point& ankle) {
        // The knee bend is subtracted and the elbow bend below is added, which folds shin and
        // forearm in opposite directions: hip 30 with knee 50 points the shin at -20, behind the
        // body.
        Point a = Dir(h), b = Dir(h - k);
        knee = {j.hip.x + side + g.thigh * a.x * kx, j.hip.y + g.thigh * a.y};
        ankle = {knee.x + g.shin * b.x * kx, knee.y + g.shin * b.y};
    };
    auto arm = [&](double sh, double el, double side, Point& elbow, Point& hand) {
        Point a = Dir(sh), b = Dir(sh + el);
        elbow = {j.shoulder.x + side + g.upper * a.x * kx, j.shoulder.y + g.upper * a.y};
        hand = {elbow.x + g.fore * b.x * kx, elbow.y + g.fore * b.y};
    };
    Limbs l;
    leg(p.hipF, p.kneeF, legSpread, l.kneeF, l.ankleF);
    leg(p.hipB, p.kneeB, -legSpread, l.kneeB, l.ankleB);
    arm(p.shF, p.elF, armSpread, l.elbowF, j.handF);
    arm(p.shB, p.elB, -armSpread, l.elbowB, j.handB);
    j.footF = l.ankleF, j.footB = l.ankleB;
    if (limbs)
        *limbs = l;
    return j;
}

} // namespace

// Shares Compute with DrawFigure, so equal arguments give equal joints. Use it to place something
// behind a figure before the figure itself is drawn.
Joints FigureJoints(double anchorX, double groundY, const Pose& p, const Style& s) {
    return Compute(anchorX, groundY, p, s, nullptr);
}

Joints DrawFigure(Canvas& c, double anchorX, double groundY, const Pose& p, const Style& s) {
    Limbs l;
    Joints j = Compute(anchorX, groundY, p, s, &l);
    Geo g = GeoOf(s);
    // kx and front must match the values in Compute, or the face, boots and hat would turn
    // differently from the limbs.
    const double k = s.scale, kx = std::cos(p.turn * Pi / 2), front = std::sin(p.turn * Pi / 2);
    const double dirX = kx >= 0 ? 1 : -1;
    auto lit = [&](Rgba col, double cx, double cy, double r) {
        return LinearGradient({cx - r, cy - r}, Shade(col, 1.18), {cx + r, cy + r}, Shade(col, 0.82));
    };
    const Rgba legCol = s.dress ? s.skin : s.trousers;
    auto drawLeg = [&](Point knee, Point ankle, double shade) {
        c.Line(j.hip.x, j.hip.y, knee.x, knee.y, g.legW, Solid(Shade(legCol, shade)));
        c.Line(knee.x, knee.y, ankle.x, ankle.y, g.legW * 0.9, Solid(Shade(legCol, shade)));
        double fx = ankle.x + 3.6 * k * kx;
        c.Line(ankle.x - 0.8 * k * kx, ankle.y, fx, ankle.y + 0.4 * k, 3.4 * k, Solid(Shade(s.boots, shade)));
    };
    auto drawArm = [&](Point elbow, Point hand, double shade) {
        c.Line(j.shoulder.x, j.shoulder.y, elbow.x, elbow.y, g.armW, Solid(Shade(s.shirt, shade)));
        c.Line(elbow.x, elbow.y, hand.x, hand.y, g.armW * 0.85, Solid(Shade(s.skin, shade)));
        c.FillCircle(hand.x, hand.y, 1.9 * k, Solid(Shade(s.skin, shade)));
    };
    // long hair hangs behind everything
    if (s.hatKind == 5) {
        c.FillEllipse(j.head.x - 2.5 * k * dirX * (1 - front), j.head.y + 3 * k, g.headR * 1.05,
                      g.headR * 1.6, Solid({110, 62, 34}));
    }
    // The far arm and leg come before the torso, darkened to 72 percent, so the body covers where
    // they join. The near arm waits until the very end, to pass in front of torso, apron and head.
    drawArm(l.elbowB, j.handB, 0.72);
    drawLeg(l.kneeB, l.ankleB, 0.72);
    drawLeg(l.kneeF, l.ankleF, 1.0);
    // hips and torso
    c.FillCircle(j.hip.x, j.hip.y, g.legW * 0.75, Solid(s.dress ? s.dressColour : s.trousers));
    const double tw = g.torsoW * (0.8 + 0.2 * front);
    c.Line(j.hip.x, j.hip.y - 1 * k, j.shoulder.x, j.shoulder.y + 1 * k, tw,
           lit(s.shirt, j.shoulder.x, j.hip.y - 7 * k, 8 * k));
    if (s.dress) {
        double wy = j.hip.y - 2 * k, by = j.hip.y + 12 * k;
        c.FillPolygon({{j.hip.x - 4.5 * k, wy},
                       {j.hip.x + 4.5 * k, wy},
                       {j.hip.x + 8.5 * k, by},
                       {j.hip.x - 8.5 * k, by}},
                      lit(s.dressColour, j.hip.x, j.hip.y + 4 * k, 9 * k));
    }
    if (s.apron.a > 0) {
        double ax = j.hip.x + 2.5 * k * kx;
        c.FillRoundRect(ax - 3.5 * k, j.shoulder.y + 4 * k, 7 * k, 15 * k, 1.5 * k, Solid(s.apron));
    }
    // head
    c.FillCircle(j.neck.x, j.neck.y, 2 * k, Solid(Shade(s.skin, 0.9)));
    c.FillCircle(j.head.x, j.head.y, g.headR,
                 RadialGradient({j.head.x - 2 * k, j.head.y - 2 * k}, g.headR * 1.6, Shade(s.skin, 1.08),
                                Shade(s.skin, 0.8)));
    // face: the eye sits on the side the figure faces
    const double eyeY = j.head.y - 0.6 * k;
    std::vector<double> eyes;
    // Two eyes show once front exceeds 0.35, at a turn of about 0.23. They sit 0.76 head radii
    // apart and are shifted by kx towards the side the figure faces.
    if (front > 0.35)
        eyes = {j.head.x + (0.3 * kx - 0.38) * g.headR, j.head.x + (0.3 * kx + 0.38) * g.headR};
    else
        eyes = {j.head.x + 0.45 * g.headR * kx};
    for (double ex : eyes) {
        if (p.face == 1)
            c.Line(ex - 1.2 * k, eyeY, ex + 1.2 * k, eyeY, 0.9 * k, Solid(Ink));
        else if (p.face == 3) {
            c.FillCircle(ex, eyeY, 1.9 * k, Solid(White));
            c.FillCircle(ex + 0.4 * k * kx, eyeY, 0.9 * k, Solid(Ink));
        } else
            c.FillCircle(ex, eyeY, 1.0 * k, Solid(Ink));
        if (p.face == 4)
            c.Line(ex - 1.6 * k, eyeY - 2.6 * k, ex + 1.4 * k, eyeY - 1.6 * k, 0.8 * k, Solid(Ink));
    }
    if (front < 0.8) // nose
        c.FillCircle(j.head.x + g.headR * 0.95 * kx, j.head.y + 0.6 * k, 1.3 * k, Solid(Shade(s.skin, 0.92)));
    const double mx = j.head.x + 0.45 * g.headR * kx, my = j.head.y + 3.0 * k;
    if (p.face == 2 || p.face == 3)
        c.FillEllipse(mx, my, 1.3 * k, 1.1 * k, Solid({120, 40, 40}));
    else if (p.face == 5)
        c.Line(mx - 1.4 * k, my - 0.4 * k, mx + 1.4 * k, my - 0.4 * k, 1.0 * k, Solid({130, 50, 50}));
    // hat or hair
    const double hx = j.head.x, hy = j.head.y;
    switch (s.hatKind) {
    case 1: // hard hat with a brim
        // FillShape gets a bounding box and an inside test. The test keeps the part of an ellipse
        // above a cut line, which makes a dome; cap, headscarf and fringe work the same way with
        // other cuts.
        c.FillShape(
            hx - g.headR - 1, hy - g.headR - 2, hx + g.headR + 1, hy,
            [&](double x, double y) {
                double nx = (x - hx) / (g.headR + 0.6 * k), ny = (y - (hy - 0.8 * k)) / (g.headR + 0.8 * k);
                return y < hy - 0.8 * k && nx * nx + ny * ny <= 1;
            },
            lit(s.hat, hx, hy - 4 * k, 6 * k));
        c.Line(hx - (g.headR + 1.5 * k), hy - 0.9 * k, hx + (g.headR + 2.5 * k) * (front > 0.5 ? 1 : kx),
               hy - 0.9 * k, 1.6 * k, Solid(Shade(s.hat, 0.85)));
        break;
    case 2: // cap with a visor
        c.FillShape(
            hx - g.headR - 1, hy - g.headR - 2, hx + g.headR + 1, hy,
            [&](double x, double y) {
                double nx = (x - hx) / (g.headR + 0.3 * k), ny = (y - (hy - 1.2 * k)) / (g.headR * 0.9);
                return y < hy - 1.2 * k && nx * nx + ny * ny <= 1;
            },
            lit(s.hat, hx, hy - 4 * k, 6 * k));
        c.Line(hx, hy - 1.4 * k, hx + (g.headR + 3.5 * k) * kx, hy - 0.8 * k, 1.5 * k,
               Solid(Shade(s.hat, 0.8)));
        break;
    case 3: // a cook's hat, puffed but low enough for the frame
        c.FillRoundRect(hx - 4.5 * k, hy - g.headR - 4.5 * k, 9 * k, 6.5 * k, 2.5 * k,
                        lit({246, 244, 236}, hx, hy - 9 * k, 6 * k));
        c.FillCircle(hx - 2.5 * k, hy - g.headR - 4.5 * k, 3 * k, Solid({246, 244, 236}));
        c.FillCircle(hx + 2.5 * k, hy - g.headR - 4.8 * k, 3 * k, Solid({236, 234, 226}));
        break;
    case 4: // headscarf
        c.FillShape(
            hx - g.headR - 1, hy - g.headR - 2, hx + g.headR + 1, hy + 1,
            [&](double x, double y) {
                double nx = (x - hx) / (g.headR + 0.5 * k), ny = (y - hy) / (g.headR + 0.5 * k);
                return y < hy - 0.5 * k && nx * nx + ny * ny <= 1;
            },
            lit(s.hat, hx, hy - 4 * k, 6 * k));
        c.FillCircle(hx - (g.headR + 0.5 * k) * kx, hy, 1.8 * k, Solid(Shade(s.hat, 0.8)));
        break;
    case 5: // long hair: a fringe
        c.FillShape(
            hx - g.headR - 1, hy - g.headR - 2, hx + g.headR + 1, hy,
            [&](double x, double y) {
                double nx = (x - hx) / (g.headR + 0.5 * k), ny = (y - hy) / (g.headR + 0.6 * k);
                // The hairline slopes down towards the face. In profile at scale 1 it lies 1.2
                // above the head's centre 4 pixels in front of it, and 3.2 above it 4 pixels
                // behind.
                return y < hy - 2.2 * k + (x - hx) * 0.25 * kx && nx * nx + ny * ny <= 1;
            },
            Solid({122, 70, 38}));
        c.FillCircle(hx - g.headR * 0.8 * kx, hy - g.headR * 0.7, 2 * k, Solid({230, 90, 110})); // a flower
        break;
    case 6: // bald with a white beard
        c.FillEllipse(hx + 1.5 * k * kx, hy + 4 * k, 4.5 * k, 4 * k, Solid({236, 236, 230}));
        c.FillEllipse(hx - 3.5 * k * kx, hy - 1.5 * k, 2.2 * k, 2.8 * k, Solid({226, 226, 220}));
        break;
    default:
        break;
    }
    drawArm(l.elbowF, j.handF, 1.0);
    if (s.armband) {
        Point e = l.elbowF;
        // The band sits halfway between shoulder and elbow. It has to follow the front arm, which
        // would otherwise be painted over it.
        double ax = (j.shoulder.x + e.x) / 2, ay = (j.shoulder.y + e.y) / 2;
        c.FillCircle(ax, ay, 2.4 * k, Solid(White));
        c.Line(ax - 1.6 * k, ay, ax + 1.6 * k, ay, 1.0 * k, Solid({210, 30, 40}));
        c.Line(ax, ay - 1.6 * k, ax, ay + 1.6 * k, 1.0 * k, Solid({210, 30, 40}));
    }
    return j;
}

void InkOutline(Canvas& c) {
    c.Outline(WithAlpha(Ink, 230), 1);
}

} // namespace demo::play
