// graphics/characters: every figure of the site, posed with the figure rig:
// workers (walking, turning, carrying, collapsing, wandering, resting,
// eating, leaving, celebrating), the girl, the hawker, the medics, the stone
// pullers, the mechanic, the foreman, the small monument workers and the
// historian of the map, with their shadows.

#include "tools/demodata/DemoContent.h"
#include "tools/demodata/Folder.h"
#include "tools/demodata/PlayKit.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace demo::play {
namespace {

// The default frame is 48 x 64 with the figure centred at x = 24 and the ground at y = 61, leaving
// a few rows for the outline below the feet. Many poses further down are tuned to keep hands and
// props inside this width.
constexpr int FW = 48, FH = 64, Ground = 61, AX = 24;

using Extra = std::function<void(Canvas&, const Joints&)>;

// Draws one posed figure, hands the joints to the extra so that props can follow the hands or
// head, and outlines last so that the props share the figure's outline. An empty extra is skipped,
// since calling an empty std::function throws.
Canvas Figure(const Pose& p, const Style& s, const Extra& over = {}, int w = FW, int h = FH, double ax = AX,
              double ground = Ground) {
    Canvas c(w, h);
    Joints j = DrawFigure(c, ax, ground, p, s);
    if (over)
        over(c, j);
    InkOutline(c);
    return c;
}

// The worker is the plain default Style. The other figures start from the same defaults and set
// only what differs, so a change to the defaults in Style reaches them too.
Style Worker() {
    return Style{};
}

Style Mechanic() {
    Style s;
    s.shirt = {58, 98, 170}, s.trousers = {48, 82, 146}, s.hat = {200, 50, 40}, s.hatKind = 2;
    return s;
}

Style Medic() {
    Style s;
    s.shirt = {238, 238, 232}, s.trousers = {222, 222, 216}, s.hat = {238, 238, 232}, s.hatKind = 2,
    s.armband = true;
    return s;
}

Style Girl() {
    Style s;
    s.shirt = {214, 80, 100}, s.dress = true, s.dressColour = {200, 60, 88}, s.hatKind = 5,
    s.boots = {150, 60, 60};
    return s;
}

Style Hawker() {
    Style s;
    s.shirt = {90, 140, 80}, s.trousers = {70, 70, 80}, s.hatKind = 3, s.apron = {240, 236, 222};
    s.scale = 0.96; // his hat reaches higher than a hard hat
    return s;
}

Style Foreman() {
    Style s;
    s.shirt = {110, 120, 100}, s.trousers = {70, 70, 76}, s.hat = {246, 246, 240};
    return s;
}

Style Historian() {
    Style s;
    s.shirt = {120, 70, 40}, s.dress = true, s.dressColour = {110, 64, 36}, s.hatKind = 6, s.scale = 1.1;
    s.skin = {230, 186, 150};
    return s;
}

// Start frames from standing into a cycle, the cycle, end frames back to standing.
std::vector<Pose> Gait(int start, int cycle, int end, const std::function<Pose(double)>& at,
                       const Pose& stand = StandPose()) {
    // The three parts avoid doubled frames. The start shares run from 0 to just short of 1, as the
    // cycle supplies at(0) itself; the cycle stops short of t = 1, which would repeat t = 0; the
    // end shares skip 0 and finish exactly on stand. Gait(3, 10, 3) gives shares 0, 1/3, 2/3, then
    // t = 0 to 0.9, then shares 1/3, 2/3, 1: 16 frames.
    std::vector<Pose> out;
    for (int i = 0; i < start; ++i)
        out.push_back(Mix(stand, at(0), double(i) / start));
    for (int i = 0; i < cycle; ++i)
        out.push_back(at(double(i) / cycle));
    for (int i = 1; i <= end; ++i)
        out.push_back(Mix(at(0), stand, double(i) / end));
    return out;
}

std::vector<Canvas> Render(const std::vector<Pose>& poses, const Style& s, const Extra& over = {}) {
    std::vector<Canvas> out;
    for (const Pose& p : poses)
        out.push_back(Figure(p, s, over));
    return out;
}

// Takes the frames by value, so the caller's own strip stays unmirrored unless it is moved in.
std::vector<Canvas> Flipped(std::vector<Canvas> frames) {
    for (Canvas& c : frames)
        c = c.FlippedH();
    return frames;
}

std::vector<Pose> Turn(int n, Pose base = StandPose()) {
    std::vector<Pose> out;
    // Spreads turn evenly over 0..2 with both ends included: six frames give 0, 0.4, 0.8, 1.2, 1.6
    // and 2. It needs n of at least 2, since n = 1 divides zero by zero.
    for (int i = 0; i < n; ++i) {
        Pose p = base;
        p.turn = 2.0 * i / (n - 1);
        out.push_back(p);
    }
    return out;
}

// A pose a share t of the way through keyframes spread evenly over 0..1.
Pose Keys(const std::vector<Pose>& keys, double t) {
    // Needs at least two keys, because size() - 2 is unsigned and would wrap for one. With five
    // keys, t = 0.3 gives f = 1.2, so it blends key 1 into key 2 by Smooth(0.2). At t = 1 the min
    // keeps i on the last pair with a share of 1, instead of reading past the end.
    double f = std::clamp(t, 0.0, 1.0) * (keys.size() - 1);
    size_t i = std::min(keys.size() - 2, static_cast<size_t>(f));
    return Mix(keys[i], keys[i + 1], Smooth(f - i));
}

// Samples the keys at n evenly spaced moments, both ends included, so n must be at least 2. A key
// listed twice in a row holds that pose for a while. With few frames per key, a key may fall
// between two samples and not be shown exactly.
std::vector<Pose> Clip(int n, const std::vector<Pose>& keys) {
    std::vector<Pose> out;
    for (int i = 0; i < n; ++i)
        out.push_back(Keys(keys, double(i) / (n - 1)));
    return out;
}

// Works on a copy, so a base pose can serve several variants, and calls can be nested to build a
// key inside a list.
Pose With(Pose p, const std::function<void(Pose&)>& f) {
    f(p);
    return p;
}

void Bowl(Canvas& c, Point at, double k = 1.0) {
    c.FillEllipse(at.x, at.y - 1.5 * k, 6 * k, 2 * k, Solid({236, 200, 120}));
    c.FillShape(
        at.x - 6 * k, at.y - 2 * k, at.x + 6 * k, at.y + 4 * k,
        [&](double x, double y) {
            // Coordinates scaled to an ellipse 6k wide and 5k deep on each side of the food's
            // centre. Keeping only the points at or below that centre leaves the lower half, the
            // bowl itself; its bottom at at.y + 3.5k fits in the box, which ends at 4k.
            double nx = (x - at.x) / (6 * k), ny = (y - (at.y - 1.5 * k)) / (5 * k);
            return y >= at.y - 1.5 * k && nx * nx + ny * ny <= 1;
        },
        LinearGradient({at.x - 6, at.y}, Rgba{190, 110, 70}, {at.x + 6, at.y}, Rgba{120, 64, 40}));
}

Pose HoldFront() {
    Pose p = StandPose();
    p.shF = 40, p.elF = 55, p.shB = 34, p.elB = 60;
    return p;
}

// A brick held against the belly: upper arms down, forearms forward.
Pose CarryBrick() {
    Pose p = StandPose();
    p.shF = 5, p.elF = 80, p.shB = 0, p.elB = 85;
    return p;
}

// Squatting with the hands down at a brick on the ground at kBrickOnGroundX.
Pose SquatToBrick() {
    Pose p = StandPose();
    p.lean = 30, p.hipF = 70, p.kneeF = 120, p.hipB = 60, p.kneeB = 115, p.shF = 5, p.elF = 10, p.shB = 0,
    p.elB = 10, p.head = -10;
    return p;
}
// Must agree with where SquatToBrick puts the hands. If either moves alone, the brick jumps at the
// frame where it passes from the ground into the hands.
constexpr double kBrickOnGroundX = AX + 9;

void Workers(FolderOut& f) {
    const Style w = Worker();
    f.Png("workerwalk", Render(Gait(3, 10, 3, [](double t) { return WalkPose(t); }), w), Look::Alpha);
    f.Png("workerturn", Render(Turn(6), w), Look::Alpha);
    // Replaces only the four arm angles, so the legs and the lean still come from the walk while
    // the bowl is held level.
    auto food = [](Pose p) {
        Pose h = HoldFront();
        p.shF = h.shF, p.elF = h.elF, p.shB = h.shB, p.elB = h.elB;
        return p;
    };
    Extra bowl = [](Canvas& c, const Joints& j) { Bowl(c, {(j.handF.x + j.handB.x) / 2 + 1, j.handF.y}); };
    // The standing pose goes through food() as well, so the arms already hold the bowl in the
    // first and last frames instead of swinging up from his sides with the bowl stuck to them.
    f.Png("workerwalkwithfood",
          Render(Gait(
                     3, 10, 3, [&](double t) { return food(WalkPose(t)); }, food(StandPose())),
                 w, bowl),
          Look::Alpha);
    std::vector<Pose> turnFood = Turn(6, HoldFront());
    f.Png("workerturnwithfood", Render(turnFood, w, bowl), Look::Alpha);

    // carrying a brick of each kind: 10 frames picking it up, 6 walking with it;
    // he squats down to it and carries it against his belly, so the brick
    // stays inside the frame
    for (int kind = 1; kind <= 4; ++kind) {
        std::vector<Canvas> frames;
        // Gives a lean of 10 - 6 = 4 for kind 1 and 10 - 2.4 = 7.6 for the lighter kinds: the less
        // he leans forward, the more he seems to counter the weight.
        const double heavy = kind == 1 ? 1.0 : 0.4;
        Pose bend = SquatToBrick();
        // the heavy brick makes him lean back against its weight
        Pose hold = With(CarryBrick(), [&](Pose& p) { p.lean = 10 - 6 * heavy; });
        // Frames 0 to 4 bend down, 5 to 9 rise and 10 to 15 walk. Frame 4 ends on the full bend
        // and frame 5 starts on it again, so the brick changes from the ground to the hands while
        // the body is still.
        for (int i = 0; i < 16; ++i) {
            Pose p;
            bool inHands = i >= 5;
            if (i < 5)
                p = Mix(StandPose(), bend, Smooth(i / 4.0));
            else if (i < 10)
                p = Mix(bend, hold, Smooth((i - 5) / 4.0));
            else {
                p = WalkPose((i - 10) / 6.0, 0.7);
                // Overwrites the walk's own lean and arm swing, since the brick is drawn between
                // the hands and would swing along with them.
                p.lean = hold.lean, p.shF = hold.shF, p.elF = hold.elF, p.shB = hold.shB, p.elB = hold.elB;
            }
            frames.push_back(Figure(p, w, [&](Canvas& c, const Joints& j) {
                if (inHands)
                    DrawBrick(c, (j.handF.x + j.handB.x) / 2, j.handF.y - 3, 0, kind, 1.3);
                else
                    DrawBrick(c, kBrickOnGroundX, Ground - 5, 0, kind, 1.3);
            }));
        }
        f.Png("workercarry0" + std::to_string(kind), frames, Look::Alpha);
    }

    // collapsing under a heavy brick: he staggers, his knees give way and he
    // sits down hard with the brick in his lap, seeing stars; compact enough
    // for the frame (a worker lying at full length would not fit). Stored
    // facing left.
    {
        Pose hold = With(CarryBrick(), [](Pose& p) { p.lean = 12; });
        Pose buckle = With(hold, [](Pose& p) {
            p.hipF = 40, p.kneeF = 80, p.hipB = 30, p.kneeB = 85, p.lean = 24, p.face = 3;
        });
        Pose slump = With(StandPose(), [](Pose& p) { // sitting, knees up, propped on his arms
            p.planted = false, p.lift = -19, p.hipF = 85, p.kneeF = 90, p.hipB = 80, p.kneeB = 85,
            p.lean = -10, p.shF = -40, p.elF = 0, p.shB = -45, p.elB = 0, p.face = 1, p.head = 15;
        });
        std::vector<Canvas> frames;
        // Frames 0 to 3 stagger, 4 to 6 buckle with shares 1/3, 2/3 and 1, and 7 onwards slump,
        // reaching the full sitting pose at frame 10. The remaining frames leave time for the
        // stars.
        for (int i = 0; i < 14; ++i) {
            Pose p;
            // The stagger is a short walk with the carrying arms laid over it. The lean grows from
            // 10 to 19 degrees, as if the load were pulling him forward.
            if (i < 4)
                p = With(WalkPose(i / 4.0, 0.6), [&](Pose& q) {
                    q.lean = 10 + 3 * i, q.shF = hold.shF, q.elF = hold.elF, q.shB = hold.shB,
                    q.elB = hold.elB;
                });
            else if (i < 7)
                p = Mix(hold, buckle, (i - 3) / 3.0);
            else
                p = Mix(buckle, slump, Smooth((i - 6) / 4.0));
            // Sets planted outright for each frame instead of relying on what Mix makes of a
            // yes/no value. From frame 8 the lift is given too, running down to -19 at frame 10 to
            // match the slump pose.
            p.planted = i < 8;
            if (i >= 8)
                p.planted = false, p.lift = Lerp(-10, -19, Smooth((i - 7) / 3.0));
            // Shifts him back, away from the side he faces, to make room for the brick in front of
            // him. The flip at the end mirrors this along with the rest.
            p.x = -4;
            frames.push_back(Figure(p, w, [&](Canvas& c, const Joints& j) {
                // Up to frame 6 the brick hangs between the hands; afterwards it sits in front of
                // the hips. The min keeps its centre at y = 55 or higher, so it does not sink into
                // the ground as he drops.
                Point at = i < 7 ? Point{(j.handF.x + j.handB.x) / 2, j.handF.y - 3}
                                 : Point{j.hip.x + 9, std::min(j.hip.y - 5, Ground - 6.0)};
                DrawBrick(c, at.x, at.y, i < 7 ? 10.0 * std::max(0, i - 5) : -8, 1, 1.3);
                if (i >= 11) // dizzy stars
                    for (int k = 0; k < 3; ++k) {
                        // The three stars sit about a third of a turn apart (2.1 radians) and
                        // advance 0.8 radians a frame. The path is 7 wide but only 2 high, which
                        // makes it look like a ring seen from the side.
                        double a = i * 0.8 + k * 2.1;
                        c.FillCircle(j.head.x + 7 * std::cos(a), j.head.y - 9 + 2 * std::sin(a), 1.6,
                                     Solid(Gold));
                    }
            }));
        }
        f.Png("workertravmate", Flipped(frames), Look::Alpha);
    }

    // wandering clips
    Pose shade = With(StandPose(), [](Pose& p) { p.shF = 150, p.elF = 75, p.head = -10; });
    // Like most of the clips below, this begins and ends on StandPose, so it can follow or precede
    // another standing clip without a jump.
    f.Png(
        "worker01",
        Render(Clip(12, {StandPose(), shade, With(shade, [](Pose& p) { p.turn = 0.7; }), shade, StandPose()}),
               w),
        Look::Alpha);
    Pose scratch = With(StandPose(), [](Pose& p) { p.shF = 165, p.elF = 95, p.head = 10; });
    // Only the elbow differs from scratch, so alternating the two moves the forearm while the rest
    // of him stays still.
    Pose scratch2 = With(scratch, [](Pose& p) { p.elF = 115; });
    f.Png("worker02",
          Render(Clip(12, {StandPose(), scratch, scratch2, scratch, scratch2, scratch, StandPose()}), w),
          Look::Alpha);
    Pose stretch = With(StandPose(), [](Pose& p) {
        p.shF = 175, p.elF = 5, p.shB = 185, p.elB = 5, p.face = 2, p.lean = -8;
    });
    Pose wipe = With(StandPose(), [](Pose& p) { p.shF = 140, p.elF = 110, p.face = 1; });
    f.Png("worker03",
          Render(Clip(14, {StandPose(), wipe, With(wipe, [](Pose& p) { p.elF = 90; }), stretch, stretch,
                           StandPose()}),
                 w),
          Look::Alpha);
    // the crazy man stares at the viewer, trembling
    std::vector<Pose> stare;
    // He has turned to the viewer by frame 3 and holds it there. The tremble comes from the
    // sideways shift and the front arm switching between two values on even and odd frames.
    for (int i = 0; i < 8; ++i)
        stare.push_back(With(StandPose(), [&](Pose& p) {
            p.turn = std::min(1.0, i / 3.0), p.face = 3, p.x = (i % 2 ? 0.8 : -0.8),
            p.shF = 30 + 10 * (i % 2), p.elF = 80, p.shB = -30, p.elB = 80;
        }));
    f.Png("worker04", Render(stare, w), Look::Alpha);

    // resting: sitting down on the ground, and a yawning stretch
    Pose sit = With(StandPose(), [](Pose& p) {
        p.planted = false, p.lift = -19, p.hipF = 80, p.kneeF = 60, p.hipB = 75, p.kneeB = 50, p.lean = -12,
        p.shF = 40, p.elF = 30, p.shB = -20, p.elB = 10, p.face = 1;
    });
    Pose squat = With(StandPose(),
                      [](Pose& p) { p.hipF = 60, p.kneeF = 110, p.hipB = 55, p.kneeB = 110, p.lean = 20; });
    // Twenty frames: 8 to sit down, 6 seated with the head swaying through one full sine period,
    // and 6 to get up. The parts meet on the same sitting pose, so nothing snaps at the joins.
    std::vector<Pose> basta1 = Clip(8, {StandPose(), squat, sit});
    for (int i = 0; i < 6; ++i)
        basta1.push_back(With(sit, [&](Pose& p) { p.head = 6 + 4 * std::sin(i * Pi / 3); }));
    for (Pose p : Clip(6, {sit, squat, StandPose()}))
        basta1.push_back(p);
    // Corrects the frames blended between the squat and the seat. Once the body is lowered by more
    // than 8 it is treated as sitting, no longer standing on its feet.
    for (Pose& p : basta1)
        if (p.lift < -8)
            p.planted = false;
    f.Png("workerbasta01", Render(basta1, w), Look::Alpha);
    Pose hands = With(StandPose(), [](Pose& p) {
        p.shF = 20, p.elF = -70, p.shB = -20, p.elB = -70, p.lean = -12, p.face = 2;
    });
    f.Png("workerbasta02",
          Render(Clip(12, {StandPose(), hands, With(hands, [](Pose& p) { p.lean = -4, p.face = 1; }), hands,
                           StandPose()}),
                 w),
          Look::Alpha);

    // food from the hawker, and eating it
    Pose reach =
        With(StandPose(), [](Pose& p) { p.shF = 60, p.elF = 20, p.shB = 55, p.elB = 20, p.lean = 8; });
    // The second and third keys are the same reach, so the arms wait outstretched while the bowl
    // changes hands. Frame 4 lies at 4/9 of the way, or 1.33 keys in, which is inside that wait;
    // it is the first frame to show the bowl.
    std::vector<Pose> take = Clip(10, {StandPose(), reach, reach, HoldFront()});
    for (Pose& p : take) // the bowl comes to him: keep it inside the frame
        p.x = -2;
    std::vector<Canvas> takeFrames;
    for (size_t i = 0; i < take.size(); ++i)
        takeFrames.push_back(Figure(take[i], w, i >= 4 ? bowl : Extra{}));
    f.Png("workertakefood", takeFrames, Look::Alpha);
    std::vector<Canvas> eat;
    for (int i = 0; i < 16; ++i) {
        Pose p = HoldFront();
        // Three mouthfuls of four frames, with the arm raised in the second and third frame of
        // each. The assignments under the ifs below are joined by commas, so one if governs the
        // whole list; a semicolon in the middle would let the rest run in every frame.
        bool spoon = i < 12 && (i % 4 == 1 || i % 4 == 2);
        if (spoon)
            p.shF = 110, p.elF = 80, p.face = 2, p.head = 6;
        if (i >= 12)
            p = Mix(HoldFront(), StandPose(), (i - 11) / 4.0), p.face = 5;
        // The bowl rests on the back hand alone, because the front hand works the spoon. It is
        // gone from frame 13, while the arms are still sinking to the standing pose.
        eat.push_back(Figure(p, w, [&](Canvas& c, const Joints& j) {
            if (i < 13)
                Bowl(c, {j.handB.x + 2, j.handB.y});
            if (spoon)
                c.Line(j.handF.x, j.handF.y, j.handF.x + 3, j.handF.y - 3, 1.2, Solid({200, 200, 206}));
        }));
    }
    f.Png("workereat", eat, Look::Alpha);

    // leaving: a wave goodbye, or an angry stamp, then walking off
    Pose wave = With(StandPose(), [](Pose& p) { p.turn = 0.6, p.shF = 160, p.elF = 20, p.face = 5; });
    // Nine frames of waving, then seven covering one walk cycle. The walk stops at t = 6/7, short
    // of repeating its first step, and has no frames back to standing because he leaves.
    std::vector<Pose> out1 =
        Clip(9, {StandPose(), wave, With(wave, [](Pose& p) { p.elF = -20; }), wave, StandPose()});
    for (int i = 0; i < 7; ++i)
        out1.push_back(WalkPose(i / 7.0));
    f.Png("workerout01", Render(out1, w), Look::Alpha);
    Pose angry = With(StandPose(), [](Pose& p) {
        p.shF = -30, p.elF = 0, p.shB = -40, p.elB = 0, p.face = 4, p.lean = -6;
    });
    Pose stamp = With(angry, [](Pose& p) { p.hipF = 40, p.kneeF = 50; });
    // Seven keys over ten frames advance two thirds of a key at a time, so the two stamps, keys 2
    // and 4, are met exactly at frames 3 and 6. Another frame count could miss the raised foot.
    std::vector<Pose> out2 = Clip(10, {StandPose(), angry, stamp, angry, stamp, angry, StandPose()});
    for (int i = 0; i < 7; ++i)
        out2.push_back(With(WalkPose(i / 7.0), [](Pose& p) { p.face = 4, p.lean = 10; }));
    f.Png("workerout02", Render(out2, w), Look::Alpha);

    // celebrating; each loops from a fixed frame (3, 3, 5, 15, 15, 11) to its last
    Pose crouch = With(StandPose(), [](Pose& p) {
        p.hipF = 45, p.kneeF = 80, p.hipB = 40, p.kneeB = 80, p.lean = 15, p.shF = -30, p.shB = -40;
    });
    // The back arm's 220 is 360 - 140, the mirror of the front arm about straight up, which makes
    // the V even.
    Pose up = With(StandPose(), [](Pose& p) { // a low jump, arms up in a V: the hands stay inside
        p.planted = false, p.footUp = 4, p.shF = 140, p.elF = 0, p.shB = 220, p.elB = 0, p.face = 5,
        p.hipF = 10, p.kneeF = 30, p.hipB = -5, p.kneeB = 40;
    });
    std::vector<Pose> h1 = Clip(3, {StandPose(), crouch});
    // The looped part both starts and ends on the crouch, so the landing of one jump runs into the
    // take-off of the next.
    for (Pose p : Clip(5, {crouch, up, up, crouch}))
        h1.push_back(p);
    // Decides from the blended height whether the feet are on the ground, so that frames between
    // crouch and jump count as airborne once the feet are half a pixel up.
    for (Pose& p : h1)
        p.planted = p.footUp < 0.5;
    f.Png("workerhappy01", Render(h1, w), Look::Alpha);
    Pose arms =
        With(StandPose(), [](Pose& p) { p.shF = 160, p.elF = 20, p.shB = 200, p.elB = -20, p.face = 5; });
    std::vector<Pose> h2 = Clip(3, {StandPose(), arms});
    // The five frames cover one sine period without repeating its start, so the loop closes. The
    // two arms add up to 360 in each frame and thus open and close evenly around the vertical.
    for (int i = 0; i < 5; ++i)
        h2.push_back(With(arms, [&](Pose& p) {
            p.shF = 150 + 25 * std::sin(i * 2 * Pi / 5), p.shB = 210 - 25 * std::sin(i * 2 * Pi / 5);
        }));
    f.Png("workerhappy02", Render(h2, w), Look::Alpha);
    // Five frames to turn to the viewer, which are played once, and then five of pumping arms that
    // loop. Changing the first count shifts the loop start listed above.
    std::vector<Pose> h3 = Clip(5, {StandPose(), With(StandPose(), [](Pose& p) { p.turn = 1, p.face = 5; })});
    for (int i = 0; i < 5; ++i)
        h3.push_back(With(StandPose(), [&](Pose& p) {
            p.turn = 1, p.face = 5, p.shF = 60, p.shB = -60, p.elF = i % 2 ? 60 : 30,
            p.elB = i % 2 ? -60 : -30;
        }));
    f.Png("workerhappy03", Render(h3, Worker()), Look::Alpha);
    // throws his hard hat up, catches it, then cheers: the hat leaves the
    // frame upwards whole (frames 3 to 13 without it) and never crosses its edge
    {
        // While the hat is off his head the style must not draw one, so the throw uses a
        // bareheaded copy and the extra paints the hat by hand in the worker's hat colour. The
        // cheering frames go back to the full style.
        Style bare = w;
        bare.hatKind = 0;
        std::vector<Canvas> frames;
        for (int i = 0; i < 20; ++i) {
            Pose p;
            // Counting from 0, the hat is worn in frames 0 and 14, in the hand in 1 and 13, and
            // absent from 2 to 12. The arm angles below follow the same split, with the arm
            // straight up at 175 while the hat is away.
            enum { Worn, InHand, Away } hat = Away;
            if (i < 15) {
                const double arm = i == 0 ? 6 : i == 1 || i == 13 ? 140 : i == 14 ? 40 : 175;
                p = With(StandPose(), [&](Pose& q) { q.shF = arm, q.elF = 0, q.face = 5; });
                hat = i == 0 || i == 14 ? Worn : i == 1 || i == 13 ? InHand : Away;
            } else {
                // The cheer hops on alternate frames: odd ones lift the feet by 4 and clear
                // planted, even ones stand. Both must change together.
                p = With(arms, [&](Pose& q) { q.footUp = (i % 2) * 4, q.planted = i % 2 == 0; });
            }
            frames.push_back(Figure(p, i < 15 ? bare : w, [&](Canvas& c, const Joints& j) {
                if (hat == Away || i >= 15)
                    return;
                const double hx = hat == Worn ? j.head.x : j.handF.x,
                             hy = hat == Worn ? j.head.y - 6 : j.handF.y - 3;
                c.FillEllipse(hx, hy, 6.5, 4, SphereShading({hx, hy}, 6.5, w.hat));
                c.Line(hx - 8, hy + 2, hx + 8, hy + 2, 1.6, Solid(Shade(w.hat, 0.85)));
            }));
        }
        f.Png("workerhappy04", frames, Look::Alpha);
    }
    std::vector<Pose> h5;
    // One full spin in 15 frames: turn advances by 4/15 and ends at 3.73, just short of 4, where
    // it would be back at the start. The leg kicks on its own period of six frames.
    for (int i = 0; i < 15; ++i)
        h5.push_back(With(StandPose(), [&](Pose& p) {
            p.turn = std::fmod(i * 4.0 / 15, 4.0), p.shF = 120, p.elF = 40, p.shB = 240, p.elB = 40,
            p.face = 5;
            p.hipF = 15 * std::sin(i * Pi / 3), p.kneeF = 20;
        }));
    for (int i = 0; i < 5; ++i)
        h5.push_back(With(arms, [&](Pose& p) { p.shF = 160 + 15 * (i % 2), p.shB = 200 - 15 * (i % 2); }));
    f.Png("workerhappy05", Render(h5, w), Look::Alpha);
    std::vector<Pose> h6 = Clip(
        11,
        {StandPose(), With(StandPose(), [](Pose& p) { p.turn = 1; }),
         With(StandPose(), [](Pose& p) { p.turn = 1, p.shF = 120, p.shB = -120, p.hipF = 15, p.hipB = -15; }),
         With(StandPose(), [](Pose& p) { p.turn = 1; }), With(StandPose(), [](Pose& p) {
             p.turn = 1, p.shF = 120, p.shB = -120, p.hipF = 15, p.hipB = -15;
         })});
    // These five frames are the loop, hopping on odd frames, after the 11 frames of star jumps
    // that lead in.
    for (int i = 0; i < 5; ++i)
        h6.push_back(With(StandPose(), [&](Pose& p) {
            p.turn = 1, p.face = 5, p.shF = 150, p.shB = -150, p.elF = 20, p.elB = -20,
            p.planted = i % 2 == 0, p.footUp = (i % 2) * 5;
        }));
    // The lead-in keys set no face of their own, so this fills in the cheerful one wherever the
    // face is still 0 and leaves other faces alone.
    for (Pose& p : h6)
        if (p.face == 0)
            p.face = 5;
    f.Png("workerhappy06", Render(h6, w), Look::Alpha);

    // running mad: arms flailing over the head
    f.Png("workerrunmad",
          Render(Gait(3, 10, 4,
                      [](double t) {
                          // The arms go through two full swings per running cycle, so their
                          // position at t = 1 equals that at t = 0 and the cycle closes. They move
                          // in opposite directions about the vertical.
                          Pose p = RunPose(t);
                          p.shF = 160 + 30 * std::sin(t * 4 * Pi), p.elF = 30,
                          p.shB = 200 - 30 * std::sin(t * 4 * Pi);
                          p.elB = -30, p.face = 3;
                          return p;
                      }),
                 w),
          Look::Alpha);
}

void Visitors(FolderOut& f) {
    const Style girl = Girl();
    // The girl walks one cycle of 16 frames with no steps from or to standing, so the whole strip
    // can loop. The shorter stride and upright back set her apart from the workers.
    std::vector<Pose> gw;
    for (int i = 0; i < 16; ++i)
        gw.push_back(With(WalkPose(i / 16.0, 0.65), [](Pose& p) { p.face = 5, p.lean = 0; }));
    f.Png("girlwalk", Render(gw, girl), Look::Alpha);
    f.Png("girlturn", Render(Turn(6), girl), Look::Alpha);
    Pose kiss =
        With(StandPose(), [](Pose& p) { p.turn = 0.6, p.shF = 120, p.elF = 100, p.face = 5, p.head = 8; });
    Pose blow = With(kiss, [](Pose& p) { p.shF = 95, p.elF = 10, p.head = -5; });
    std::vector<Pose> charm = Clip(12, {StandPose(), kiss, kiss, blow, blow, StandPose()});
    std::vector<Canvas> charmFrames;
    // The heart appears at frame 6, as the hand moves from the kiss to the blow, and drifts 10
    // pixels away and 6 up by frame 11. The early return also protects i - 6, which is unsigned
    // and would wrap for smaller i.
    for (size_t i = 0; i < charm.size(); ++i)
        charmFrames.push_back(Figure(charm[i], girl, [&](Canvas& c, const Joints& j) {
            if (i < 6)
                return;
            double t = (i - 6) / 5.0, hx = j.head.x + 8 + 10 * t, hy = j.head.y - 6 * t;
            c.FillCircle(hx - 1.5, hy, 2, Solid({230, 50, 80}));
            c.FillCircle(hx + 1.5, hy, 2, Solid({230, 50, 80}));
            c.FillPolygon({{hx - 3.4, hy + 0.6}, {hx + 3.4, hy + 0.6}, {hx, hy + 4.5}}, Solid({230, 50, 80}));
        }));
    f.Png("girlcharm", charmFrames, Look::Alpha);

    // the hawker carries a steaming pot on his back
    const Style hk = Hawker();
    // Placed from the shoulder joint, so the pot tilts along with his lean only by moving, not by
    // rotating. Extras are painted after the body, so it covers his back.
    Extra pot = [](Canvas& c, const Joints& j) {
        double px = j.shoulder.x - 9, py = j.shoulder.y + 4;
        c.FillRoundRect(px - 6, py - 6, 12, 14, 3,
                        LinearGradient({px - 6, py}, Rgba{170, 174, 184}, {px + 6, py}, Rgba{90, 94, 104}));
        c.Line(px - 7, py - 6, px + 7, py - 6, 2, Solid({70, 74, 84}));
        c.Line(px - 1, py - 9, px + 1, py - 15, 1.5, Solid(WithAlpha(White, 120)));
    };
    std::vector<Pose> hw;
    for (int i = 0; i < 16; ++i)
        hw.push_back(With(WalkPose(i / 16.0, 0.7), [](Pose& p) { p.lean = 10; }));
    f.Png("hawkerwalk", Render(hw, hk, pot), Look::Alpha);
    Pose call = With(StandPose(), [](Pose& p) { p.shF = 150, p.elF = 100, p.face = 2, p.head = -12; });
    std::vector<Pose> calls =
        Clip(10, {StandPose(), call, With(call, [](Pose& p) { p.head = -4; }), call, StandPose()});
    std::vector<Canvas> callFrames;
    // Figure takes a single extra, so this one calls the pot itself before adding the sound arcs.
    // The arcs show in frames 2 to 7, while the hand is near his mouth.
    for (size_t i = 0; i < calls.size(); ++i)
        callFrames.push_back(Figure(calls[i], hk, [&](Canvas& c, const Joints& j) {
            pot(c, j);
            if (i >= 2 && i <= 7)
                for (int k = 0; k < 2; ++k)
                    c.StrokeEllipse(j.head.x + 9 + 4 * k, j.head.y, 2 + 2 * k, 4 + 2 * k, 1.2,
                                    Solid(WithAlpha(Ink, 160)));
        }));
    f.Png("hawkercallfeeder", callFrames, Look::Alpha);
    std::vector<Pose> stand;
    // The lean goes 0, 1, 0, -1 over the four frames, a slight sway that closes on itself; the
    // third frame adds a smile.
    for (int i = 0; i < 4; ++i)
        stand.push_back(
            With(StandPose(), [&](Pose& p) { p.lean = std::sin(i * Pi / 2), p.face = i == 2 ? 5 : 0; }));
    f.Png("hawkerstand", Render(stand, hk, pot), Look::Alpha);
}

// Two medics, 27 px either side of the picture's centre, with a stretcher.
constexpr int MW = 120, MC = 60;
// A negative stretcherY hangs the stretcher from the inner hands, the back medic's front hand and
// the front medic's back hand. A value of zero or more lays it level at that height, from x = 30
// to 90, for when it is on the ground.
Canvas Medics(const Pose& back, const Pose& front, double stretcherY, bool patient) {
    Canvas c(MW, FH);
    const Style m = Medic();
    // The joints are worked out apart from the drawing, so they must use the same positions, poses
    // and style as the DrawFigure calls below, or the stretcher would come away from the hands.
    Joints jb = FigureJoints(MC - 27, Ground, back, m), jf = FigureJoints(MC + 27, Ground, front, m);
    auto stretcher = [&](Canvas& cc) {
        double y0 = stretcherY < 0 ? jb.handF.y : stretcherY, y1 = stretcherY < 0 ? jf.handB.y : stretcherY;
        double x0 = stretcherY < 0 ? jb.handF.x : MC - 30, x1 = stretcherY < 0 ? jf.handB.x : MC + 30;
        if (patient) {
            Style w = Worker();
            // A lean of 90 lays the trunk flat, and thighs at about -90 carry the legs on in the
            // same line, so he lies stretched out.
            Pose lying = With(StandPose(), [](Pose& p) {
                p.planted = false, p.lean = 90, p.hipF = -90, p.hipB = -92, p.kneeF = 0, p.kneeB = 4,
                p.shF = -80, p.shB = -90, p.elF = 0, p.face = 1, p.lift = -19;
            });
            DrawFigure(cc, (x0 + x1) / 2 - 2, (y0 + y1) / 2 - 0.5, lying, w);
        }
        // The poles and cloth are drawn after the patient and so cross in front of him. The whole
        // stretcher in turn comes after both medics, and the outline after everything.
        cc.Line(x0 - 3, y0, x1 + 3, y1, 2.4, Solid(Wood));
        cc.Line(x0 + 4, y0 + 0.5, x1 - 4, y1 + 0.5, 3.2, Solid({230, 226, 210}));
    };
    DrawFigure(c, MC - 27, Ground, back, m);
    DrawFigure(c, MC + 27, Ground, front, m);
    stretcher(c);
    InkOutline(c);
    return c;
}

void MedicsAll(FolderOut& f) {
    Pose hold = With(StandPose(), [](Pose& p) { p.shF = 30, p.elF = 20, p.shB = 20, p.elB = 20; });
    // Sixteen frames: 3 to start, 8 of cycle and 5 to stop. The arms are fixed in the holding pose
    // during the cycle so the stretcher does not swing; speed only scales the forward lean, not
    // the pace.
    auto gait = [&](double speed, bool run) {
        return Gait(3, 8, 5, [&](double t) {
            Pose p = run ? RunPose(t) : WalkPose(t, 0.8);
            p.shF = hold.shF, p.elF = hold.elF, p.shB = hold.shB, p.elB = hold.elB, p.lean *= speed;
            return p;
        });
    };
    std::vector<Canvas> run, carry, pick;
    for (const Pose& p : gait(0.8, true)) {
        Pose q = p;
        // Negating the hips sends the leading leg back and the trailing leg forward, and the knee
        // bends swap legs to match. The arms stay equal, so both ends of the stretcher keep level.
        q.hipF = -p.hipF, q.hipB = -p.hipB, q.kneeF = p.kneeB, q.kneeB = p.kneeF; // the two step out of phase
        run.push_back(Medics(q, p, -1, false));
    }
    for (const Pose& p : gait(0.5, false)) {
        Pose q = p;
        q.hipF = -p.hipF, q.hipB = -p.hipB, q.kneeF = p.kneeB, q.kneeB = p.kneeF;
        carry.push_back(Medics(q, p, -1, true));
    }
    f.Png("medicrun", run, Look::Alpha);
    f.Png("mediccarrying", carry, Look::Alpha);
    Pose bend = With(StandPose(), [](Pose& p) {
        p.lean = 50, p.hipF = 45, p.kneeF = 85, p.hipB = 35, p.kneeB = 90, p.shF = 10, p.elF = 0, p.shB = 0,
        p.elB = 0;
    });
    for (int i = 0; i < 10; ++i) {
        // Bends down over frames 0 to 3 and straightens over 4 to 9. Frames 3 and 4 share the full
        // bend, and it is there that the stretcher passes from the ground at y = 58 to the hands,
        // so the change shows least.
        double t = i < 4 ? Smooth(i / 3.0) : 1 - Smooth((i - 4) / 5.0);
        Pose p = Mix(hold, bend, t);
        bool lifted = i >= 4;
        pick.push_back(Medics(p, p, lifted ? -1 : Ground - 3.0, true));
    }
    f.Png("medicpickingup", pick, Look::Alpha);
}

// Three workers drag the stone a box turned into; drawn pulling to the right,
// stored mirrored (facing left, pulled leftwards).
void Stones(FolderOut& f) {
    const int SW = 150, SH = 72, ground = 69;
    for (int kind = 1; kind <= 2; ++kind) {
        std::vector<Canvas> frames;
        for (int i = 0; i < 18; ++i) {
            Canvas c(SW, SH);
            // The stone rises 3 pixels between frames 6 and 11, while the men go from bending to
            // pulling, and stays up for the rest.
            double lift = i < 12 ? Smooth((i - 6) / 5.0) * 3 : 3;
            // rollers under the stone once it is lifted
            if (i >= 8)
                for (double rx : {16.0, 46.0})
                    c.FillCircle(rx, ground - 3, 3, SphereShading({rx, ground - 3.0}, 3, Wood));
            // Drawn over the rollers, so at full lift the lower edge of the stone, 3 pixels above
            // the ground, hides their upper halves and it seems to rest on them.
            DrawStoneBlock(c, 6, ground - 34 - lift, 54, 34, kind);
            for (int k = 0; k < 3; ++k) {
                // Puts the men at x = 79, 102 and 125, so the spacing of 23 and the frame width of
                // 150 have to be changed together.
                double ax = 79 + k * 23; // the leader's head stays inside when he bends
                Pose p;
                if (i < 12) { // bending for the rope, then leaning into it
                    Pose bend = With(StandPose(), [](Pose& q) {
                        q.lean = 35, q.hipF = 45, q.kneeF = 90, q.hipB = 35, q.kneeB = 90, q.shF = 40,
                        q.shB = 30;
                    });
                    Pose lean = With(StandPose(), [](Pose& q) {
                        q.lean = 25, q.hipF = 25, q.kneeF = 10, q.hipB = -25, q.kneeB = 5, q.shF = -40,
                        q.elF = 0, q.shB = -30, q.elB = 0;
                    });
                    p = i < 6 ? Mix(StandPose(), bend, Smooth(i / 5.0))
                              : Mix(bend, lean, Smooth((i - 6) / 5.0));
                } else { // one pull: a heavy step forwards, leaning into the rope
                    // Frame 12 shows the first step once; frames 13 to 17 then run t through 0,
                    // 0.2, 0.4, 0.6 and 0.8, so frame 13 can follow 17 in a loop.
                    double t = i == 12 ? 0 : (i - 13) / 5.0;
                    // Each man is about a third of a cycle ahead of the one behind him, so they do
                    // not march in step.
                    p = WalkPose(t + k * 0.33, 0.8);
                    p.lean = 28, p.shF = -40, p.elF = 0, p.shB = -30, p.elB = 0, p.face = 4;
                }
                // Each man has his own rope, ending at his back hand. It starts from x = 60, the
                // right edge of the stone (6 + 54), and its height includes the lift so that it
                // rises with the stone.
                Joints j = DrawFigure(c, ax, ground, p, Worker());
                // the rope from the hands back to the stone
                c.Line(60, ground - 20 - lift, j.handB.x, j.handB.y, 1.4, Solid({150, 116, 70}));
            }
            // One outline for stone, men and ropes together, and only then the mirroring, so the
            // coordinates above can all be read as pulling to the right.
            InkOutline(c);
            frames.push_back(c.FlippedH());
        }
        f.Png("stone0" + std::to_string(kind), frames, Look::Alpha);
    }
}

void Mechanics(FolderOut& f) {
    const Style m = Mechanic();
    f.Png("servicewalk", Render(Gait(3, 10, 3, [](double t) { return WalkPose(t); }), m), Look::Alpha);
    f.Png("serviceturn", Render(Turn(6), m), Look::Alpha);
    // pushing the box along the conveyor: stored facing left
    Pose push = With(StandPose(), [](Pose& p) { // hips back, so the hands stay inside the frame
        p.x = -3, p.lean = 22, p.shF = 85, p.elF = -10, p.shB = 80, p.elB = -10, p.hipF = 20, p.kneeF = 20,
        p.hipB = -20, p.kneeB = 10;
    });
    // Twenty frames in all: 11 to lean into the box, 5 of pushing steps, 1 held push, and 3 to
    // straighten up and wipe his brow.
    std::vector<Pose> ps = Clip(11, {StandPose(), push});
    // The steps keep the lean, shift and arms of push, so the hands stay near the box while the
    // legs walk. Only the front elbow gives, through one sine period in the five frames.
    for (int i = 0; i < 5; ++i)
        ps.push_back(With(WalkPose(i / 5.0, 0.6), [&](Pose& p) {
            p.x = push.x, p.lean = push.lean, p.shF = push.shF,
            p.elF = push.elF + 10 * std::sin(i * Pi / 2.5), p.shB = push.shB, p.elB = push.elB, p.face = 4;
        }));
    ps.push_back(push);
    for (Pose p : Clip(3, {push, With(StandPose(), [](Pose& q) { q.shF = 140, q.elF = 110, q.face = 5; })}))
        ps.push_back(p);
    f.Png("servicepush", Flipped(Render(ps, m)), Look::Alpha);
    Pose kneel = With(StandPose(), [](Pose& p) {
        p.planted = false, p.lift = -10, p.hipF = 80, p.kneeF = 80, p.hipB = 10, p.kneeB = 100, p.shF = 60,
        p.elF = 80, p.shB = 55, p.elB = 85, p.head = 25, p.face = 1;
    });
    std::vector<Pose> pray =
        Clip(14, {StandPose(), kneel, kneel, With(kneel, [](Pose& p) { p.head = 35; }), kneel, StandPose()});
    // The standing and kneeling keys differ in planted, so it is set again from the blended lift:
    // within 3 of the standing height he is on his feet, below that he is kneeling.
    for (Pose& p : pray)
        p.planted = p.lift > -3;
    f.Png("servicepraying", Render(pray, m), Look::Alpha);
    Pose wipe = With(StandPose(), [](Pose& p) { p.shF = 40, p.elF = 60, p.shB = 30, p.elB = 60; });
    // The rag follows the front hand and is drawn in all ten frames, including those where he
    // stands with his arms down.
    Extra rag = [](Canvas& c, const Joints& j) {
        c.FillRoundRect(j.handF.x - 3, j.handF.y - 2, 6, 5, 1.5, Solid({210, 60, 50}));
    };
    std::vector<Pose> w1 = Clip(10, {StandPose(), wipe, With(wipe, [](Pose& p) { p.elF = 30; }), wipe,
                                     With(wipe, [](Pose& p) { p.elF = 30; }), StandPose()});
    f.Png("service01", Render(w1, m, rag), Look::Alpha);
    // The key is used twice in the clip below so that he looks at the gold watch for a moment; the
    // watch is drawn at the hand throughout.
    Pose watch = With(StandPose(), [](Pose& p) { p.shF = 50, p.elF = 70, p.head = 25; });
    f.Png("service02",
          Render(Clip(10, {StandPose(), watch, watch, StandPose()}), m,
                 [](Canvas& c, const Joints& j) {
                     c.FillCircle(j.handF.x + 1, j.handF.y - 1, 2.2,
                                  SphereShading({j.handF.x + 1, j.handF.y - 1}, 2.2, Gold));
                 }),
          Look::Alpha);
    Pose scratch = With(StandPose(), [](Pose& p) { p.shF = 165, p.elF = 95, p.head = 10, p.face = 4; });
    f.Png("service03",
          Render(Clip(10, {StandPose(), scratch, With(scratch, [](Pose& p) { p.elF = 115; }), scratch,
                           StandPose()}),
                 m),
          Look::Alpha);
    Pose back = With(StandPose(), [](Pose& p) {
        p.lean = -14, p.shF = -20, p.elF = -80, p.shB = -30, p.elB = -80, p.face = 2;
    });
    f.Png("service04", Render(Clip(10, {StandPose(), back, back, StandPose()}), m), Look::Alpha);
}

void ForemanAll(FolderOut& f) {
    // top-left at (0,430); his shadow goes at (17,481) below his feet
    const Style s = Foreman();
    // His frame is 64 x 60 with the feet at (32, 57). With the picture's top at 430 that puts his
    // feet at 487 on the screen, so these numbers cannot change without also moving him or his
    // shadow.
    auto render = [&](const std::vector<Pose>& poses, const Extra& over = {}) {
        std::vector<Canvas> out;
        for (const Pose& p : poses)
            out.push_back(Figure(p, s, over, 64, 60, 32, 57));
        return out;
    };
    std::vector<Pose> idle;
    for (int i = 0; i < 8; ++i)
        idle.push_back(With(StandPose(), [&](Pose& p) {
            p.shF = -10, p.elF = -60, p.shB = -10, p.elB = -60, p.lean = std::sin(i * Pi / 4) * 1.5;
        }));
    // Replaces the first hands-on-hips frame with the plain stance, so the strip starts from the
    // same pose as his other clips.
    idle[0] = StandPose();
    f.Png("prorab01", render(idle), Look::Alpha);
    Pose point = With(StandPose(), [](Pose& p) { p.shF = 100, p.elF = 0, p.face = 2; });
    f.Png(
        "prorab02",
        render(Clip(10, {StandPose(), point, With(point, [](Pose& p) { p.shF = 110; }), point, StandPose()})),
        Look::Alpha);
    Pose read =
        With(HoldFront(), [](Pose& p) { p.shF = 60, p.elF = 50, p.shB = 55, p.elB = 55, p.head = 20; });
    f.Png("prorab03",
          render(Clip(12, {StandPose(), read, With(read, [](Pose& p) { p.head = 28; }), read, StandPose()}),
                 [](Canvas& c, const Joints& j) {
                     // The sheet is drawn only while the hand is less than 14 pixels below the
                     // shoulder (y grows downwards). It thus appears as he raises his arms and
                     // goes away as he lowers them, without frame numbers to keep in step.
                     if (j.handF.y < j.shoulder.y + 14) {
                         double x = (j.handF.x + j.handB.x) / 2;
                         c.FillRect(static_cast<int>(x - 6), static_cast<int>(j.handF.y - 9), 13, 10,
                                    Solid({230, 236, 250}));
                         c.Line(x - 4, j.handF.y - 6, x + 4, j.handF.y - 6, 0.8, Solid({60, 90, 170}));
                         c.Line(x - 4, j.handF.y - 3, x + 2, j.handF.y - 3, 0.8, Solid({60, 90, 170}));
                     }
                 }),
          Look::Alpha);
    Pose brow = With(StandPose(), [](Pose& p) { p.shF = 140, p.elF = 110, p.face = 1; });
    f.Png("prorab04",
          render(Clip(10, {StandPose(), brow, With(brow, [](Pose& p) { p.elF = 90; }), StandPose()})),
          Look::Alpha);
    Pose shout = With(StandPose(), [](Pose& p) {
        p.shF = 150, p.elF = 100, p.shB = 140, p.elB = 110, p.face = 2, p.lean = 6;
    });
    f.Png(
        "prorab05",
        render(Clip(10, {StandPose(), shout, With(shout, [](Pose& p) { p.lean = 12; }), shout, StandPose()}),
               [](Canvas& c, const Joints& j) {
                   // The same idea for the shout: the sound arcs show only while the hand is above
                   // the shoulder.
                   if (j.handF.y < j.shoulder.y)
                       for (int k = 0; k < 2; ++k)
                           c.StrokeEllipse(j.head.x + 11 + 4 * k, j.head.y, 2 + 2 * k, 4 + 2 * k, 1.2,
                                           Solid(WithAlpha(Ink, 160)));
               }),
        Look::Alpha);
}

void Smalls(FolderOut& f) {
    // tiny workers on the monument, looping at 10 fps
    Style s = Worker();
    s.scale = 0.5;
    // Makes eight frames and passes the frame number to both callbacks. Extra has no room for it,
    // so a small lambda adds it. Size and foot position come from the shared content constants,
    // which keeps the pictures in agreement with other users of those constants.
    auto render = [&](const std::function<Pose(int)>& at,
                      const std::function<void(Canvas&, const Joints&, int)>& over) {
        std::vector<Canvas> out;
        for (int i = 0; i < 8; ++i)
            out.push_back(Figure(
                at(i), s, [&](Canvas& c, const Joints& j) { over(c, j, i); }, content::kSmallFigureW,
                content::kSmallFigureH, content::kSmallFigureFootX, content::kSmallFigureFootY));
        return out;
    };
    // The wrapper calls over in each frame without testing it, so a figure without a tool needs a
    // function that does nothing; an empty std::function would throw.
    auto none = [](Canvas&, const Joints&, int) {};
    f.Png("small01",
          render(
              [](int i) {
                  // The absolute value gives two hammer strokes in eight frames: the arm is at 60
                  // in frames 0 and 4 and at 120 in frames 2 and 6.
                  return With(StandPose(), [&](Pose& p) {
                      p.lean = 10, p.shF = 60 + 60 * std::fabs(std::sin(i * Pi / 4)), p.elF = 40;
                  });
              },
              [](Canvas& c, const Joints& j, int) { // a hammer held upright
                  c.Line(j.handF.x, j.handF.y, j.handF.x - 1, j.handF.y - 3, 1.6, Solid(Stone));
              }),
          Look::Alpha);
    f.Png("small02",
          render(
              [](int i) {
                  // One walk cycle in eight frames, stopping at t = 7/8 so that the loop does not
                  // repeat a step. The arms are fixed to carry the brick, which is drawn at half
                  // size to suit the figure.
                  return With(WalkPose(i / 8.0, 0.7),
                              [](Pose& p) { p.shF = 40, p.elF = 55, p.shB = 34, p.elB = 60; });
              },
              [](Canvas& c, const Joints& j, int) { DrawBrick(c, j.handF.x - 1, j.handF.y - 2, 0, 1, 0.5); }),
          Look::Alpha);
    f.Png("small03",
          render(
              [](int i) {
                  return With(StandPose(), [&](Pose& p) {
                      p.lean = 5, p.shF = 20, p.elF = 75 + 15 * std::sin(i * Pi / 4);
                  });
              },
              [](Canvas& c, const Joints& j, int) {
                  c.Line(j.handF.x, j.handF.y, j.handF.x + 2, j.handF.y + 3, 1.2, Solid({200, 200, 210}));
              }),
          Look::Alpha);
    f.Png("small04",
          render(
              [](int i) {
                  return With(StandPose(), [&](Pose& p) {
                      // Only the elbow moves, 30 degrees to either side through one sine period,
                      // which makes a wave that loops.
                      p.turn = 0.8, p.shF = 160, p.elF = 30 * std::sin(i * Pi / 4), p.face = 5;
                  });
              },
              none),
          Look::Alpha);
    f.Png("small05",
          render(
              [](int i) {
                  return With(WalkPose(i / 8.0, 0.6),
                              [](Pose& p) { p.lean = 10, p.shF = 15, p.elF = 20, p.shB = 10, p.elB = 20; });
              },
              [](Canvas& c, const Joints& j, int) {
                  // The barrow hangs on the front hand: its four corners and the wheel are all
                  // offsets from that joint, so it moves with him as he walks.
                  c.FillPolygon({{j.handF.x - 1, j.handF.y},
                                 {j.handF.x + 5, j.handF.y - 1},
                                 {j.handF.x + 4, j.handF.y + 4},
                                 {j.handF.x, j.handF.y + 3}},
                                Solid(Wood));
                  c.FillCircle(j.handF.x + 4, j.handF.y + 5, 1.8, Solid(Ink));
              }),
          Look::Alpha);
    // The raised hand steadies a plank 14 pixels long, placed a little further back than forward
    // so that it seems to lie on the shoulder.
    f.Png("small06",
          render([](int i) { return With(WalkPose(i / 8.0, 0.7), [](Pose& p) { p.shF = 160, p.elF = 40; }); },
                 [](Canvas& c, const Joints& j, int) {
                     c.Line(j.handF.x - 8, j.handF.y + 1, j.handF.x + 6, j.handF.y - 1, 2, Solid(Wood));
                 }),
          Look::Alpha);
}

void HistorianAll(FolderOut& f) {
    // the historian of the map, top-left at (220,485); stored facing left
    const Style s = Historian();
    // The book lies midway between the hands, so it only looks right in poses where both hands are
    // held in front. The casts snap it to whole pixels.
    Extra book = [](Canvas& c, const Joints& j) {
        double x = (j.handF.x + j.handB.x) / 2;
        c.FillRect(static_cast<int>(x - 5), static_cast<int>(j.handF.y - 4), 11, 8, Solid({120, 30, 30}));
        c.FillRect(static_cast<int>(x - 4), static_cast<int>(j.handF.y - 3), 9, 1, Solid(Parchment));
    };
    // His frame is 64 x 80 with the feet at (32, 76), taller to fit the larger scale. Each frame
    // is mirrored after the outline; as the feet are at the middle of the width, mirroring does
    // not shift him.
    auto render = [&](const std::vector<Pose>& poses, const Extra& over) {
        std::vector<Canvas> out;
        for (const Pose& p : poses)
            out.push_back(Figure(p, s, over, 64, 80, 32, 76).FlippedH());
        return out;
    };
    Pose read = With(HoldFront(), [](Pose& p) { p.head = 22; });
    std::vector<Pose> r1;
    for (int i = 0; i < 8; ++i)
        r1.push_back(With(read, [&](Pose& p) { p.head = 20 + 4 * std::sin(i * Pi / 4); }));
    f.Png("master01", render(r1, book), Look::Alpha);
    Pose page = With(read, [](Pose& p) { p.shF = 80, p.elF = 20; });
    f.Png("master02", render(Clip(10, {read, page, read, page, read}), book), Look::Alpha);
    // The back arm keeps the angles of HoldFront while the front arm is raised to lecture. The
    // extra below therefore ties the book to the back hand alone, as the midpoint between the
    // hands would leave it hanging in the air.
    Pose lecture =
        With(StandPose(), [](Pose& p) { p.shF = 160, p.elF = 10, p.shB = 34, p.elB = 60, p.face = 2; });
    f.Png("master03",
          render(Clip(10, {read, lecture, With(lecture, [](Pose& p) { p.face = 0, p.shF = 150; }), lecture,
                           read}),
                 [&](Canvas& c, const Joints& j) {
                     c.FillRect(static_cast<int>(j.handB.x - 5), static_cast<int>(j.handB.y - 4), 10, 8,
                                Solid({120, 30, 30}));
                 }),
          Look::Alpha);
    // Here he has no book, so the clip passes an empty extra, which Figure skips.
    Pose beard = With(StandPose(), [](Pose& p) { p.shF = 120, p.elF = 90, p.head = 10, p.face = 1; });
    f.Png(
        "master04",
        render(Clip(10, {StandPose(), beard, With(beard, [](Pose& p) { p.elF = 100; }), beard, StandPose()}),
               {}),
        Look::Alpha);
    // The clip ends on the nod and not on the reading pose, unlike his other clips with the book.
    Pose nod = With(read, [](Pose& p) { p.head = 35, p.face = 5; });
    f.Png("master05", render(Clip(8, {read, nod, read, nod}), book), Look::Alpha);
}

} // namespace
} // namespace demo::play

DEMODATA_PAINTER(Characters) {
    using namespace demo::play;
    // One FolderOut collects the pictures of all the groups below. The groups do not depend on
    // each other, but WriteSheet has to come after the last of them for the sheet to cover the
    // whole folder.
    FolderOut f(out, "characters");
    // shadows: black pictures with soft masks
    f.PngWithMask("shadow", {ShadowEllipse(44, 12, 200)});
    f.PngWithMask("shadowsmall", {ShadowEllipse(20, 6, 200)});
    Workers(f);
    Visitors(f);
    MedicsAll(f);
    Stones(f);
    Mechanics(f);
    ForemanAll(f);
    Smalls(f);
    HistorianAll(f);
    f.WriteSheet();
}
