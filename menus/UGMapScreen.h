#pragma once
// The map between levels: the seven building sites as pins, the chosen
// site's information (photo, title, legend, the information scroll and the
// progress picture), the trophy shelf, the time line of the construction
// years and the historian. After a won level the site's trophy flies onto the
// shelf and the road to the next site is drawn with an arrow running along
// it. Play starts the next level (in play-any mode the chosen one) through an
// iris on its pin; after the last level of an adventure the map is shown in
// final mode and leads on to the congratulations.

#include "frame/UCore.h"
#include "frame/UScreens.h"
#include "platform/Types.h"

#include <array>
#include <memory>
#include <span>
#include <string>

class TFader;
class TFont;
class THistorian;
class TPlayer;

namespace UGMapScreen {

// Top-left of pin i (index i - 1).
inline constexpr std::array<TPoint, 7> PinPositions{
    {{170, 377}, {309, 311}, {146, 205}, {53, 195}, {152, 226}, {158, 249}, {69, 339}}};
// The ring of pin i stands centred at this + (7, 7), the iris of its level
// closes on this + (8, 8).
inline constexpr std::array<TPoint, 7> SelectionPositions{
    {{219, 379}, {400, 313}, {146, 206}, {86, 213}, {152, 227}, {158, 250}, {192, 341}}};

// One stretch of road, from pin i + 1 to pin i + 2: its picture's top-left,
// the direction in which it is wiped in (one of DirX, DirY is non-zero) and
// the offset added to every arrow position.
struct TPathRow {
    int OriginX;
    int OriginY;
    int DirX;
    int DirY;
    int ArrowOffX;
    int ArrowOffY;
};
inline constexpr std::array<TPathRow, 6> PathTable{{
    {224, 296, 1, 0, 0, 0},
    {154, 186, -1, 0, 0, 2},
    {95, 213, -1, 0, -5, -2},
    {91, 221, 1, 0, 0, -2},
    {152, 232, 0, 1, 0, 0},
    {162, 260, 0, 1, 0, 0},
}};

// The points the arrow follows on stretch i, relative to its origin.
std::span<const TPoint> PathPoints(int Stretch);

// The direction of (DX, DY) in turns, 0 up to 1: 0 is +X, 0.25 is +Y.
double PathAngle(double DX, double DY);
TPoint MakePoint(int X, int Y);

} // namespace UGMapScreen

class TMapScreen : public TMapScreenBase {
public:
    // The game starts once the screen's fader is done.
    bool PlayPressed = false;
    // Owned; drawn by AfterDraw, no child.
    std::unique_ptr<THistorian> Historian;
    bool PlayAny = false;
    // The pin chosen in play-any mode, 1..7.
    int SelectedPin = 1;
    // Children, owned by the widget tree.
    TGWidget* PinNotice = nullptr;
    TGWidget* Arrow = nullptr;
    TGWidget* PathImage = nullptr;
    TFader* Fader = nullptr;
    TGWidget* FlyingTrophy = nullptr;
    // The level given to the last Show; -1 when none was won just now.
    int JustCompletedLevel = -1;
    bool Final = false;
    TGWidget* InfoScroll = nullptr;
    TGWidget* InfoPicture = nullptr;
    TGWidget* InfoPercent = nullptr;
    // The glint over the shelf trophy of level i (index i - 1).
    std::array<std::unique_ptr<TAnimation>, 7> TrophyBlinks;
    // The years of the time line.
    std::unique_ptr<TFont> Font;

    explicit TMapScreen(IManager* Manager);
    ~TMapScreen() override;

    void Show(bool PlayAny, int Level, bool Final) override;
    void AfterDraw() override;

    void PlayClick(TGWidget* Sender);
    void ExitClick(TGWidget* Sender);
    void PinSelect(TGWidget* Sender);
    void ShowPinNotice(TGWidget* Sender);
    void PinDblClick(TGWidget* Sender);
    void PathFinished();

    void UpdateMap(bool Instant);
    // SubLevel 8 stands for a completed level.
    void ShowLevelInfo(bool Instant, int Level, int SubLevel);
    void SelectPin(int Pin);
    void GetFadeCentre(TPoint& Point);
    // The level whose title shows now; -1 when none.
    int GetShownLevel();
    // Wipes in the road from pin FromPin (1..6) to the next and runs the
    // arrow along it, Delay seconds from now, in Duration seconds.
    void AnimatePath(int FromPin, double Duration, double Delay);

    // Pin i, 1..7.
    TGToggleButton* Pin(int I) const;
    TGWidget* GetSelection() const { return Selection; }
    TGWidget* GetTitle() const { return Title; }
    // The level ShowLevelInfo was last asked for.
    int GetInfoLevel() const { return InfoLevel; }

protected:
    void WMKeyDown(TWidgetMessage& Msg) override;

private:
    struct TPictures;

    TPlayer* Player() const;
    // The pin number of Sender, 0 when it is none of the pins.
    int PinNumber(const TGWidget* Sender) const;
    void DrawShelf(const TPlayer& P);
    void DrawTimeLine(const TPlayer& P);

    IManager* Manager;
    std::unique_ptr<TPictures> Pictures;
    std::array<TGToggleButton*, 7> Pins{};
    TGWidget* Selection = nullptr;
    TGWidget* Photo = nullptr;
    TGWidget* Title = nullptr;
    TGWidget* Legend = nullptr;
    TGButton* PlayButton = nullptr;
    int InfoLevel = -1;
};
