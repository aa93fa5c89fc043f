/*
 * Shows the seven sites as pins on a map, with the road to a newly reached site, a trophy shelf
 * and a time line. Show stores how the visit was asked for (PlayAny, JustCompletedLevel, Final),
 * and UpdateMap turns this and the player's progress into keys queued on child widgets, which then
 * play by themselves. After a road is drawn, the arrow's end calls PathFinished, which changes the
 * texts to the new site. AfterDraw draws the shelf and time line straight from the player's data.
 * Starting a game takes two steps: PlayClick begins the fade, and AfterDraw calls the manager once
 * the fader is done.
 */
#include "menus/UGMapScreen.h"

#include "engine/UConfig.h"
#include "engine/UFont.h"
#include "engine/USoundEngine.h"
#include "engine/USprite.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "frame/UBlink.h"
#include "frame/UFader.h"
#include "frame/UGDialog.h"
#include "frame/UPlayer.h"
#include "menus/UHistorian.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace UGMapScreen {

namespace {

// Points are relative to the corner of the road's picture and stand in the order of travel.
// AnimatePath takes both the arrow's direction and its timing from neighbouring points, so the
// order matters.
constexpr std::array<TPoint, 14> Path0{{{3, 91},
                                        {16, 74},
                                        {28, 59},
                                        {41, 46},
                                        {54, 34},
                                        {68, 23},
                                        {83, 14},
                                        {98, 7},
                                        {114, 3},
                                        {132, 2},
                                        {148, 4},
                                        {161, 9},
                                        {172, 15},
                                        {184, 26}}};
constexpr std::array<TPoint, 18> Path1{{{255, 138},
                                        {246, 110},
                                        {240, 95},
                                        {230, 77},
                                        {218, 62},
                                        {207, 52},
                                        {194, 41},
                                        {180, 32},
                                        {160, 22},
                                        {144, 14},
                                        {128, 9},
                                        {111, 5},
                                        {91, 2},
                                        {70, 2},
                                        {53, 3},
                                        {35, 8},
                                        {8, 19},
                                        {5, 20}}};
constexpr std::array<TPoint, 6> Path2{{{64, 2}, {63, 2}, {49, 7}, {37, 10}, {14, 11}, {10, 10}}};
constexpr std::array<TPoint, 7> Path3{{{3, 2}, {11, 10}, {24, 18}, {35, 21}, {49, 21}, {62, 19}, {69, 16}}};
constexpr std::array<TPoint, 5> Path4{{{7, 2}, {5, 8}, {7, 16}, {8, 18}, {10, 24}}};
constexpr std::array<TPoint, 8> Path5{
    {{3, 2}, {5, 20}, {7, 36}, {11, 50}, {20, 63}, {27, 75}, {30, 80}, {37, 90}}};

} // namespace

// Stretch s leads from pin s + 1 to pin s + 2, so seven pins have the stretches 0 to 5. The spans
// point into constant tables and stay valid.
std::span<const TPoint> PathPoints(int Stretch) {
    switch (Stretch) {
    case 0:
        return Path0;
    case 1:
        return Path1;
    case 2:
        return Path2;
    case 3:
        return Path3;
    case 4:
        return Path4;
    case 5:
        return Path5;
    default:
        UUtils::RaiseError("PathPoints: no stretch " + std::to_string(Stretch));
    }
}

// Gives the direction as a fraction of a turn, from 0 to below 1: (1, 0) gives 0, (0, 1) gives
// 0.25, (-1, 0) gives 0.5 and (0, -1) gives 0.75.
double PathAngle(double DX, double DY) {
    // -DY of a zero DY is -0, for which the arc tangent gives -pi: +X is 0.
    return std::atan2(-DY, -DX) / (2 * std::numbers::pi) + 0.5;
}

TPoint MakePoint(int X, int Y) {
    return TPoint{X, Y};
}

} // namespace UGMapScreen

using UGMapScreen::PinPositions;
using UGMapScreen::SelectionPositions;

namespace {

const std::string MapFolder = "ui/mapscreen/";

// The map requires a sound engine, unlike the main menu, which leaves the music out without one.
TSound* MenuTrack() {
    TOLVANE_ASSERT_MSG(USoundEngine::SoundEngine != nullptr, "TMapScreen: no sound engine");
    return USoundEngine::SoundEngine->GetSound("tracks/menu");
}

// Pins count from 1 and the table from 0. A pin outside 1 to 7 makes at() throw instead of reading
// past the table.
const TPoint& At(const std::array<TPoint, 7>& Table, int Pin) {
    return Table.at(static_cast<size_t>(Pin - 1));
}

// The left edge of shelf slot i (1..7) before its own offsets.
int SlotX(int I) {
    // Slots are 57 pixels apart: slot 1 gives 0 and slot 7 gives 342.
    return (I - 1) * 57;
}

} // namespace

// The pictures AfterDraw draws itself, bound once: a frame only checks that
// the pool still holds them instead of looking each id up.
struct TMapScreen::TPictures {
    TKey Ring, Ribbon, Timeline, ConstrTime, Indicator;
    std::array<TKey, 7> SmallTrophies, Fills;
    std::array<TKey, 3> Marks;

    TPictures() {
        Ring.SetSprite(MapFolder + "trophyring");
        Ribbon.SetSprite(MapFolder + "trophyribbon");
        Timeline.SetSprite(MapFolder + "timeline");
        ConstrTime.SetSprite(MapFolder + "constrtime");
        Indicator.SetSprite(MapFolder + "timelineindicator");
        for (int i = 0; i < 7; ++i) {
            SmallTrophies[static_cast<size_t>(i)].SetSprite(MapFolder + "smalltrophy" +
                                                            UUtils::IntToStr2(i + 1));
            Fills[static_cast<size_t>(i)].SetSprite(MapFolder + "timelinefill" + UUtils::IntToStr2(i + 1));
        }
        for (int i = 0; i < 3; ++i)
            Marks[static_cast<size_t>(i)].SetSprite(MapFolder + "mark" + UUtils::IntToStr2(i + 1));
    }

    // A picture that isn't loaded raises an error with its name, so the drawing code below can use
    // the result without a null check.
    static TSprite* Sprite(const TKey& K, int Frame = 0) {
        TSequence* s = K.GetSequence();
        if (!s)
            UUtils::RaiseError("Sequence '" + K.GetSpriteName() + "' not loaded");
        return s->GetSprite(Frame);
    }
};

TMapScreen::TMapScreen(IManager* AManager) : Manager(AManager) {
    Font = std::make_unique<TFont>("font05");
    auto fader = std::make_unique<TFader>();
    auto trophy = std::make_unique<TGWidget>();
    Pictures = std::make_unique<TPictures>();

    for (int i = 1; i <= 7; ++i) {
        auto blink = std::make_unique<TAnimation>();
        TKey* first = blink->LastKey();
        // The pause differs from trophy to trophy, so the glints on the shelf don't run in step.
        blink->AddKey(UUtils::RandomFloat(1.0, 5.0));
        PKey k = blink->AddKey(0);
        k->SetSprite(MapFolder + "trophyblink");
        k->Frame = 0;
        k->X = SlotX(i) + 42;
        k->Y = 97;
        k->FrameSpeed = 20;
        k->BlendMode = 2;
        // Nine frames in 0.45 seconds agree with the frame speed of 20 set above.
        blink->AddKey(0.45)->Frame = 9;
        PKey last = blink->AddKey(0);
        // The loop runs from the first key, so the pause is part of each round.
        blink->LoopRange(first, last.get());
        TrophyBlinks[static_cast<size_t>(i - 1)] = std::move(blink);
    }

    MenuTrack()->Play();

    LastKey()->SetSprite(MapFolder + "mapscreen");

    auto play = UGDialog::Button("bt_play", MapFolder + "btplay", 524, 542);
    play->OnClick = [this](TGWidget* s) { PlayClick(s); };
    PlayButton = AddChild(std::move(play));
    auto exit = UGDialog::Button("bt_exit", MapFolder + "btexit", 660, 546);
    exit->OnClick = [this](TGWidget* s) { ExitClick(s); };
    AddChild(std::move(exit));
    Photo = AddChild(UGDialog::Make<TGWidget>("im_photo", 0, 0));
    Title = AddChild(UGDialog::Make<TGWidget>("im_title", 0, 0));
    Legend = AddChild(UGDialog::Make<TGWidget>("im_legend", 0, 0));
    Selection = AddChild(UGDialog::Make<TGWidget>("selection", 0, 0));
    // The ring lies around a pin and must not take the clicks meant for it. The arrow, the road
    // and the notice are disabled below in the same way.
    Selection->Enabled = false;
    for (int i = 1; i <= 7; ++i)
        Pins[static_cast<size_t>(i - 1)] =
            AddChild(UGDialog::Make<TGToggleButton>("bt_pin" + UUtils::IntToStr2(i), 0, 0));

    Historian = std::make_unique<THistorian>();
    auto arrow = std::make_unique<TGWidget>();
    arrow->Enabled = false;
    auto path = std::make_unique<TGWidget>();
    path->Enabled = false;
    UBlink::AddBlinks(this, "map");
    auto notice = std::make_unique<TGWidget>();
    notice->Enabled = false;
    auto scroll = std::make_unique<TGWidget>();
    auto picture = std::make_unique<TGWidget>();
    auto percent = std::make_unique<TGWidget>();
    // Later children lie over earlier ones: first the scroll, then the picture and progress on it,
    // then notice, road and arrow, and the fader above them.
    InfoScroll = AddChild(std::move(scroll));
    InfoPicture = AddChild(std::move(picture));
    InfoPercent = AddChild(std::move(percent));
    PinNotice = AddChild(std::move(notice));
    PathImage = AddChild(std::move(path));
    Arrow = AddChild(std::move(arrow));
    Fader = AddChild(std::move(fader));
    // Drawn over the fader.
    FlyingTrophy = AddChild(std::move(trophy));

    // No site was just completed during construction. Show runs UpdateMap again with the values of
    // the actual visit.
    JustCompletedLevel = -1;
    UpdateMap(true);
}

TMapScreen::~TMapScreen() = default;

TPlayer* TMapScreen::Player() const {
    // Asked for on each call and not stored, because the main menu can make another player
    // current.
    return Manager->GetCurrentPlayer();
}

TGToggleButton* TMapScreen::Pin(int I) const {
    return Pins.at(static_cast<size_t>(I - 1));
}

// Returns the pin's number from 1 to 7, or 0 for a widget that is not a pin.
int TMapScreen::PinNumber(const TGWidget* Sender) const {
    for (int i = 1; i <= 7; ++i)
        if (Pin(i) == Sender)
            return i;
    return 0;
}

// Level is the site just completed, 1 to 7, or -1 for none. With a site given, the call also adds
// to the player's completions, so it has to be made once per completed site.
void TMapScreen::Show(bool APlayAny, int Level, bool AFinal) {
    PlayAny = APlayAny;
    MenuTrack()->Fade(true, 0, 2.0);
    PlayPressed = false;

    // Removes what the last visit left, so that ShowLevelInfo opens the scroll afresh instead of
    // first rolling up an old one. UpdateMap clears the other animated widgets itself.
    Title->ClearKeys();
    InfoScroll->ClearKeys();
    InfoPicture->ClearKeys();
    InfoPercent->ClearKeys();
    FlyingTrophy->ClearKeys();
    // A handler from an earlier visit must not run PathFinished on a visit that draws no road.
    Arrow->OnFinished = nullptr;

    // Set before UpdateMap, which reads both values to choose its delays, texts and pins.
    JustCompletedLevel = Level;
    Final = AFinal;
    UpdateMap(true);

    if (Level != -1) {
        // Counted when the flight starts; DrawShelf shows one less until the trophy has landed.
        Player()->Completions.at(static_cast<size_t>(Level)) += 1;
        PKey k = FlyingTrophy->AddKey(0);
        k->SetSprite(MapFolder + "trophy" + UUtils::IntToStr2(Level));
        k->Anchor = akCentre;
        k->X = 450;
        k->Y = 250;
        k->Scale = 1;
        k = FlyingTrophy->AddKey(1.0);
        // The flying trophy is anchored at its centre, so it lands 27 pixels right of and below
        // the corner at which DrawShelf draws the small one. For site 3 that is (183, 124) against
        // (156, 97).
        k->X = SlotX(Level) + 69;
        k->Y = 124;
        k->Scale = 0.2918918918918919;
        // Landed, the trophy keeps no picture, so it has no size either: a
        // hidden key of the full picture's size would take the presses and
        // double clicks over the pins below it.
        k = FlyingTrophy->AddKey(0);
        k->Hidden = true;
        k->SetSprite("");
    }

    PlayButton->SetVisible(!Final);
    Fader->Start(true, std::nullopt, 0.5, fkPlain, 0);
}

// Rebuilds the ring, texts, road and pins from the player's progress. Instant shows the texts
// without their fades; the road and the ring keep their timing.
void TMapScreen::UpdateMap(bool Instant) {
    SelectedPin = 1;
    TPlayer* p = Player();
    // In play-any a player with a finished adventure counts as being at site 7; otherwise the
    // player's own level counts.
    const int cur = PlayAny && p->Pass > 0 ? 7 : p->Level;
    // The flight takes 1.0 second, so road and ring start half a second after the landing.
    const double delay = JustCompletedLevel != -1 ? 1.5 : 0;

    Selection->ClearKeys();
    if (!Final) {
        Selection->AddKey(delay);
        // The ring waits for the road to be drawn.
        if (cur > 1 && !PlayAny && p->SubLevel == 1)
            Selection->AddKey(2.0)->Alpha = 0;
        PKey k = Selection->AddKey(0);
        k->Alpha = 255;
        k->SetSprite(MapFolder + "selection");
        k->FrameSpeed = 10;
        k->BlendMode = 2;
        // The width and height come from the picture, so the pivot has to be set after SetSprite.
        k->SetPivot(k->Width / 2, k->Height / 2);
        k->AnimateAfterEnd = true;
    }

    Photo->ClearKeys();
    Legend->ClearKeys();
    PathImage->ClearKeys();
    Arrow->ClearKeys();

    if (PlayAny) {
        ShowLevelInfo(Instant, SelectedPin, 1);
    } else if (cur > 1 && p->SubLevel == 1) {
        // The 2.0 seconds equal the ring's wait above. With a trophy in flight the ring appears
        // after 1.5 + 2.0 = 3.5 seconds, just as the road is complete.
        AnimatePath(cur - 1, 2.0, delay);
        // The texts still belong to the site just left, shown as finished (sub-level 8), until
        // PathFinished brings those of the new one.
        ShowLevelInfo(Instant, cur - 1, 8);
        Arrow->OnFinished = [this](TAnimation*) { PathFinished(); };
    } else if (Final) {
        ShowLevelInfo(Instant, 7, 8);
    } else {
        ShowLevelInfo(Instant, cur, p->SubLevel);
    }

    for (int i = 1; i <= 7; ++i) {
        TGToggleButton* pin = Pin(i);
        pin->OnDblClick = [this](TGWidget* s) { PinDblClick(s); };
        PKey k = pin->AddKey(0);
        k->X = At(PinPositions, i).X;
        k->Y = At(PinPositions, i).Y;
        const std::string n = UUtils::IntToStr2(i);
        std::string set;
        // Stays empty for the current site's pin in the normal game: a single click there has no
        // action, and a double click starts play.
        TWidgetEvent click;
        auto notice = [this](TGWidget* s) { ShowPinNotice(s); };
        auto select = [this](TGWidget* s) { PinSelect(s); };
        bool checked = false;
        if (Final) {
            set = MapFolder + "GreenPin" + n;
            click = select;
        } else if (!PlayAny) {
            if (i < cur) {
                set = MapFolder + "GreenPin" + n;
                click = notice;
            } else if (i == cur) {
                set = MapFolder + "YellowPin" + n;
            } else {
                set = MapFolder + "RedPin" + n;
                click = notice;
            }
        } else if (i >= cur && p->Pass == 0) {
            // Locked in play-any: sites not yet finished in the first adventure. At Level 4 with
            // Pass 0, pins 1 to 3 are yellow and 4 to 7 red; from Pass 1 on none is red.
            set = MapFolder + "RedPin" + n;
            click = notice;
        } else {
            set = MapFolder + "YellowPin" + n;
            pin->SetDisabledImageSet(set);
            click = select;
            checked = i == SelectedPin;
        }
        // Both states look the same; the ring, not the pin's picture, marks the selection.
        pin->SetCheckedImageSet(set);
        pin->SetUncheckedImageSet(set);
        pin->OnClick = click;
        // Outside the playable play-any pins every pin is unchecked, so one
        // left checked by an earlier visit does not swallow the first click.
        pin->SetChecked(checked);
        // SelectPin appends the position to the ring's keys, which is why those were queued before
        // this loop.
        if (checked || (!Final && !PlayAny && i == cur))
            SelectPin(i);
    }
}

// Queues the change to a site's pictures and texts. Without Instant the fades, the scroll and the
// pictures on it each take 2 seconds and change over after 1 second, so these durations belong
// together.
void TMapScreen::ShowLevelInfo(bool Instant, int Level, int SubLevel) {
    // Recorded at once, while the title on screen changes only halfway through the fade; PinSelect
    // compares with this value.
    InfoLevel = Level;
    const std::string n = UUtils::IntToStr2(Level);
    struct TInfo {
        TGWidget* Widget;
        std::string Picture;
        int X, Y;
    };
    const TInfo infos[] = {{Photo, MapFolder + "legendpic" + n, 554, 58},
                           {Title, MapFolder + "title" + n, 61, 43},
                           {Legend, MapFolder + "legendtxt" + n, 543, 246}};
    for (const TInfo& info : infos) {
        TGWidget* w = info.Widget;
        if (!Instant) {
            // Holds the old picture for half a second and fades it for another half; the new one
            // then fades in and holds for the same times.
            w->AddKey(0.5);
            w->AddKey(0.5)->Alpha = 0;
        }
        PKey k = w->AddKey(0);
        k->SetSprite(info.Picture);
        k->X = info.X;
        k->Y = info.Y;
        if (!Instant) {
            w->AddKey(0)->Alpha = 0;
            w->AddKey(0.5)->Alpha = 255;
            w->AddKey(0.5);
        }
    }

    // The scroll rolls up first when it is open.
    if (!InfoScroll->LastKey()->GetSpriteName().empty()) {
        // Frames 0 to 13.999 are one opening of the scroll, stopping just short of 14. Here they
        // run backwards to close it.
        InfoScroll->AddKey(0)->Frame = 13.999;
        InfoScroll->AddKey(1.0)->Frame = 0;
    }
    PKey k = InfoScroll->AddKey(0);
    k->SetSprite(MapFolder + "nfoscroll");
    k->X = 45;
    k->Y = 410;
    k->Frame = 0;
    InfoScroll->AddKey(Instant ? 0 : 1.0)->Frame = 13.999;

    // The picture on the scroll and the progress picture: out with the old
    // one, then the new one fades in once the scroll is open again.
    auto fadeIn = [Instant](TGWidget* W, const std::string& Picture, int X, int Y,
                            std::optional<double> Frame) {
        // The old picture is gone after 0.2 seconds and the rest of the second passes while the
        // scroll closes. With no old picture the steps are skipped.
        if (!W->LastKey()->GetSpriteName().empty()) {
            W->AddKey(0.2)->Alpha = 0;
            W->AddKey(0.8);
        }
        PKey p = W->AddKey(0);
        p->X = X;
        p->Y = Y;
        p->Alpha = 0;
        p->SetSprite(Picture);
        if (Frame)
            p->Frame = *Frame;
        // Waits until the scroll is nearly open: 0.8 seconds plus the fade of 0.2 make up its
        // opening second.
        if (!Instant)
            W->AddKey(0.8);
        W->AddKey(0.2)->Alpha = 255;
    };
    // The last digit tells unfinished from finished: site 3 uses "nfoscrollpic31" up to sub-level
    // 7 and "nfoscrollpic32" from 8.
    fadeIn(InfoPicture, MapFolder + "nfoscrollpic" + std::to_string(Level) + (SubLevel < 8 ? "1" : "2"), 70,
           433, std::nullopt);
    if (!PlayAny) {
        // The frame stands for progress, from 0 at sub-level 1 to 7 at sub-level 8, so it must not
        // advance by itself.
        InfoPercent->AddKey(0)->FrameSpeed = 0;
        fadeIn(InfoPercent, MapFolder + "percentssm", 113, 535, SubLevel - 1);
    } else {
        InfoPercent->ClearKeys();
    }
}

// Uncovers the road from FromPin to the next pin and sends the arrow along it. The picture and the
// arrow are separate animations that start after the same Delay and share Duration, which keeps
// them together.
void TMapScreen::AnimatePath(int FromPin, double Duration, double Delay) {
    const int i = FromPin - 1;
    const UGMapScreen::TPathRow& row = UGMapScreen::PathTable.at(static_cast<size_t>(i));
    const std::span<const TPoint> points = UGMapScreen::PathPoints(i);

    PathImage->AddKey(Delay);
    PKey k = PathImage->AddKey(0);
    k->X = row.OriginX;
    k->Y = row.OriginY;
    k->SetSprite(MapFolder + "path" + UUtils::IntToStr2(i + 1));
    // Taken before the source rectangle is collapsed below; the full size is needed again for the
    // end of the wipe.
    const int w = k->Width;
    const int h = k->Height;
    // Collapsed against the wipe, so that it grows from its fixed edge.
    if (row.DirX < 0) {
        // For a road running left, the right edge stays fixed. With an origin of 300 and a width
        // of 100 that edge is at 400 while SrcLeft goes from 100 to 0.
        k->SrcLeft = w;
        k->X = row.OriginX + w;
        k->Anchor = akTopRight;
    } else if (row.DirX > 0) {
        k->SrcRight = 0;
    } else if (row.DirY < 0) {
        k->SrcTop = h;
        k->Y = row.OriginY + h;
        k->Anchor = akBottomLeft;
    } else if (row.DirY > 0) {
        k->SrcBottom = 0;
    }
    // The end of the wipe: the whole picture is uncovered, whichever direction was chosen above.
    k = PathImage->AddKey(Duration);
    k->SrcLeft = 0;
    k->SrcTop = 0;
    k->SrcRight = w;
    k->SrcBottom = h;

    Arrow->AddKey(Delay);
    Arrow->AddKey(0)->SetSprite(MapFolder + "arrow");
    // The arrow reaches each point when the wipe has covered as much of the
    // picture along its axis.
    const double extent = static_cast<double>(w) * row.DirX + static_cast<double>(h) * row.DirY;
    // Starting at 1 leaves room for one step back by a full turn without the frame going below 0.
    double turns = 1.0;
    double prevAngle = 0;
    // The last point gets no key of its own; it only gives the direction at the point before it.
    for (size_t j = 0; j + 1 < points.size(); ++j) {
        double dt = 0;
        if (j > 0) {
            const double along =
                (points[j].X - points[j - 1].X) * row.DirX + (points[j].Y - points[j - 1].Y) * row.DirY;
            // Over a picture 200 pixels wide with a Duration of 2, a step of 10 pixels along the
            // axis takes 0.1 seconds. With DirX at -1 the extent is negative, so the absolute
            // value is needed.
            dt = std::fabs(Duration / extent * along);
        }
        PKey a = Arrow->AddKey(dt);
        const double angle =
            UGMapScreen::PathAngle(points[j + 1].X - points[j].X, points[j + 1].Y - points[j].Y);
        a->Anchor = akCentre;
        a->X = row.OriginX + points[j].X + row.ArrowOffX;
        a->Y = row.OriginY + points[j].Y + row.ArrowOffY;
        // Unwrapped, so that the arrow turns the short way where its
        // direction crosses +X.
        if (j >= 1) {
            if (angle - prevAngle < -0.5)
                turns += 1;
            else if (angle - prevAngle > 0.5)
                turns -= 1;
        }
        prevAngle = angle;
        // One turn is 72 frames, 5 degrees each. Going from angle 0.95 to 0.05 raises turns from 1
        // to 2, so the frame moves from 140.4 to 147.6 and not back through nearly the whole
        // circle.
        a->Frame = (angle + turns) * 72;
    }
}

void TMapScreen::AfterDraw() {
    Historian->Update();
    // The game starts here and not in PlayClick, so the fade can finish on the map first.
    if (PlayPressed && Fader->IsDone()) {
        // The manager makes a game screen current: this happens once.
        if (PlayAny)
            Manager->PlayLevel(SelectedPin);
        else
            Manager->ContinueGame();
    }
    // Shelf and time line belong to the running adventure and are left out in play-any.
    if (PlayAny)
        return;
    const TPlayer& p = *Player();
    DrawShelf(p);
    DrawTimeLine(p);
}

void TMapScreen::DrawShelf(const TPlayer& P) {
    // On the final visit Pass already counts the adventure just finished; taking 1 off shows the
    // shelf as part of that adventure.
    const int pass = P.Pass - (Final ? 1 : 0);
    for (int i = 1; i <= 7; ++i) {
        TPictures::Sprite(Pictures->Ring)->Draw(SlotX(i) + 38, 92);
        const bool flying = i == JustCompletedLevel && !FlyingTrophy->IsFinished();
        // The first trophy of this site is still in the air.
        if (flying && pass == 0)
            continue;
        const int completions = P.Completions.at(static_cast<size_t>(i));
        if (completions <= 0)
            continue;
        // The ribbon's frame is the number of completions less one, at most 2. With three
        // completions and the trophy in flight it is 1, and it becomes 2 on landing.
        int r = completions - 1;
        if (flying && r > 0)
            --r;
        r = std::min(r, 2);
        TPictures::Sprite(Pictures->Ribbon, r)->Draw(SlotX(i) + 55, 144);
        TPictures::Sprite(Pictures->SmallTrophies[static_cast<size_t>(i - 1)])->Draw(SlotX(i) + 42, 97);
        TrophyBlinks[static_cast<size_t>(i - 1)]->Draw();
    }
}

// Stacks the years spent at each site upwards from a base line. Earlier adventures show as a mark
// at their total height, the current one as coloured parts with an indicator and the number of
// years.
void TMapScreen::DrawTimeLine(const TPlayer& P) {
    TPictures::Sprite(Pictures->Timeline)->Draw(478, 5);
    TPictures::Sprite(Pictures->ConstrTime)->Draw(304, 545);
    const int pass = P.Pass - (Final ? 1 : 0);
    if (pass < 0)
        return;
    const double pixelsPerYear = UUtils::Config->ReadAttribute("PixelsPerYear").AsFloat();
    // A profile holds the years of three adventures.
    const int rows = std::min(pass, TPlayer::PassesWithYears - 1);
    for (int r = 0; r <= rows; ++r) {
        int t = 0;
        double years = 0;
        for (int i = 1; i <= TPlayer::SiteCount; ++i) {
            const double y = P.Years.at(static_cast<size_t>(i)).at(static_cast<size_t>(r));
            // Each part is rounded to whole pixels before it is added, so the parts meet without
            // gaps. At 8 pixels per year, 2.3 years give 18.4 and so 18 pixels.
            const int h = static_cast<int>(std::lrint(y * pixelsPerYear));
            t += h;
            years += y;
            if (r == pass && h > 0) {
                TSprite* fill = TPictures::Sprite(Pictures->Fills[static_cast<size_t>(i - 1)]);
                // The top is at 532 - t, with t already including this part. Heights of 40 and 25
                // give tops at 492 and 467. The source height is limited to that of the picture.
                fill->DrawRect(TRect{0, 0, fill->Width, std::min(fill->Height, h)}, 128, 483, 532 - t, 1, 0);
            }
        }
        if (r < pass) {
            TPictures::Sprite(Pictures->Marks[static_cast<size_t>(r)])->Draw(445, 524 - t);
        } else {
            TPictures::Sprite(Pictures->Indicator)->Draw(459, 525 - t);
            // The number is rounded from the sum of the years themselves, so the pixel rounding
            // above does not affect it.
            const std::string text = std::to_string(std::lrint(years));
            int w = 0;
            int h = 0;
            Font->TextExtent(text, w, h);
            // Right-aligned: the text ends at x = 493 whatever its width.
            Font->TextOut(text, 493 - w, 525 - t + 3);
        }
    }
}

// The iris closes on the site about to be played: the chosen pin in play-any, otherwise the
// player's current site.
void TMapScreen::GetFadeCentre(TPoint& Point) {
    const TPoint& s = At(SelectionPositions, PlayAny ? SelectedPin : Player()->Level);
    Point = TPoint{s.X + 8, s.Y + 8};
}

void TMapScreen::PlayClick(TGWidget* Sender) {
    // PinDblClick passes a pin here instead of the play button, so the sender's type has to be
    // tested.
    if (auto* button = dynamic_cast<TGButton*>(Sender))
        button->SetState(0);
    TPoint centre;
    GetFadeCentre(centre);
    Fader->Start(false, centre, 1.0, fkIris, 0);
    MenuTrack()->Fade(false, 0, 2.0);
    // Makes AfterDraw wait for the fader and then start the game, and keeps Escape from leaving
    // the map meanwhile. Show sets it back.
    PlayPressed = true;
    Manager->EnableInput(false);
}

void TMapScreen::ExitClick(TGWidget*) {
    // The final visit leads on to the congratulations; other visits return to the menu.
    if (Final)
        Manager->ShowCongratulations();
    else
        Manager->ShowMainMenu();
}

void TMapScreen::WMKeyDown(TWidgetMessage& Msg) {
    if (Msg.Data && *Msg.Data == vkEscape && !PlayPressed)
        ExitClick(this);
}

void TMapScreen::PinSelect(TGWidget* Sender) {
    // A toggle flips before its click fires: a click on the checked pin
    // unchecks it and does nothing else.
    auto* sender = dynamic_cast<TGToggleButton*>(Sender);
    if (!sender || !sender->Checked)
        return;
    const TPlayer& p = *Player();
    for (int i = 1; i <= 7; ++i) {
        // Skips the pins that can't be chosen. Those that can act as one group: choosing one
        // unchecks the rest.
        if (!(i < p.Level || p.Pass > 0))
            continue;
        TGToggleButton* pin = Pin(i);
        if (pin != Sender) {
            pin->SetChecked(false);
            continue;
        }
        SelectPin(i);
        if (Final) {
            // Compared with the level last asked for: the title still shows
            // the old one while a change fades.
            if (InfoLevel != i)
                ShowLevelInfo(false, i, 8);
        } else if (PlayAny && i != SelectedPin) {
            // AfterDraw passes this number to PlayLevel, so it changes together with the texts.
            SelectedPin = i;
            ShowLevelInfo(false, i, 1);
        }
    }
}

// Appends a key with the new position, so the ring keeps its picture and its remaining keys,
// including a wait for the road.
void TMapScreen::SelectPin(int APin) {
    PKey k = Selection->AddKey(0);
    k->X = At(SelectionPositions, APin).X + 7;
    k->Y = At(SelectionPositions, APin).Y + 7;
}

void TMapScreen::ShowPinNotice(TGWidget* Sender) {
    const int pin = PinNumber(Sender);
    if (pin == 0)
        return;
    // Ends a notice still running, so a second click shows its own notice at once instead of
    // queueing behind the first.
    PinNotice->ResetToCurrent();
    PKey k = PinNotice->AddKey(0);
    // In play-any the notice is bound to locked pins only, so "completed" is limited to the normal
    // game.
    k->SetSprite(MapFolder + (!PlayAny && pin < Player()->Level ? "completed" : "locked"));
    // The previous notice ended hidden with Alpha 0, so both have to be set back.
    k->Hidden = false;
    k->Alpha = 255;
    k->X = At(PinPositions, pin).X + 7;
    k->Y = At(PinPositions, pin).Y + 7;
    // Stays for one second and then fades during another.
    PinNotice->AddKey(1.0);
    k = PinNotice->AddKey(1.0);
    k->Hidden = true;
    k->Alpha = 0;
}

void TMapScreen::PinDblClick(TGWidget* Sender) {
    if (Final)
        return;
    if (PlayAny) {
        // Makes the pin the selected one first. A pin that PinSelect passes over does not become
        // SelectedPin, so the comparison below stops it from being started.
        PinSelect(Sender);
        if (Sender == Pin(SelectedPin))
            PlayClick(Sender);
    } else if (Sender == Pin(Player()->Level)) {
        PlayClick(Sender);
    }
}

void TMapScreen::PathFinished() {
    // The road has reached the new site, so its texts replace those of the finished one, with the
    // full fade and at sub-level 1.
    ShowLevelInfo(false, Player()->Level, 1);
}

int TMapScreen::GetShownLevel() {
    // Goes by the title now on screen, so during a change it gives the old site until the title is
    // swapped, unlike InfoLevel. Without a known title the result is -1.
    const std::string& shown = Title->GetCurrent().GetSpriteName();
    for (int i = 1; i <= 7; ++i)
        if (shown == MapFolder + "title" + UUtils::IntToStr2(i))
            return i;
    return -1;
}
