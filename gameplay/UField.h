#pragma once
// The board of one sub-level: 10 x 10 cells with their tile layers, the
// elements standing on them (boxes, marbles and specials), the fireballs of
// exploding specials, the super bonus's delayed kills and the floating
// scores. The board reads its map and its refill rules from the sub-level's
// configuration element, finds and kills lines of equal marbles, sets off
// specials, lets the elements fall and refills the empty cells.
//
// Cells are addressed (Row, Col), rows from the top, columns from the left;
// a cell position held in one point has X = column and Y = row. Cell (Row,
// Col) has its top-left pixel at (220 + 50 Col, 20 + 50 Row).
//
// The board reaches the game screen only through IGameScreen and the manager
// only through IManager; it owns every element, fireball and animation it
// makes, so a board freed in the middle of a turn frees all of them.

#include "engine/UAnimation.h"
#include "engine/UParticleExplosion.h"
#include "platform/Types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IGameScreen;
class IManager;
class TSequence;

using TElementKind = uint8_t;
inline constexpr TElementKind ekBox = 0;
inline constexpr TElementKind ekMarble = 1;
inline constexpr TElementKind ekSpecial = 2;

// A box, marble or special on the board. Drawn at its key position, anchored
// at its top-left corner. Its sub-animations have the element as parent.
class TElement : public TAnimation {
public:
    TElementKind Kind = ekBox;
    // Marbles and boxes: the sprite index of their pictures; specials: the level 1, 2 or 3.
    int Value = 0;
    // Killed; waits to be freed. Set once, never cleared.
    bool Dying = false;
    std::unique_ptr<TAnimation> LightAnim; // specials: the light behind the special
    std::unique_ptr<TAnimation> HoverAnim; // marbles: the glint under the mouse
    std::unique_ptr<TAnimation> GlowAnim;  // boxes: the glow behind the box
    std::unique_ptr<TAnimation> WaveAnim;  // marbles: the glint of the idle blink wave

    // Each places the element at Cell (X = column, Y = row).
    static std::unique_ptr<TElement> CreateMarble(int Value, TPoint Cell);
    static std::unique_ptr<TElement> CreateBox(int Value, TPoint Cell);
    // The special fades in over 0.1 s; its light plays, then holds its last
    // frame for 10 to 15 s (drawn once per special), for ever.
    static std::unique_ptr<TElement> CreateSpecial(int Level, TPoint Cell);

    void Init(TElementKind Kind, int Value, TPoint Cell);
    // The idle loop of its plain picture.
    void DescribeNormal();
    // The "sel" picture; a box fails with "DescribeSelect failed".
    void DescribeSelect();
    // The "kill" picture, not looping; a box fails with "DescribeKill failed".
    void DescribeKill();
    // A hop of at most 50 x Amount pixels up and back, 0.4 s.
    void Shake(double Amount);
    // Clears the keys of the light, the hover glint and the element itself,
    // which then has no sprite and is not drawn.
    void StopAnimations();
    // Once per element: the kill frames play once, then it is hidden (a box at once).
    void MarkDying();
    // Falls straight down to Target, speeding up, with a small dip at the
    // end; Sound plays when it lands. Sideways or upwards fails with
    // "FallIntoCell failed".
    void FallIntoCell(TPoint Target, const std::string& Sound);
    // The swap: from the last key's position to Target's cell (X = column,
    // Y = row) in 0.27 s, or there and back in 0.495 s when Back; then the
    // plain picture.
    void MoveTo(TPoint Target, bool Back);
    // The glint of a resting marble under the mouse, then a pause of 0.5 to
    // 1 s; nothing while the last glint runs or the marble shows another
    // picture than its plain one.
    void HoverBlink();
};

// The fireball of an exploding special: it flies one cell per 0.2 s along a
// row or a column, weaving a little from side to side.
class TFireBall : public TAnimation {
public:
    int Level = 1;
    // The direction in cells: one of them is +1 or -1, the other 0.
    int DX = 0;
    int DY = 0;
    // The angle of the sideways wobble.
    double Phase = 0;

    // At the centre of Cell (X = column, Y = row).
    TFireBall(int Level, TPoint Cell, int DX, int DY);
    // Sends it one cell on over 0.2 s.
    void Step();
};

struct TCell {
    // The tile picture now shown; reassigned from TileIndex every frame; not owned.
    TSequence* TileSprite = nullptr;
    // Fades out the cell's previous tile picture after a kill.
    std::unique_ptr<TAnimation> TileFade;
    std::unique_ptr<TElement> Element;
    // Tile layers left; 0 is a cleared cell. Also selects the tile picture.
    int TileIndex = 0;
    // Not part of the board: no tile, never an element, never filled.
    bool Hole = false;
    // Boxes may appear here when the board refills.
    bool BlockSpawn = false;
    std::array<std::unique_ptr<TAnimation>, 4> Dust;
    std::unique_ptr<TParticleExplosion> Explosion;
};

struct TBlockSchedule {
    bool Done = false;    // released
    double Threshold = 0; // percent of cleared cells at which it is released
    int SpriteIndex = 0;  // the box's picture, 1 or 2
};

struct TPendingSpecial {
    int Col = 0;
    int Row = 0;
    int Level = 0;
};

struct TDelayedKill {
    int Row = 0;
    int Col = 0;
    double Delay = 0; // seconds left
    bool Done = false;
};

class TField {
public:
    static constexpr int FieldSize = 10;
    static constexpr int CellSize = 50;
    static constexpr int FieldLeft = 220;
    static constexpr int FieldTop = 20;
    // Box pictures exist for sprite indexes 1 and 2.
    static constexpr int BoxKinds = 2;

    // [Row][Col].
    std::array<std::array<TCell, FieldSize>, FieldSize> Cells;
    // Turn-cycle state 0..12; 0 until the board is started. The game screen reads it.
    uint8_t State = 0;
    TPoint Sel1;
    TPoint Sel2;
    // Specials earned by the last combination search, created when the dying elements are gone.
    std::vector<TPendingSpecial> PendingSpecials;
    // Flying fireballs; a finished one leaves an empty slot; emptied when every slot is empty.
    std::vector<std::unique_ptr<TFireBall>> FireBalls;
    // Kills scheduled by the super bonus.
    std::vector<TDelayedKill> DelayedKills;
    // Set by the game screen while play is paused or a tip is shown: nothing advances.
    bool Paused = false;
    IGameScreen* Owner = nullptr;
    // The boxes the sub-level releases during refills.
    std::vector<TBlockSchedule> Blocks;
    // The highest tile layer count that has a picture.
    int MaxTile = 0;
    int MouseX = 0;
    int MouseY = 0;
    bool ButtonDown = false;
    std::vector<std::unique_ptr<TAnimation>> ScoreFloats;
    int ReshufflePhase = 0;
    // Specials of level 1 and 2 exploded since the last super bonus came.
    int SpecialsSinceBonus = 0;
    // 0 playing, 1 sub-level lost, 2 sub-level won.
    uint8_t FinishMode = 0;
    double HintTimer = 0;
    std::unique_ptr<TAnimation> HintAnim;
    IManager* Manager = nullptr;
    // A box has come in a refill.
    bool BoxSpawned = false;
    // The cell killed last; X (column) -1 while none.
    TPoint LastKilled{-1, -1};
    // The column of the last box released; -1 while none.
    int LastBlockCol = -1;
    int EggPhase = 0;
    bool EggPending = false;
    // Specials exploded since the board was last idle.
    int ExplodedSpecials = 0;
    // The game screen's count of failed attempts at this sub-level; picks the refill set.
    int FailCount = 0;
    // Seconds to the next idle blink wave.
    double BlinkTimer = 0;

    // Reads "TimeToBlink" and loads the sub-level's map (LoadField).
    TField(IGameScreen* Owner, IManager* Manager, int FailCount);
    ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    // --- geometry ---------------------------------------------------------------
    // The top-left pixel of cell (Row, Col), or of Cell (X = column, Y = row).
    static TPoint CellToPixel(int Row, int Col);
    static TPoint CellToPixel(TPoint Cell);
    // The cell under a pixel (X = column, Y = row), by floor division: pixels
    // left of or above the board give negative indexes.
    static TPoint PixelToCell(int X, int Y);
    static bool InField(int Row, int Col);

    // --- the map and drawing ----------------------------------------------------
    // Builds the cells from the sub-level's "Field" and "Block" entries and
    // checks the indexes the sub-level uses (map digits, "P" sets and box
    // pictures), naming the sub-level in the failure.
    void LoadField();
    // Once per frame: tiles, the turn cycle, elements, explosions and dust,
    // fireballs and delayed kills, the hint, the floating scores.
    void Draw();
    void DrawBackground();

    // --- combinations, kills and specials ------------------------------------------
    // True when the board holds a group of 3 or more equal marbles in lines;
    // unless CheckOnly, kills and scores the groups and (with AllowSpecials)
    // queues the specials they earn.
    bool FindCombinations(bool AllowSpecials, bool CheckOnly);
    void KillCell(int Row, int Col, bool Shake, bool Explode, bool ClearTile);
    // Five bricks from a cell (X = column, Y = row) that still has tile layers.
    void EmitBricks(TPoint Cell);
    // Sets off the special standing in the cell, with its points.
    void TriggerSpecial(int Row, int Col);
    void ApplySpecial(int Level, int Row, int Col);
    void AddFireBall(std::unique_ptr<TFireBall> FireBall);
    void UpdateFireBalls();
    void UpdateDelayedKills();
    // A floating score picture centred at the pixel.
    void ShowScore(int X, int Y, int Points);
    bool IsKind(int Row, int Col, TElementKind Kind) const;
    void FreeDying();
    void SpawnSpecials();

    // --- collapse and refill -----------------------------------------------------
    // Every element falls down its column past holes into the lowest free cells.
    void Collapse();
    // Fills every fillable cell; AvoidMatches only for the first fill.
    void SpawnNewElements(bool AvoidMatches);
    // The sprite index of a new marble.
    int RandomElementSprite();

    // --- the turn cycle -------------------------------------------------------------
    // Run by Draw: the turn cycle (every frame while not paused) and the hand-over
    // of a box to the carrier (in state 1).
    void Update();
    // Hands the first box of the lowest row to the carrier when it is free.
    bool CollectBox();
    // From state 0 only, else "TField.Start failed!": the first fill, then a search.
    void Start();
    // 1 the sub-level is lost, 2 it is won; the board scatters at its next rest.
    void SetFinishMode(uint8_t Mode);
    // No cell of the board has a tile layer left.
    bool IsCleared() const;
    // The share of the board's cells without tile layers (1 for a board of holes).
    double ClearedFraction() const;
    // The boxes standing in the lowest row that is not all holes.
    int CountBottomBoxes() const;
    bool HasSpecial() const;
    // One step of the recolouring by ReshufflePhase: the spin up, then the
    // new colours and the spin down.
    void Reshuffle();
    // The same two steps by EggPhase for the marbles of the easter egg's element.
    void EasterEggStep();
    // Boxes and specials vanish; marbles play their kill picture while they
    // fly 200 pixels up (Up) or down.
    void ScatterElements(bool Up);

    // --- input, hints, tips and the idle blink ------------------------------------------
    // The mouse: a press chooses the cell under the last position received;
    // moving with the button held onto another cell chooses that one.
    void MouseDown();
    void MouseUp();
    void MouseMove(int X, int Y);
    // The first cell (state 1): not a box or a hole.
    void SelectCell(int Row, int Col);
    // The second cell (state 4): a neighbour is swapped, valid or refused;
    // any other cell but a box cancels the choice.
    void SelectSecond(int Row, int Col);
    // A swap that makes a line: the element in (Row1, Col1) moves to (Row2, Col2).
    bool FindMove(int& Row1, int& Col1, int& Row2, int& Col2);
    // A sparkle circling the cell's centre every 3 s.
    void ShowHint(int Row, int Col);
    // Counts down to the next glint wave over every marble, started in state 1.
    void UpdateBlink();
    // The seconds after a wave's start at which it reaches the cell:
    // 0 radial, 1 spiral (both from the centre), 2 diagonal, 3 snake (both
    // from the top-left corner).
    static double BlinkDelay(int Kind, int Row, int Col);

private:
    // Every element's animation is finished.
    bool ElementsAtRest() const;
    // The steps of a board at rest (states 1 and 4).
    void RestSteps();
    // A valid swap has ended: its specials go off and its lines die.
    void SwapEffects();
    // The tips that point at the board at rest.
    void ShowBoardTips();
    // Tip TipNo through the current player's queue, centred on the screen,
    // its arrow at (ArrowX, ArrowY).
    void OfferTip(int TipNo, uint8_t Flags, int ArrowX, int ArrowY, int ArrowDistance);
    // The lowest row holding a cell that is not a hole; -1 for a board of holes.
    int BottomRow() const;
    // Moving the element of cell From to cell To (X = column, Y = row) makes a line there.
    bool TestSwap(TPoint From, TPoint To, bool BoardHasLine);
    // The last move found over neighbouring pairs in one orientation.
    bool ScanMoves(bool Vertical, bool BoardHasLine, TPoint& From, TPoint& To);
    // Cell (Row, Col) belongs to a line of three equal marbles.
    bool InLine(int Row, int Col) const;
    // The current player has earned the easter egg.
    bool PlayerHasEasterEgg() const;
    // "level L, sub-level S" of the owner, for failures.
    std::string SubLevelName() const;
    void CheckRefillSets() const;
    // The digits of the refill set in force: the "P" attribute for the most
    // failed attempts up to FailCount; empty when there is none.
    std::string RefillSet() const;
    // The sprite index of "Element" item Item, or its easter-egg replacement.
    int NewMarbleSprite(int Item) const;
    void ExplodeCell(int Row, int Col);
    void DrawElements();
};

namespace UField {

// The 100 cell characters of a map text, row by row from the top, each row
// left to right; tabs, line ends and spaces do not count. Any other count
// fails with "Invalid Field format".
std::array<char, 100> ParseFieldText(const std::string& Text);

// The text of a floating score's picture: IntToStr2 with one more leading
// "0" below 100 (5 gives "005", 150 gives "150").
std::string ScoreText(int Points);

// Plays a sound of the sound engine by id.
void PlaySound(const std::string& Id);

} // namespace UField
