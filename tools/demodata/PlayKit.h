#pragma once
// Shared pieces of the play pictures (elements, stuff, scores, bricks,
// characters and the seven level folders): the game's palette, a writer that
// names strips and masks and collects a contact sheet of every folder, a GIF
// writer with offset images, bricks and boxes, and a small figure rig that
// every character is posed with.

#include "tools/demodata/Canvas.h"
#include "tools/demodata/ContactSheet.h"
#include "tools/demodata/Folder.h"

#include <string>
#include <vector>

namespace demo::play {

// --- palette: one light from the upper left, warm earth colours ----------------
constexpr Rgba Ink{46, 32, 24};          // outlines and dark lines
constexpr Rgba Skin{236, 190, 150};      // figures' skin
constexpr Rgba Parchment{236, 216, 170}; // paper
constexpr Rgba ParchmentDark{196, 160, 108};
constexpr Rgba Gold{240, 196, 64};
constexpr Rgba Wood{150, 100, 58};
constexpr Rgba WoodDark{102, 66, 38};
constexpr Rgba Stone{150, 146, 138};
constexpr Rgba Sandstone{214, 176, 118};

// The four brick kinds: clay, sandstone, granite, glazed slate.
Rgba BrickColour(int kind);

constexpr double Pi = 3.14159265358979323846;

// How a picture is made transparent.
enum class Look {
    Alpha,    // PNG with an 8-bit alpha channel
    Keyed,    // 24-bit, exact magenta where transparent
    Additive, // 24-bit on black: drawn with additive blending
    Opaque,   // 24-bit, no transparency
};

// Writes the pictures of one graphics folder and, when done, its contact
// sheet (ContactSheet.h). Names are ids below the folder, without extension; the
// frame count goes between the first and second dot of the file name.
class FolderOut {
public:
    FolderOut(Folder& out, std::string folder);
    ~FolderOut() = default;
    FolderOut(const FolderOut&) = delete;
    FolderOut& operator=(const FolderOut&) = delete;

    // A strip of frames as PNG (one frame: no count in the name).
    void Png(const std::string& name, const std::vector<Canvas>& frames, Look look);
    void Png(const std::string& name, const Canvas& frame, Look look) { Png(name, std::vector{frame}, look); }
    // A 24-bit strip of the colours and a grey "_a" mask strip (red = alpha).
    void PngWithMask(const std::string& name, const std::vector<Canvas>& frames);
    // One GIF image holding the frames side by side (a strip).
    void GifStrip(const std::string& name, const std::vector<Canvas>& frames, Look look);
    // An animated GIF: the first image whole, every further image only the
    // rectangle that changed, at its offset, unchanged pixels transparent.
    // Every frame but the first must be opaque wherever the one before was.
    void GifAnimated(const std::string& name, const std::vector<Canvas>& frames, int delayCs);
    // A JPEG of an opaque picture; with a mask, also a grey "_a" PNG from the
    // picture's alpha.
    void Jpeg(const std::string& name, const Canvas& picture, bool withMask = false, int quality = 90);

    // Writes the contact sheet; called once, after the last picture.
    void WriteSheet();

private:
    // Puts a written file on the sheet: its frames as the game shows them.
    void Note(const std::string& file, const std::vector<Canvas>& frames, Look look);

    Folder& out_;
    std::string folder_;
    ContactSheet sheet_;
};

// The frames prepared for a look: keyed to magenta, flattened on black, ...
Canvas Prepared(const Canvas& c, Look look);

// --- small helpers -----------------------------------------------------------------
// n frames made by f(i, n).
template <class F> std::vector<Canvas> MakeFrames(int n, F f) {
    std::vector<Canvas> out;
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out.push_back(f(i, n));
    return out;
}
double Smooth(double t); // smoothstep of t clamped to 0..1
double Lerp(double a, double b, double t);

// A brick of a kind (1..4), centred at (cx, cy), turned by deg degrees.
void DrawBrick(Canvas& c, double cx, double cy, double deg, int kind, double scale = 1.0);
// A board box of kind 1 or 2 in a 50 x 50 picture, with a light offset
// (0..1) of its sheen.
Canvas DrawBox(int kind, double sheen = 0.0);
// The carved stone block a box of a kind turns into, w x h, at (x, y).
void DrawStoneBlock(Canvas& c, double x, double y, double w, double h, int kind);
// A sheet of parchment, w x h, opaque: mottled paper darkening to its edges;
// with rods, a wooden roller across the top and the bottom.
Canvas ParchmentPaper(int w, int h, uint64_t seed, bool rods);
// A soft dark ellipse (a shadow), w x h.
Canvas ShadowEllipse(int w, int h, uint8_t alpha);

// --- the figure rig ------------------------------------------------------------------
// Angles in degrees. Limbs: 0 = straight down, positive = forward (the side
// the figure faces, +x). Knee bends fold the shin backwards, elbow bends fold
// the forearm forwards.
struct Pose {
    double x = 0;    // offset of the hips from the frame's anchor
    double lift = 0; // hips raised above the standing height (negative: crouch)
    double lean = 0; // torso lean, positive = forward
    double hipF = 0, kneeF = 0, hipB = 0, kneeB = 0; // front (near) and back (far) leg
    double shF = 0, elF = 0, shB = 0, elB = 0;       // front and back arm
    double head = 0;                                 // head tilt, positive = nodding forward
    double footUp = 0;                               // raise both feet off the ground (a jump), in px
    bool planted = true;                             // feet on the ground: the hips follow the longer leg
    int face = 0;    // 0 plain, 1 eyes closed, 2 open mouth, 3 wide eyes, 4 frown, 5 smile
    double turn = 0; // 0 = profile facing right, 1 = facing the viewer
};

Pose Mix(const Pose& a, const Pose& b, double t);
Pose StandPose();
// A walking pose at cycle phase t (0..1), stride scale s.
Pose WalkPose(double t, double stride = 1.0);
Pose RunPose(double t);

struct Style {
    Rgba shirt{206, 140, 62};
    Rgba trousers{104, 80, 60};
    Rgba boots{70, 48, 34};
    Rgba skin = Skin;
    Rgba hat{238, 192, 44}; // alpha 0 = none
    int hatKind = 1;    // 0 none, 1 hard hat, 2 cap, 3 chef's hat, 4 headscarf, 5 long hair, 6 bald + beard
    bool dress = false; // a skirt over the legs
    Rgba dressColour{200, 64, 86};
    Rgba apron{0, 0, 0, 0};
    bool armband = false; // a red cross on the sleeve
    double scale = 1.0;
};

struct Joints {
    Point hip, neck, head, handF, handB, shoulder, footF, footB;
    double headR = 0;
};

// Draws the figure with its feet on groundY at anchorX + pose.x: the back
// limbs darker, then torso and head, then the front limbs. Returns where the
// joints went, so that carried things can be drawn over the hands.
Joints DrawFigure(Canvas& c, double anchorX, double groundY, const Pose& p, const Style& s);
Joints FigureJoints(double anchorX, double groundY, const Pose& p, const Style& s);
// Outlines the figure pictures of a canvas (done once per frame, after drawing).
void InkOutline(Canvas& c);

} // namespace demo::play
