/*
 * Runs a match-three board of 10 by 10 cells, each with tile layers and at most one element. Mouse
 * input selects and swaps; Draw calls Update, which moves a state machine on once the elements
 * have finished their keys: kills, specials, collapse, refill, and back to rest in state 1. A step
 * changes the grid at once and appends keys that show the change afterwards. Killed elements stay
 * in their cells, marked as dying, until FreeDying, which waits for fireballs and delayed kills to
 * run out.
 */
#include "gameplay/UField.h"

#include "engine/UConfig.h"
#include "engine/UD3DDevice.h"
#include "engine/USoundEngine.h"
#include "engine/USprite.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "frame/UCore.h"
#include "frame/UPlayer.h"
#include "frame/UTips.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int N = TField::FieldSize;

// Floor division (rounds towards minus infinity), for b > 0.
int FloorDiv(int a, int b) {
    // Plain division cuts towards zero, so -1 / 50 would be 0 and a mouse just left of the board
    // would land in column 0. Corrected it gives -1, which InField rejects; -50 / 50 has no
    // remainder and stays -1.
    const int q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// A root attribute read by name as an integer (a missing one fails).
int RootInt(const char* Name) {
    return UUtils::Config->ReadAttribute(Name).AsInteger();
}

std::string ElementSprite(const char* Base, int Value, const char* Suffix = "") {
    return std::string("elements/") + Base + UUtils::IntToStr2(Value) + Suffix;
}

// The attribute names "P" followed by decimal digits.
bool IsRefillSetName(const char* Name) {
    // A bare "P" or a name such as "Px" is no set name, so CheckRefillSets leaves the values of
    // such attributes alone.
    if (Name[0] != 'P' || Name[1] == '\0')
        return false;
    for (const char* p = Name + 1; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

} // namespace

// --- UField ----------------------------------------------------------------------

namespace UField {

// White space is skipped, so the map may be laid out in rows. Exactly 100 other characters are
// required: the 101st fails before it could be written past the array, and a shorter text fails at
// the end.
std::array<char, 100> ParseFieldText(const std::string& Text) {
    std::array<char, 100> cells{};
    size_t count = 0;
    for (char c : Text) {
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ')
            continue;
        if (count == cells.size())
            UUtils::RaiseError("Invalid Field format");
        cells[count++] = c;
    }
    if (count != cells.size())
        UUtils::RaiseError("Invalid Field format");
    return cells;
}

// Pads to the three digits of the score picture names: 50 becomes "050", 150 stays as it is.
std::string ScoreText(int Points) {
    const std::string text = UUtils::IntToStr2(Points);
    return Points < 100 ? "0" + text : text;
}

void PlaySound(const std::string& Id) {
    TOLVANE_ASSERT_MSG(USoundEngine::SoundEngine != nullptr, "PlaySound: no sound engine");
    USoundEngine::SoundEngine->GetSound(Id)->Play();
}

} // namespace UField

// --- TElement --------------------------------------------------------------------

std::unique_ptr<TElement> TElement::CreateMarble(int Value, TPoint Cell) {
    // Marbles are the kind that gets HoverAnim and WaveAnim; boxes and specials leave them null,
    // which is why the code that uses them tests the pointers first.
    auto e = std::make_unique<TElement>();
    e->HoverAnim = std::make_unique<TAnimation>();
    e->WaveAnim = std::make_unique<TAnimation>();
    e->HoverAnim->Parent = e.get();
    e->WaveAnim->Parent = e.get();
    e->Init(ekMarble, Value, Cell);
    return e;
}

std::unique_ptr<TElement> TElement::CreateBox(int Value, TPoint Cell) {
    auto e = std::make_unique<TElement>();
    e->GlowAnim = std::make_unique<TAnimation>();
    e->GlowAnim->Parent = e.get();
    TKey* k = e->GlowAnim->LastKey();
    k->SetSprite(ElementSprite("box", Value, "light"));
    k->Alpha = 150;
    k->BlendMode = bmAdditive;
    k->AnimateAfterEnd = true;
    k->FrameSpeed = 25;
    k->Anchor = akCentre;
    // The middle of a 50 pixel cell, counted from the element's own corner, since the element is
    // the glow's Parent.
    k->X = 25;
    k->Y = 25;
    k->Scale = 1.05;
    e->Init(ekBox, Value, Cell);
    return e;
}

std::unique_ptr<TElement> TElement::CreateSpecial(int Level, TPoint Cell) {
    auto e = std::make_unique<TElement>();
    e->LightAnim = std::make_unique<TAnimation>();
    TAnimation& light = *e->LightAnim;
    light.Parent = e.get();
    TKey* base = light.LastKey();
    base->SetSprite(ElementSprite("bonuslight", Level));
    base->BlendMode = bmAdditive;
    base->FrameSpeed = 10;
    base->Anchor = akPivot;
    // The light picture is larger than its cell. With a width of 90 the pivot lies 20 pixels in,
    // which centres the light over the cell.
    base->SetPivot((base->Width - 50) / 2.0, (base->Height - 50) / 2.0);
    // The frames once, then the last frame held; the two repeat for ever.
    auto first = light.AddKey(0);
    first->Frame = 0;
    // The small cut keeps this key on the last frame: 12 frames at 10 per second make 1.2 s, and
    // the full time would already count on to the next frame. The random hold that follows keeps
    // several specials from flashing in step.
    light.AddKey(first->FrameCount * first->FrameDuration() - 0.00001);
    auto held = light.AddStill(UUtils::RandomFloat(10, 15));
    light.LoopRange(&*first, &*held);

    e->Init(ekSpecial, Level, Cell);
    auto hidden = e->AddKey(0);
    hidden->Alpha = 0;
    auto shown = e->AddKey(0.1);
    shown->Alpha = 255;
    return e;
}

void TElement::Init(TElementKind Kind_, int Value_, TPoint Cell) {
    Kind = Kind_;
    Value = Value_;
    Dying = false;
    DescribeNormal();
    const TPoint p = TField::CellToPixel(Cell);
    auto k = AddKey(0);
    k->X = p.X;
    k->Y = p.Y;
}

// Appends a key of no length that puts the plain picture back and keeps the position of the key
// before. The picture follows Value as it is now, so a recolouring has to set Value before it
// calls this.
void TElement::DescribeNormal() {
    const char* base = Kind == ekBox ? "box" : Kind == ekMarble ? "marble" : "bonus";
    auto k = AddKey(0);
    k->SetSprite(ElementSprite(base, Value));
    k->Frame = 0;
    k->FrameSpeed = 10;
    k->AnimateAfterEnd = true;
}

// Boxes are refused here and again in DescribeKill; SelectCell and MarkDying turn them away before
// they get this far. The glint is cleared because its picture fits only the plain marble.
void TElement::DescribeSelect() {
    if (Kind == ekBox)
        UUtils::RaiseError("DescribeSelect failed");
    const bool marble = Kind == ekMarble;
    auto k = AddKey(0);
    k->SetSprite(ElementSprite(marble ? "marble" : "bonus", Value, "sel"));
    k->Frame = 0;
    k->FrameSpeed = marble ? 30 : 10;
    k->AnimateAfterEnd = true;
    if (HoverAnim)
        HoverAnim->ClearKeys();
}

void TElement::DescribeKill() {
    if (Kind == ekBox)
        UUtils::RaiseError("DescribeKill failed");
    auto k = AddKey(0);
    k->SetSprite(ElementSprite(Kind == ekMarble ? "marble" : "bonus", Value, "kill"));
    k->Frame = 0;
    k->FrameSpeed = 40;
    k->AnimateAfterEnd = false;
    if (HoverAnim)
        HoverAnim->ClearKeys();
}

// A hop of eleven keys over 0.4 s along the root of a sine. The top comes at i = 5, 50 * Amount
// pixels up, so 0.5 lifts by 25. The constant has to stay just below pi: above it, the sine at i =
// 10 would be negative and its root no number. As it is, the hop ends within a hundredth of a
// pixel of y0.
void TElement::Shake(double Amount) {
    const double y0 = LastKey()->Y;
    for (int i = 0; i <= 10; ++i) {
        auto k = AddKey(i == 0 ? 0 : 0.04);
        k->Y = y0 - std::sqrt(std::sin(i * 3.1415926 * 0.1)) * 50 * Amount;
    }
}

void TElement::StopAnimations() {
    if (LightAnim)
        LightAnim->ClearKeys();
    if (HoverAnim)
        HoverAnim->ClearKeys();
    ClearKeys();
}

// The flag makes a second kill of the same element do nothing, for instance when a fireball
// crosses a group that has just been matched. A box goes straight to the hidden key, because the
// carrier shows it from then on.
void TElement::MarkDying() {
    if (Dying)
        return;
    Dying = true;
    if (LightAnim)
        LightAnim->ClearKeys();
    if (Kind != ekBox) {
        DescribeKill();
        PlayFrames(false);
    }
    auto k = AddKey(0);
    k->Hidden = true;
}

// The element's last key must lie in the target's column and above the target; standing on it
// already is an error too. Collapse therefore skips elements that do not move, and the refill
// starts its elements above the board.
void TElement::FallIntoCell(TPoint Target, const std::string& Sound) {
    const TPoint t = TField::CellToPixel(Target);
    const TKey* last = LastKey();
    if (std::abs(last->X - t.X) > 0.00001 || last->Y >= t.Y)
        UUtils::RaiseError("FallIntoCell failed");
    double y = last->Y;
    DescribeNormal();
    // The speed is in pixels per step of 0.05 s and grows by 3 up to a random limit. A drop of one
    // cell runs 15, 33 and then 54, which is held at 50, so it lands after 0.15 s; the dip and the
    // return add 0.1 s. The landing sound hangs on the very last key.
    double v = 15;
    const double top = UUtils::RandomFloat(40, 50);
    bool landed = false;
    while (!landed) {
        y += v;
        v += 3;
        if (v > top)
            v = top;
        if (y >= t.Y) {
            y = t.Y;
            landed = true;
        }
        auto k = AddKey(0.05);
        k->X = t.X;
        k->Y = std::nearbyint(y);
    }
    auto dip = AddKey(0.05);
    dip->Y = y + UUtils::Random(10);
    auto back = AddKey(0.05);
    back->Y = y;
    auto sound = AddKey(0);
    sound->Sound = Sound;
}

// The squared sine is 0 at i = 0, 1 at i = 5 and 0 again at i = 10. A valid swap stops after step
// 5, on the target; a refused one runs on to step 10 and so comes back by itself. For a 50 pixel
// move, step 2 stands at about 17 pixels.
void TElement::MoveTo(TPoint Target, bool Back) {
    const TKey* last = LastKey();
    const double x0 = last->X;
    const double y0 = last->Y;
    const TPoint p1 = TField::CellToPixel(Target);
    const int n = Back ? 10 : 5;
    for (int i = 0; i <= n; ++i) {
        const double s = std::sin(i * 3.1415926 * 0.1);
        auto k = AddKey(0.045);
        k->X = x0 + (p1.X - x0) * s * s;
        k->Y = y0 + (p1.Y - y0) * s * s;
    }
    DescribeNormal();
}

// Called on each unpaused frame while the mouse is over the cell. The test for a finished
// HoverAnim stops the glint from restarting all the time, and since the hidden key at its end
// lasts 0.5 to 1 s, the glints come with a pause between them.
void TElement::HoverBlink() {
    if (Kind != ekMarble || Dying || !HoverAnim || !HoverAnim->IsFinished())
        return;
    // Not while it is chosen, dying or spinning.
    if (GetCurrent().GetSpriteName() != ElementSprite("marble", Value))
        return;
    TAnimation& glint = *HoverAnim;
    glint.ClearKeys();
    TKey* k = glint.LastKey();
    k->SetSprite(ElementSprite("marble", Value, "symblink"));
    k->BlendMode = bmAdditive;
    k->Alpha = 160;
    k->FrameSpeed = 30;
    glint.PlayFrames(false);
    glint.AddKey(0)->Hidden = true;
    glint.AddKey(UUtils::RandomFloat(0.5, 1.0));
    glint.Parent = this;
}

// --- TFireBall -------------------------------------------------------------------

TFireBall::TFireBall(int Level_, TPoint Cell, int DX_, int DY_) : Level(Level_), DX(DX_), DY(DY_) {
    // The keys hold the ball's centre, so UpdateFireBalls can turn the last key straight back into
    // a cell. There is no flight key yet: the ball counts as finished and gets its first Step from
    // UpdateFireBalls.
    const TPoint p = TField::CellToPixel(Cell);
    TKey* k = LastKey();
    k->X = p.X + 25;
    k->Y = p.Y + 25;
    k->Anchor = akCentre;
    k->SetSprite("stuff/fireball" + UUtils::IntToStr2(Level));
}

void TFireBall::Step() {
    Phase += 2.0;
    auto start = AddKey(0);
    start->Frame = 0;
    double x = start->X + 50 * DX;
    double y = start->Y + 50 * DY;
    // The swing goes across the flight and adds up from step to step. With Phase moving on by 2
    // each time, the sum stays below 15 / sin(1), about 18 pixels. That is less than the 25 to the
    // cell's border, so the position still falls into the right row or column.
    if (DX == 0)
        x += std::sin(Phase) * 15;
    else
        y += std::sin(Phase) * 15;
    auto end = AddKey(0.2);
    end->X = x;
    end->Y = y;
    end->Frame = std::max(0, end->FrameCount - 1);
}

// --- TField: geometry ------------------------------------------------------------

TPoint TField::CellToPixel(int Row, int Col) {
    return TPoint{FieldLeft + CellSize * Col, FieldTop + CellSize * Row};
}

TPoint TField::CellToPixel(TPoint Cell) {
    // A TPoint holds the column in X and the row in Y, while the two-number form takes the row
    // first.
    return CellToPixel(Cell.Y, Cell.X);
}

TPoint TField::PixelToCell(int X, int Y) {
    // The result may lie outside the board; callers test it with InField before they index Cells.
    return TPoint{FloorDiv(X - FieldLeft, CellSize), FloorDiv(Y - FieldTop, CellSize)};
}

bool TField::InField(int Row, int Col) {
    return Row >= 0 && Row < N && Col >= 0 && Col < N;
}

// --- TField: construction and the map -------------------------------------------------

TField::TField(IGameScreen* Owner_, IManager* Manager_, int FailCount_)
    : Owner(Owner_), Manager(Manager_), FailCount(FailCount_) {
    State = 0;
    FinishMode = 0;
    Paused = false;
    ScoreFloats.clear();
    // An X of -1 means that nothing has been killed yet, which ShowBoardTips tests. The -1 in
    // LastBlockCol matches no column, so the first box may enter anywhere.
    LastKilled = TPoint{-1, -1};
    LastBlockCol = -1;
    BlinkTimer = UUtils::StrToFloatComma(UUtils::Config->ReadAttribute("TimeToBlink").AsString());
    LoadField();
}

TField::~TField() = default;

std::string TField::SubLevelName() const {
    return "level " + std::to_string(Owner->GetLevel()) + ", sub-level " +
           std::to_string(Owner->GetSubLevel());
}

// Tests every digit of every refill set while the board is being built, because
// RandomElementSprite later uses the digits as item numbers without a check. Items count from 0: a
// list of four allows the digits 0 to 3.
void TField::CheckRefillSets() const {
    const IXMLSubLevelType* node = Owner->GetSubLevelNode();
    const int count = node->Get_Element()->Count();
    for (pugi::xml_attribute a : node->Node().attributes()) {
        if (!IsRefillSetName(a.name()))
            continue;
        for (const char* p = a.value(); *p; ++p)
            if (*p < '0' || *p > '9' || *p - '0' >= count)
                UUtils::RaiseError("TField.LoadField failed (" + SubLevelName() + "): \"" + a.name() +
                                   "\" holds \"" + std::string(1, *p) +
                                   "\", which names no \"Element\" item (the list has " +
                                   std::to_string(count) + ")");
    }
}

void TField::LoadField() {
    const IXMLSubLevelType* node = Owner->GetSubLevelNode();
    const std::string folder = Owner->GetLevelFolder();
    CheckRefillSets();

    // The highest layer that has a picture, with 'a' as layer 0: "fielda" to "fieldc" give 2.
    // Letters in between may lack a picture; such a layer draws no tile.
    MaxTile = 0;
    for (int i = 0; i < 26; ++i)
        if (USpritePool::SpritePool->FindSequence(folder + "field" + static_cast<char>('a' + i)) &&
            MaxTile < i)
            MaxTile = i;

    Blocks.clear();
    const IXMLBlockTypeList* blocks = node->Get_Block();
    for (int i = 0; i < blocks->Count(); ++i) {
        const IXMLBlockType* b = blocks->Get_Item(i);
        TBlockSchedule s;
        s.Done = false;
        // Drawn once for each board, in percent of cleared cells, and compared in
        // SpawnNewElements.
        s.Threshold = UUtils::RandomFloat(b->Get_LowerBound(), b->Get_UpperBound());
        s.SpriteIndex = b->Get_SpriteIndex();
        if (s.SpriteIndex < 1 || s.SpriteIndex > BoxKinds)
            UUtils::RaiseError("TField.LoadField failed (" + SubLevelName() + "): \"Block\" item " +
                               std::to_string(i) + " has \"SpriteIndex\" " + std::to_string(s.SpriteIndex) +
                               "; box pictures exist for 1 and 2");
        Blocks.push_back(s);
    }

    const std::array<char, 100> map = UField::ParseFieldText(node->Get_Field()->Text());

    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            Cells[r][c] = TCell{};
            if (map[r * N + c] == '@')
                Cells[r][c].BlockSpawn = true;
        }
    for (auto& row : Cells)
        for (TCell& cell : row) {
            // Holes get these animations too, because Draw runs over all cells without testing the
            // pointers.
            cell.TileFade = std::make_unique<TAnimation>();
            cell.Explosion = std::make_unique<TParticleExplosion>();
            for (auto& d : cell.Dust)
                d = std::make_unique<TAnimation>();
        }

    const bool solid = node->Get_Field()->Get_SolidCellsByDefault() != 0;
    const IXMLElementTypeList* elements = node->Get_Element();
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            TCell& cell = Cells[r][c];
            // TileIndex is the number of layers left to clear. One of the two values, 1 or
            // MaxTile, is the default of the sub-level, and '$' gives a cell the other one.
            cell.TileIndex = solid ? MaxTile : 1;
            const char ch = map[r * N + c];
            const TPoint at{c, r};
            switch (ch) {
            case '.':
            case '@':
                break;
            case '#':
                cell.Hole = true;
                break;
            case '$':
                cell.TileIndex = solid ? 1 : MaxTile;
                break;
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7': {
                // The digit is the item's index, so a list of four items allows 1 to 3 on the map.
                // Item 0 has no map character and comes in by refill or recolouring.
                const int d = ch - '0';
                if (d >= elements->Count())
                    UUtils::RaiseError("TField.LoadField failed (" + SubLevelName() + "): map digit " +
                                       std::string(1, ch) + " names no \"Element\" item (the list has " +
                                       std::to_string(elements->Count()) + ")");
                cell.Element = TElement::CreateMarble(elements->Get_Item(d)->Get_SpriteIndex(), at);
                break;
            }
            case 'a':
            case 'b':
            case 'c':
                cell.Element = TElement::CreateSpecial(ch - 'a' + 1, at);
                break;
            case 'x':
            case 'y':
                cell.Element = TElement::CreateBox(ch - 'x' + 1, at);
                break;
            default:
                UUtils::RaiseError(std::string("Unknown element type: \"") + ch + "\"");
            }
        }
}

// --- TField: drawing --------------------------------------------------------------------

void TField::DrawBackground() {
    const std::string folder = Owner->GetLevelFolder();
    std::array<TSequence*, 26> tiles{};
    for (int i = 0; i <= MaxTile; ++i)
        tiles[i] = USpritePool::SpritePool->FindSequence(folder + "field" + static_cast<char>('a' + i));
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            TCell& cell = Cells[r][c];
            if (cell.Hole)
                continue;
            // A count of layers above the highest picture shows no tile.
            cell.TileSprite =
                cell.TileIndex >= 0 && cell.TileIndex <= MaxTile ? tiles[cell.TileIndex] : nullptr;
            if (cell.TileSprite && cell.TileSprite->SpriteCount() > 0) {
                const TPoint p = CellToPixel(r, c);
                // A layer picture spans the whole board, and each cell cuts out its own part.
                // TileSprite is kept in the cell because KillCell needs it to fade out the layer
                // last drawn there.
                const TRect src{CellSize * c, CellSize * r, CellSize * (c + 1), CellSize * (r + 1)};
                cell.TileSprite->GetSprite(0)->DrawRect(src, 255, p.X, p.Y, 1, bmNormal);
            }
            // The layer just taken off fades above the one that now shows beneath it.
            cell.TileFade->Draw();
        }
}

// Glows and lights are drawn in passes of their own before the elements, so that a light larger
// than its cell lies under the neighbours and not over them.
void TField::DrawElements() {
    const auto drawPaused = [this](TAnimation* a) {
        if (!a)
            return;
        a->SetPaused(Paused);
        a->Draw();
    };
    for (auto& row : Cells)
        for (TCell& cell : row)
            if (cell.Element && cell.Element->Kind == ekBox)
                drawPaused(cell.Element->GlowAnim.get());
    for (auto& row : Cells)
        for (TCell& cell : row)
            if (cell.Element && cell.Element->Kind == ekSpecial)
                drawPaused(cell.Element->LightAnim.get());
    for (auto& row : Cells)
        for (TCell& cell : row)
            if (TElement* e = cell.Element.get()) {
                drawPaused(e);
                drawPaused(e->HoverAnim.get());
                drawPaused(e->WaveAnim.get());
            }
}

void TField::Draw() {
    DrawBackground();
    if (!Paused) {
        Update();
    } else {
        // A release that a tip or a dialog took never reaches the board.
        ButtonDown = false;
    }
    // Tested only at rest, when no other step is about to change the bottom row. State 7 then
    // frees the box's cell and leads through collapse and refill.
    if (State == 1 && CollectBox())
        State = 7;
    DrawElements();
    for (auto& row : Cells)
        for (TCell& cell : row) {
            cell.Explosion->Draw();
            for (auto& d : cell.Dust)
                d->Draw();
        }
    if (!Paused) {
        UpdateFireBalls();
        UpdateDelayedKills();
    }
    if (HintAnim)
        HintAnim->Draw();
    // A finished floating score is never drawn again, so it is dropped.
    for (auto& s : ScoreFloats)
        if (!s->IsFinished())
            s->Draw();
    std::erase_if(ScoreFloats, [](const std::unique_ptr<TAnimation>& s) { return s->IsFinished(); });
}

// --- TField: the turn cycle ---------------------------------------------------------------

namespace {

// One step of a marble's spin through its "sel" picture: the first speeds up
// from frame 0 to frame n div 4, the second slows down from there to the
// last frame. Then the plain picture again.
void Spin(TElement& e, bool SecondStep) {
    // With 21 frames, n / 4 is 5: the first step shows frames 0 to 5 with the pauses shrinking
    // from 0.05 to 0.03 s, the second shows 6 to 20 with pauses growing from 0.03 s. The spin is
    // cut in two so that the caller can change Value between the steps, while the marble is turned
    // away from its plain view.
    e.DescribeSelect();
    auto base = e.AddKey(0);
    base->AnimateAfterEnd = false;
    const int n = base->FrameCount;
    if (!SecondStep)
        for (int f = 0, i = 0; f <= n / 4; ++f, ++i)
            e.AddKey(std::max(0.03, 0.05 - 0.005 * i))->Frame = f;
    else
        for (int f = n / 4 + 1, i = 0; f <= n - 1; ++f, ++i)
            e.AddKey(i == 0 ? 0 : std::min(0.1, 0.03 + 0.002 * i))->Frame = f;
    e.DescribeNormal();
}

} // namespace

void TField::Update() {
    // Runs ahead of the wait below, so the blink timer also counts while elements are moving.
    UpdateBlink();
    const TPoint mouse = PixelToCell(MouseX, MouseY);
    if (InField(mouse.Y, mouse.X))
        if (TElement* e = Cells[mouse.Y][mouse.X].Element.get())
            e->HoverBlink();

    // Every state but 1 waits for its elements.
    if (State != 1 && !ElementsAtRest())
        return;

    if (State == 1) {
        UUtils::AddFrameTime(HintTimer);
        int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        // The order of the tests matters: FindMove searches the whole board and is reached only
        // after the waiting time, and with no hint on show. The hint then loops until a later
        // state clears it.
        if (HintTimer > UUtils::Config->ReadAttribute("TimeToHint").AsFloat() && !HintAnim &&
            FindMove(r1, c1, r2, c2)) {
            ShowHint(r1, c1);
            UField::PlaySound("fx/hint");
            HintTimer = 0;
        }
    } else {
        HintTimer = 0;
        HintAnim.reset();
    }

    TPlayer* player = Manager->GetCurrentPlayer();
    // The player's flag is set at once, but the marbles change colour only when RestSteps finds
    // the board in state 1. Until then EggPending makes NewMarbleSprite keep handing out the old
    // colour.
    if (player && !player->EasterEgg && ExplodedSpecials >= RootInt("ExplodedSpecialsForEasterEgg")) {
        Owner->ShowMessageRoll(5, false, true);
        EggPending = true;
        player->EasterEgg = true;
    }

    // States: 1 at rest, 4 one element chosen, 5 swapping, 6 a refused swap coming back, 7 kills
    // running, 8 new specials appearing, 3 collapsing, 2 refill falling, 9 recolouring, 12 easter
    // egg, 10 scattering, 11 over. A valid turn goes 1, 4, 5, 7, 8, 3, 2 and then either back to
    // 7, when the refill has made lines, or to 1.
    switch (State) {
    case 1:
    case 4:
        RestSteps();
        break;
    case 2:
        State = 7;
        if (!FindCombinations(true, false)) {
            State = 1;
            int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
            if (FindMove(r1, c1, r2, c2)) {
                const TPoint p1 = CellToPixel(r1, c1), p2 = CellToPixel(r2, c2);
                // The arrow points at the middle of the pair. Cells with corners at x 100 and 150
                // give (100 + 150 + 50) / 2 = 150, their common edge.
                OfferTip(1, r1 == r2 ? 10 : 12, (p1.X + p2.X + 50) / 2, (p1.Y + p2.Y + 50) / 2, 300);
            }
        }
        break;
    case 3:
        State = 2;
        // New lines are allowed here; state 2 finds them and the turn goes on as a chain.
        SpawnNewElements(false);
        break;
    case 5:
        // Set before the call, because SwapEffects may put it back to 1.
        State = 7;
        SwapEffects();
        break;
    case 6:
        State = 1;
        break;
    case 7:
        // Fireballs and delayed kills still refer to cells by position, so nothing may be freed or
        // moved before both lists are empty. FreeDying has to come before SpawnSpecials, which
        // fails on a cell that still holds an element.
        if (FireBalls.empty() && DelayedKills.empty()) {
            FreeDying();
            State = 8;
            SpawnSpecials();
        }
        break;
    case 8:
        State = 3;
        Collapse();
        break;
    case 9:
    case 12: {
        // The recolouring and the easter egg: the second step, then a search,
        // so that no line their new colours make stands at rest.
        int& phase = State == 9 ? ReshufflePhase : EggPhase;
        if (phase == 1) {
            phase = 2;
            if (State == 9)
                Reshuffle();
            else
                EasterEggStep();
        } else {
            State = 7;
            if (!FindCombinations(true, false))
                State = 1;
        }
        break;
    }
    case 10:
        State = 11;
        break;
    default:
        break;
    }
}

// Looks at the elements' own keys only. Glints, waves, lights and glows may run on without holding
// up the turn.
bool TField::ElementsAtRest() const {
    for (const auto& row : Cells)
        for (const TCell& cell : row)
            if (cell.Element && !cell.Element->IsFinished())
                return false;
    return true;
}

void TField::RestSteps() {
    ShowBoardTips();
    // The easter egg counts the specials of one turn.
    ExplodedSpecials = 0;
    // The steps below test State again, since each of them may have changed it. A finish overrides
    // an easter egg started in the same pass, and both keep the board from being recoloured.
    if (State == 1 && EggPending) {
        EggPending = false;
        EggPhase = 1;
        State = 12;
        EasterEggStep();
    }
    if (FinishMode == 1 || FinishMode == 2) {
        if (State == 4)
            if (TElement* chosen = Cells[Sel1.Y][Sel1.X].Element.get()) {
                // Stopped, it would stand at (0, 0) without a picture, and
                // the scatter would start from there: it starts from its cell.
                chosen->StopAnimations();
                const TPoint p = CellToPixel(Sel1);
                chosen->LastKey()->X = p.X;
                chosen->LastKey()->Y = p.Y;
                chosen->DescribeNormal();
            }
        State = 10;
        ScatterElements(FinishMode == 2);
    }
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    // A special can be swapped with any neighbouring marble or special without making a line, so a
    // board that holds one is not stuck. A recoloured board without a move comes through here
    // again and is recoloured once more.
    if (State == 1 && !HasSpecial() && !FindMove(r1, c1, r2, c2)) {
        Owner->ShowMessageRoll(2, false, false);
        ReshufflePhase = 1;
        Reshuffle();
        State = 9;
    }
}

void TField::SwapEffects() {
    // The elements have already changed places in the grid, so Sel1 now holds the one that was
    // chosen second.
    const bool s1 = IsKind(Sel1.Y, Sel1.X, ekSpecial);
    const bool s2 = IsKind(Sel2.Y, Sel2.X, ekSpecial);
    // The fireballs move only when Draw updates them, so the search sees the
    // board as the swap left it; the order decides the last killed cell.
    if (s1 && s2) {
        TriggerSpecial(Sel1.Y, Sel1.X);
        TriggerSpecial(Sel2.Y, Sel2.X);
    } else if (s1) {
        FindCombinations(true, false);
        TriggerSpecial(Sel1.Y, Sel1.X);
    } else if (s2) {
        TriggerSpecial(Sel2.Y, Sel2.X);
        FindCombinations(true, false);
    } else if (!FindCombinations(true, false)) {
        State = 1;
    }
}

// The lowest row with at least one cell that is no hole, or -1 for a board of holes only. With row
// 9 all holes, boxes are collected from row 8.
int TField::BottomRow() const {
    for (int r = N - 1; r >= 0; --r)
        for (int c = 0; c < N; ++c)
            if (!Cells[r][c].Hole)
                return r;
    return -1;
}

bool TField::CollectBox() {
    IBlockCarrying* carrier = Owner->GetBlockCarrying();
    if (!carrier || carrier->GetState() != 0)
        return false;
    const int row = BottomRow();
    if (row < 0)
        return false;
    // One box per call, because the carrier takes one at a time; the others wait until it is idle
    // again. The box is killed like any other element, so its cell loses a tile layer and throws
    // bricks as well.
    for (int c = 0; c < N; ++c) {
        TElement* e = Cells[row][c].Element.get();
        if (!e || e->Kind != ekBox || e->Dying)
            continue;
        const TKey* last = e->LastKey();
        carrier->Drop(e->Value, last->X, last->Y);
        KillCell(row, c, false, false, false);
        return true;
    }
    return false;
}

void TField::Start() {
    if (State != 0)
        UUtils::RaiseError("TField.Start failed!");
    // State 2 searches for lines once the fill has landed, which also catches lines already
    // present in the map.
    State = 2;
    SpawnNewElements(true);
}

void TField::SetFinishMode(uint8_t Mode) {
    FinishMode = Mode;
}

bool TField::IsCleared() const {
    for (const auto& row : Cells)
        for (const TCell& cell : row)
            if (!cell.Hole && cell.TileIndex > 0)
                return false;
    return true;
}

// Counts cells, not layers: a cell brought from 2 layers to 1 adds nothing yet. With 45 of 90
// cells at 0 the result is 0.5.
double TField::ClearedFraction() const {
    int cleared = 0, cells = 0;
    for (const auto& row : Cells)
        for (const TCell& cell : row)
            if (!cell.Hole) {
                ++cells;
                cleared += cell.TileIndex == 0 ? 1 : 0;
            }
    // A board of holes has nothing left to clear.
    return cells > 0 ? static_cast<double>(cleared) / cells : 1.0;
}

int TField::CountBottomBoxes() const {
    const int row = BottomRow();
    int count = 0;
    for (int c = 0; row >= 0 && c < N; ++c) {
        const TElement* e = Cells[row][c].Element.get();
        // A dying box has already been handed to the carrier and must not be counted twice.
        count += e && e->Kind == ekBox && !e->Dying ? 1 : 0;
    }
    return count;
}

bool TField::HasSpecial() const {
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
            if (IsKind(r, c, ekSpecial))
                return true;
    return false;
}

void TField::Reshuffle() {
    for (auto& row : Cells)
        for (TCell& cell : row)
            if (TElement* e = cell.Element.get(); e && e->Kind == ekMarble) {
                // The first step spins in the old colour; the new one is drawn at the start of the
                // second. Nothing here keeps lines from forming, which is why Update searches once
                // both steps are over.
                if (ReshufflePhase == 2)
                    e->Value = RandomElementSprite();
                Spin(*e, ReshufflePhase == 2);
            }
}

void TField::EasterEggStep() {
    const int original = RootInt("EasterEggOriginalElement");
    const int replacement = RootInt("EasterEggNewElement");
    for (auto& row : Cells)
        for (TCell& cell : row)
            if (TElement* e = cell.Element.get(); e && e->Kind == ekMarble && e->Value == original) {
                if (EggPhase == 2)
                    e->Value = replacement;
                Spin(*e, EggPhase == 2);
            }
}

void TField::ScatterElements(bool Up) {
    for (auto& row : Cells)
        for (TCell& cell : row) {
            TElement* e = cell.Element.get();
            if (!e)
                continue;
            // Only marbles fly off. Specials and boxes lose their keys, and with them their
            // pictures, at once.
            if (e->Kind != ekMarble) {
                e->StopAnimations();
                if (e->GlowAnim)
                    e->GlowAnim->ClearKeys();
                continue;
            }
            const double y0 = e->LastKey()->Y;
            e->DescribeKill();
            e->AddKey(0)->FrameSpeed = 10;
            auto end = e->AddKey(UUtils::RandomFloat(0.5, 1.0));
            end->Y = y0 + (Up ? -200 : 200);
            end->Frame = std::max(0, end->FrameCount - 1);
        }
}

// --- TField: input, hints, tips and the idle blink ---------------------------------------------

void TField::MouseDown() {
    if (Paused) {
        ButtonDown = false;
        return;
    }
    // Set in any state, but a press acts only in states 1 and 4. MouseMove uses the flag to tell a
    // drag from a plain movement.
    ButtonDown = true;
    const TPoint cell = PixelToCell(MouseX, MouseY);
    if (!InField(cell.Y, cell.X))
        return;
    if (State == 1)
        SelectCell(cell.Y, cell.X);
    else if (State == 4)
        SelectSecond(cell.Y, cell.X);
}

void TField::MouseUp() {
    ButtonDown = false;
}

void TField::MouseMove(int X, int Y) {
    // Kept while paused too, so that the first press after a tip acts where the mouse is.
    MouseX = X;
    MouseY = Y;
    if (Paused)
        return;
    const TPoint cell = PixelToCell(X, Y);
    // Dragging onto another cell counts as the second click. The test against Sel1 is needed
    // because SelectSecond would take the chosen cell itself as a cancellation, and the smallest
    // movement within it would end the choice.
    if (InField(cell.Y, cell.X) && ButtonDown && State == 4 && !(cell == Sel1))
        SelectSecond(cell.Y, cell.X);
}

void TField::SelectCell(int Row, int Col) {
    TElement* e = Cells[Row][Col].Element.get();
    if (Cells[Row][Col].Hole || !e || e->Kind == ekBox)
        return;
    e->DescribeSelect();
    Sel1 = TPoint{Col, Row};
    State = 4;
    UField::PlaySound("fx/gem select");
    if (BoxSpawned)
        OfferTip(6, 0, 0, 0, 0);
}

void TField::SelectSecond(int Row, int Col) {
    TElement* b = Cells[Row][Col].Element.get();
    if (!b || b->Kind == ekBox)
        return;
    Sel2 = TPoint{Col, Row};
    TElement* a = Cells[Sel1.Y][Sel1.X].Element.get();
    // Only direct neighbours have distance 1. The same cell (0), a diagonal one (1 + 1 = 2) or one
    // further off gives up the choice and returns to rest.
    if (std::abs(Sel1.X - Sel2.X) + std::abs(Sel1.Y - Sel2.Y) != 1) {
        a->DescribeNormal();
        State = 1;
        return;
    }
    std::unique_ptr<TElement>& cellA = Cells[Sel1.Y][Sel1.X].Element;
    std::unique_ptr<TElement>& cellB = Cells[Sel2.Y][Sel2.X].Element;
    std::swap(cellA, cellB);
    // The grid is swapped before the search, so FindCombinations judges the board as it would be.
    // A swap with a special is valid without a line. If the swap is refused, the grid is restored
    // right here, and MoveTo with Back set merely shows the attempt.
    const bool valid = a->Kind == ekSpecial || b->Kind == ekSpecial || FindCombinations(false, true);
    if (!valid)
        std::swap(cellA, cellB);
    a->ResetToCurrent();
    b->ResetToCurrent();
    a->MoveTo(Sel2, !valid);
    b->MoveTo(Sel1, !valid);
    State = valid ? 5 : 6;
}

// Looks only along the row and the column through this cell, up to two cells each way. One alike
// above and one below make 1 + 1 + 1 = 3, which is enough, so longer lines need not be followed.
bool TField::InLine(int Row, int Col) const {
    const TElement* e = Cells[Row][Col].Element.get();
    if (!e || e->Kind != ekMarble)
        return false;
    const auto alike = [&](int r, int c) {
        const TElement* o = InField(r, c) ? Cells[r][c].Element.get() : nullptr;
        return o && o->Kind == ekMarble && o->Value == e->Value;
    };
    const auto run = [&](int dr, int dc) {
        int n = 1;
        for (int i = 1; i <= 2 && alike(Row + i * dr, Col + i * dc); ++i)
            ++n;
        for (int i = 1; i <= 2 && alike(Row - i * dr, Col - i * dc); ++i)
            ++n;
        return n;
    };
    return run(1, 0) >= 3 || run(0, 1) >= 3;
}

// Tries a move on the grid alone, with no animation, and leaves the board as it was. If the
// element that came back into From makes the line, the move is not counted here but in the reverse
// test, so From names the element that has to move and the hint circles the right one.
bool TField::TestSwap(TPoint From, TPoint To, bool BoardHasLine) {
    std::unique_ptr<TElement>& from = Cells[From.Y][From.X].Element;
    std::unique_ptr<TElement>& to = Cells[To.Y][To.X].Element;
    if (!from || !to || from->Kind == ekBox || to->Kind == ekBox)
        return false;
    std::swap(from, to);
    // The element that came into From is left out: only the move into To counts.
    std::unique_ptr<TElement> out = std::move(from);
    // Without a line before the move, a line after it runs through To.
    const bool found = BoardHasLine ? FindCombinations(false, true) : InLine(To.Y, To.X);
    // Undone in reverse order. Between the move out and this line the element belongs to no cell,
    // so nothing may return in between.
    from = std::move(out);
    std::swap(from, to);
    return found;
}

bool TField::ScanMoves(bool Vertical, bool BoardHasLine, TPoint& From, TPoint& To) {
    bool found = false;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            const TPoint a{c, r};
            // Pairing each cell only with its right or lower neighbour covers each pair once; the
            // reverse direction is the second TestSwap.
            const TPoint b = Vertical ? TPoint{c, r + 1} : TPoint{c + 1, r};
            if (!InField(b.Y, b.X))
                continue;
            // Every pair is tried; the last success stands.
            if (TestSwap(a, b, BoardHasLine)) {
                From = a;
                To = b;
                found = true;
            } else if (TestSwap(b, a, BoardHasLine)) {
                From = b;
                To = a;
                found = true;
            }
        }
    return found;
}

bool TField::FindMove(int& Row1, int& Col1, int& Row2, int& Col2) {
    const bool verticalFirst = UUtils::Random(2) == 0;
    // One full search up front lets TestSwap use the short InLine test on a board without lines.
    // That pays off, as a scan in both directions covers 180 pairs, each tried up to twice.
    const bool boardHasLine = FindCombinations(false, true);
    TPoint from, to;
    if (!ScanMoves(verticalFirst, boardHasLine, from, to) &&
        !ScanMoves(!verticalFirst, boardHasLine, from, to))
        return false;
    // The four results are written only on success; on false the caller's values stay as they
    // were.
    Row1 = from.Y;
    Col1 = from.X;
    Row2 = to.Y;
    Col2 = to.X;
    return true;
}

void TField::ShowHint(int Row, int Col) {
    HintAnim = std::make_unique<TAnimation>();
    TAnimation& hint = *HintAnim;
    const TPoint p = CellToPixel(Row, Col);
    const double cx = p.X + 25, cy = p.Y + 25;
    TKey* k = hint.LastKey();
    k->SetSprite("stuff/meblink01");
    k->BlendMode = bmAdditive;
    k->Anchor = akCentre;
    k->X = cx + 15;
    k->Y = cy;
    const PKey start = hint.AddKey(0);
    for (int i = 0; i <= 10; ++i) {
        auto s = hint.AddKey(i == 0 ? 0 : 0.3);
        // Eleven keys run once round a circle of radius 15 in 3 s. The first and the last lie at
        // the same point, right of the centre, so the loop shows no jump. The factor 2 runs the
        // picture's frames through twice on each round.
        const double a = i / 10.0 * 6.2831852;
        s->X = cx + 15 * std::cos(a);
        s->Y = cy + 15 * std::sin(a);
        s->Frame = i / 10.0 * 2 * s->FrameCount;
    }
    const PKey end = hint.AddKey(0);
    hint.LoopRange(start.get(), end.get());
}

void TField::OfferTip(int TipNo, uint8_t Flags, int ArrowX, int ArrowY, int ArrowDistance) {
    // Without a current player, or a player without tips, there is nobody to show a tip to. The
    // callers may offer the same tip again and again, as ShowTipOnce decides whether it still has
    // to appear.
    TPlayer* player = Manager->GetCurrentPlayer();
    if (!player || !player->Tips)
        return;
    const TD3DDevice& device = *UD3DDevice::D3DDevice;
    player->Tips->ShowTipOnce(TipNo, Flags, device.Width / 2, device.Height / 2, ArrowX, ArrowY,
                              ArrowDistance);
}

void TField::ShowBoardTips() {
    const auto centre = [](int Row, int Col) {
        const TPoint p = CellToPixel(Row, Col);
        return TPoint{p.X + 25, p.Y + 25};
    };
    if (LastKilled.X >= 0) {
        const TPoint at = centre(LastKilled.Y, LastKilled.X);
        OfferTip(2, 9, at.X, at.Y, 200);
    }
    // Each tip shows once: the first cell in row order carries the arrow.
    static constexpr int SpecialTips[] = {3, 4, 8};
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
            if (const TElement* e = Cells[r][c].Element.get();
                e && e->Kind == ekSpecial && e->Value >= 1 && e->Value <= 3) {
                const TPoint at = centre(r, c);
                OfferTip(SpecialTips[e->Value - 1], 9, at.X, at.Y, 200);
            }
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
            if (IsKind(r, c, ekBox)) {
                const TPoint at = centre(r, c);
                OfferTip(7, 9, at.X, at.Y, 200);
            }
}

void TField::UpdateBlink() {
    UUtils::SubFrameTime(BlinkTimer);
    // The timer goes on below zero while a turn is running, so an overdue wave starts as soon as
    // the board is back in state 1.
    if (BlinkTimer > 0 || State != 1)
        return;
    BlinkTimer = UUtils::StrToFloatComma(UUtils::Config->ReadAttribute("TimeToBlink").AsString());
    const int kind = UUtils::Random(4);
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            TElement* e = Cells[r][c].Element.get();
            if (!e || e->Kind != ekMarble || !e->WaveAnim)
                continue;
            TAnimation& wave = *e->WaveAnim;
            wave.ClearKeys();
            wave.Parent = e;
            // The pattern lies in this delay alone: all waves are set up in the same frame, and
            // each shows nothing until its own delay has passed.
            auto k = wave.AddKey(BlinkDelay(kind, r, c));
            k->SetSprite(ElementSprite("marble", e->Value, "symblink"));
            k->BlendMode = bmAdditive;
            k->Alpha = 80;
            k->FrameSpeed = 30;
            wave.PlayFrames(false);
            wave.AddKey(0)->Hidden = true;
        }
}

namespace {

using TCellNumbers = std::array<std::array<int, N>, N>;

// The spiral from (0, 0): down the left column, along the bottom row, up the
// right column, back along the top row, and so on inwards.
TCellNumbers SpiralNumbers() {
    TCellNumbers numbers{};
    int n = 0;
    // One ring per pass, with the loop bounds set so that each corner is numbered once: the outer
    // ring gives 10 + 9 + 9 + 8 = 36, and the five rings together 100. This relies on N being
    // even; an odd size would leave the middle cell unnumbered.
    for (int k = 0; k < N / 2; ++k) {
        const int top = k, bottom = N - 1 - k, left = k, right = N - 1 - k;
        for (int r = top; r <= bottom; ++r)
            numbers[r][left] = n++;
        for (int c = left + 1; c <= right; ++c)
            numbers[bottom][c] = n++;
        for (int r = bottom - 1; r >= top; --r)
            numbers[r][right] = n++;
        for (int c = right - 1; c > left; --c)
            numbers[top][c] = n++;
    }
    return numbers;
}

} // namespace

double TField::BlinkDelay(int Kind, int Row, int Col) {
    static const TCellNumbers spiral = SpiralNumbers();
    // Delays in seconds. Kind 0 spreads in circles from the board's centre, reaching a corner
    // after about 0.64 s. Kind 1 follows the spiral from the inside out, with (0, 0) last at 0.99
    // s. Kind 2 sweeps along the diagonals.
    switch (Kind) {
    case 0:
        return 0.1 * std::sqrt((Row - 4.5) * (Row - 4.5) + (Col - 4.5) * (Col - 4.5));
    case 1:
        return 0.01 * (99 - spiral[Row][Col]);
    case 2:
        return 0.05 * (Row + Col);
    default: {
        // The snake: even rows left to right, odd rows right to left.
        const int snake = N * Row + (Row % 2 == 0 ? Col : N - 1 - Col);
        return 0.01 * snake;
    }
    }
}

bool TField::PlayerHasEasterEgg() const {
    const TPlayer* player = Manager->GetCurrentPlayer();
    return player && player->EasterEgg;
}

// --- TField: combinations, kills and specials ----------------------------------------------

namespace {

// The working data of one combination search: a group label per cell and the
// size of every label. A merge makes a new label, so at most 99 merges follow
// the 100 starting labels.
struct TCombinationSearch {
    std::array<std::array<int, N>, N> Labels;
    std::array<int, 2 * N * N> Sizes;
    int SizeCount = N * N;

    TCombinationSearch() {
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c)
                Labels[r][c] = N * r + c;
        std::fill(Sizes.begin(), Sizes.begin() + SizeCount, 1);
    }

    void Merge(int a, int b) {
        if (a == b)
            return;
        // The old sizes go to 0, so a later pass over all labels meets each group once. Merging
        // the single cells 0 and 1 gives label 100 with size 2; adding cell 2 gives label 101 with
        // size 3 and empties 100.
        const int n = SizeCount++;
        Sizes[n] = Sizes[a] + Sizes[b];
        Sizes[a] = 0;
        Sizes[b] = 0;
        for (auto& row : Labels)
            for (int& l : row)
                if (l == a || l == b)
                    l = n;
    }
};

} // namespace

bool TField::IsKind(int Row, int Col, TElementKind Kind) const {
    if (!InField(Row, Col))
        return false;
    const TElement* e = Cells[Row][Col].Element.get();
    return e && e->Kind == Kind;
}

// With CheckOnly it changes nothing and stops at the first line, so it can be used on trial swaps.
// Otherwise it kills every group, adds the score and queues the specials, which appear only after
// the dying elements are gone.
bool TField::FindCombinations(bool AllowSpecials, bool CheckOnly) {
    const auto sameKind = [this](int r1, int c1, int r2, int c2) {
        const TElement* a = Cells[r1][c1].Element.get();
        const TElement* b = Cells[r2][c2].Element.get();
        return a && b && a->Kind == ekMarble && b->Kind == ekMarble && a->Value == b->Value;
    };
    const auto line = [&](int r0, int c0, int dr, int dc) {
        return sameKind(r0, c0, r0 + dr, c0 + dc) && sameKind(r0 + dr, c0 + dc, r0 + 2 * dr, c0 + 2 * dc) &&
               sameKind(r0, c0, r0 + 2 * dr, c0 + 2 * dc);
    };

    // Any line of three is a group: the check needs no labels.
    if (CheckOnly) {
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c)
                if ((r + 2 < N && line(r, c, 1, 0)) || (c + 2 < N && line(r, c, 0, 1)))
                    return true;
        return false;
    }

    TCombinationSearch s;
    for (int r = 0; r + 2 < N; ++r)
        for (int c = 0; c < N; ++c)
            if (line(r, c, 1, 0)) {
                // A line of four is met as two lines of three that overlap. The shared cells carry
                // the same label by then, so the repeated merge does nothing and the group grows
                // to 4. Crossing rows and columns join in the same way through their common cell.
                s.Merge(s.Labels[r][c], s.Labels[r + 1][c]);
                s.Merge(s.Labels[r + 1][c], s.Labels[r + 2][c]);
            }
    for (int r = 0; r < N; ++r)
        for (int c = 0; c + 2 < N; ++c)
            if (line(r, c, 0, 1)) {
                s.Merge(s.Labels[r][c], s.Labels[r][c + 1]);
                s.Merge(s.Labels[r][c + 1], s.Labels[r][c + 2]);
            }

    PendingSpecials.clear();
    static constexpr const char* PointNames[] = {"PointsForCombinationOfThree", "PointsForCombinationOfFour",
                                                 "PointsForCombinationOfFive", "PointsForCombinationOfSix",
                                                 "PointsForCombinationOfSeven"};
    bool found = false;
    for (int label = 0; label < s.SizeCount; ++label) {
        const int size = s.Sizes[label];
        if (size < 3)
            continue;
        found = true;

        // Kill the group, row by row, and add up its cells' pixels.
        double sumX = 0, sumY = 0;
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c)
                if (s.Labels[r][c] == label) {
                    KillCell(r, c, false, false, false);
                    const TPoint p = CellToPixel(r, c);
                    sumX += p.X;
                    sumY += p.Y;
                }

        // Size 3 reads the first name and size 7 the last; larger groups are killed without
        // points. The score picture goes to the mean of the cells' corners plus 25: corners at x
        // 100, 150 and 200 put it at 175.
        const int points = size <= 7 ? RootInt(PointNames[size - 3]) : 0;
        Owner->SetScore(Owner->GetScore() + points);
        if (points > 0)
            ShowScore(static_cast<int>(std::nearbyint(sumX / size)) + 25,
                      static_cast<int>(std::nearbyint(sumY / size)) + 25, points);

        // The special's cell: a swapped cell of the group, else a random one.
        const auto addSpecial = [&](int Level) {
            TPoint at{-1, -1};
            // Sel1 and Sel2 keep the cells of the last swap through the whole chain, so a later
            // group lying over one of them gets its special there too.
            for (const TPoint& sel : {Sel1, Sel2})
                if (at.X < 0 && InField(sel.Y, sel.X) && s.Labels[sel.Y][sel.X] == label)
                    at = sel;
            if (at.X < 0) {
                // Counts down through the group's cells row by row: with size 5 and k = 2, the
                // third cell found is taken.
                int k = UUtils::Random(size);
                for (int r = 0; r < N && at.X < 0; ++r)
                    for (int c = 0; c < N && at.X < 0; ++c)
                        if (s.Labels[r][c] == label && k-- == 0)
                            at = TPoint{c, r};
            }
            if (at.X < 0)
                UUtils::RaiseError("AddSpecial failed");
            UField::PlaySound("fx/bonus1-2 appear");
            // Only queued, because the cell still holds its dying marble.
            PendingSpecials.push_back(TPendingSpecial{at.X, at.Y, Level});
        };
        if (size == 3) {
            UField::PlaySound("fx/combination3 delete");
        } else if (size == 4) {
            if (AllowSpecials)
                addSpecial(1);
            UField::PlaySound("fx/combination4 delete");
        } else {
            if (AllowSpecials)
                addSpecial(2);
            UField::PlaySound("fx/combination5-7 delete");
        }
    }
    return found;
}

// Depends on the layer count before the kill, so KillCell has to call it before it lowers
// TileIndex. A cell that is already clear throws no bricks.
void TField::EmitBricks(TPoint At) {
    if (Cells[At.Y][At.X].TileIndex == 0)
        return;
    const TPoint p = CellToPixel(At);
    for (int i = 0; i < 5; ++i)
        Owner->AddBrick(p.X, p.Y);
}

// The tile part runs for whatever the cell holds, so an empty cell or a dying element still costs
// a layer; the element part is skipped then. ClearTile takes all layers at once, where a plain
// match takes one.
void TField::KillCell(int Row, int Col, bool Shake, bool Explode, bool ClearTile) {
    LastKilled = TPoint{Col, Row};
    EmitBricks(TPoint{Col, Row});

    TCell& cell = Cells[Row][Col];
    cell.TileFade->ClearKeys();
    // TileSprite is the layer last drawn here, cut out with the same rectangle as in
    // DrawBackground, so the fade starts exactly over the tile it replaces. It is null where no
    // tile showed.
    if (cell.TileSprite) {
        const TPoint p = CellToPixel(Row, Col);
        auto k = cell.TileFade->AddKey(0);
        k->SetSprite(cell.TileSprite->Id);
        k->X = p.X;
        k->Y = p.Y;
        k->SrcLeft = CellSize * Col;
        k->SrcTop = CellSize * Row;
        k->SrcRight = CellSize * (Col + 1);
        k->SrcBottom = CellSize * (Row + 1);
        k->Alpha = 255;
        auto faded = cell.TileFade->AddKey(0.2);
        faded->Alpha = 0;
        auto gone = cell.TileFade->AddKey(0);
        gone->Hidden = true;
    }

    if (ClearTile)
        cell.TileIndex = 0;
    else if (cell.TileIndex > 0)
        --cell.TileIndex;

    TElement* e = cell.Element.get();
    if (!e || e->Dying)
        return;
    e->MarkDying();
    if (Shake) {
        const double d = UUtils::RandomFloat(0.3, 0.6);
        // The shock weakens with distance: with d = 0.6 the element right above hops 30 pixels,
        // the second one 15, the third 10.
        for (int r = Row - 1; r >= 0; --r)
            if (TElement* above = Cells[r][Col].Element.get())
                above->Shake(d / (Row - r));
    }
    // The special may set off more kills; the element stays in its cell meanwhile.
    if (e->Kind == ekSpecial)
        ApplySpecial(e->Value, Row, Col);
    if (Explode)
        ExplodeCell(Row, Col);
}

void TField::ExplodeCell(int Row, int Col) {
    TCell& cell = Cells[Row][Col];
    TElement& e = *cell.Element;
    cell.Explosion->ExplodeAnimation(e);
    // The current key, not the last one, gives the place where the element is seen, which matters
    // if it is hit during a hop or a fall. The element is still in its cell, so the reference
    // holds.
    const TKey& at = e.GetCurrent();
    const double ex = at.X, ey = at.Y;
    for (auto& dust : cell.Dust) {
        dust->ClearKeys();
        // Each puff starts up to 0.3 s late, stands for 0.5 s, then sinks by up to 50 pixels
        // within 0.45 s and is hidden.
        const double pause = UUtils::RandomFloat(0, 0.3);
        auto k = dust->AddKey(pause);
        k->SetSprite("stuff/dust");
        k->Frame = 0;
        k->Anchor = akCentre;
        k->X = ex + 25 + UUtils::RandomFloat(-20, 20);
        k->Y = ey + 25 + UUtils::RandomFloat(-20, 20);
        k->Alpha = UUtils::RandomFloat(50, 255);
        k->BlendMode = bmNormal;
        k->FrameSpeed = 13;
        dust->AddKey(0.5);
        auto sunk = dust->AddKey(0.45);
        sunk->Y += UUtils::RandomFloat(0, 50);
        sunk->Hidden = true;
    }
}

// For specials the player swaps. Those set off by a fireball or a delayed kill go through KillCell
// alone and so bring no points.
void TField::TriggerSpecial(int Row, int Col) {
    if (!IsKind(Row, Col, ekSpecial))
        return;
    const int level = Cells[Row][Col].Element->Value;
    KillCell(Row, Col, level == 1, true, true);
    static constexpr const char* PointNames[] = {"PointsForSpecial1", "PointsForSpecial2",
                                                 "PointsForSpecial3"};
    const int points = level >= 1 && level <= 3 ? RootInt(PointNames[level - 1]) : 0;
    const TPoint p = CellToPixel(Row, Col);
    ShowScore(p.X + 25, p.Y + 25, points);
    Owner->SetScore(Owner->GetScore() + points);
}

// Only queues fireballs and delayed kills and kills nothing itself, so KillCell does not call
// itself through here, and a chain of specials plays out over several frames.
void TField::ApplySpecial(int Level, int Row, int Col) {
    ExplodedSpecials += 1;
    const TPoint at{Col, Row};
    if (Level == 1) {
        // Levels 1 and 2 count towards the next level 3 special; level 3 does not, or it would
        // help to bring on its own successor.
        SpecialsSinceBonus += 1;
        UField::PlaySound("fx/bonus1 explode");
        AddFireBall(std::make_unique<TFireBall>(1, at, 1, 0));
        AddFireBall(std::make_unique<TFireBall>(1, at, -1, 0));
    } else if (Level == 2) {
        SpecialsSinceBonus += 1;
        UField::PlaySound("fx/bonus2 explode");
        AddFireBall(std::make_unique<TFireBall>(2, at, 1, 0));
        AddFireBall(std::make_unique<TFireBall>(2, at, -1, 0));
        AddFireBall(std::make_unique<TFireBall>(2, at, 0, -1));
        AddFireBall(std::make_unique<TFireBall>(2, at, 0, 1));
    } else if (Level == 3) {
        UField::PlaySound("fx/bonus3 explode");
        int n = RootInt("SuperBonusEraseElements");
        const auto addDelayedKill = [this](int r, int c) {
            DelayedKills.push_back(TDelayedKill{r, c, UUtils::RandomFloat(0, 1.5), false});
        };
        const auto liveMarble = [this](int r, int c) {
            const TElement* e = Cells[r][c].Element.get();
            return e && e->Kind == ekMarble && !e->Dying;
        };
        // Marbles under boxes first.
        for (int r = 0; r + 1 < N; ++r)
            for (int c = 0; c < N; ++c)
                if (IsKind(r, c, ekBox) && liveMarble(r + 1, c) && n > 0) {
                    addDelayedKill(r + 1, c);
                    n -= 1;
                }
        // Then random marbles; one already scheduled may be drawn again.
        int tries = 100 * n;
        while (n > 0) {
            const int r = UUtils::Random(N);
            const int c = UUtils::Random(N);
            if (liveMarble(r, c)) {
                addDelayedKill(r, c);
                n -= 1;
            }
            tries -= 1;
            if (tries < 0)
                break;
        }
    } else {
        UUtils::RaiseError("ApplySpecial failed");
    }
}

void TField::AddFireBall(std::unique_ptr<TFireBall> FireBall) {
    FireBalls.push_back(std::move(FireBall));
}

void TField::UpdateFireBalls() {
    // A kill may set off a special that appends fireballs: they wait for the
    // next pass, and no slot is held across a kill.
    const size_t count = FireBalls.size();
    // A spent ball leaves an empty slot, and the batch is erased only in a pass that finds all of
    // its slots empty. The indexes thus stay valid during the loop, and balls appended meanwhile
    // lie behind count and survive the erase.
    bool allEmpty = true;
    for (size_t i = 0; i < count; ++i) {
        TFireBall* f = FireBalls[i].get();
        if (!f)
            continue;
        allEmpty = false;
        f->Draw();
        if (!f->IsFinished())
            continue;
        const TKey* last = f->LastKey();
        const TPoint here =
            PixelToCell(static_cast<int>(std::lrint(last->X)), static_cast<int>(std::lrint(last->Y)));
        const int row = here.Y + f->DY;
        const int col = here.X + f->DX;
        const TElement* target = InField(row, col) ? Cells[row][col].Element.get() : nullptr;
        // The ball goes on while the next cell holds a marble or a special; a box, an empty cell
        // or the board's edge ends it. The cell is killed as the ball sets off towards it. Only a
        // level flight shakes the column above, as a vertical ball travels in that column itself.
        if (target && target->Kind != ekBox) {
            f->Step();
            KillCell(row, col, f->DY == 0, true, true);
        } else {
            FireBalls[i].reset();
        }
    }
    if (allEmpty)
        FireBalls.erase(FireBalls.begin(), FireBalls.begin() + static_cast<std::ptrdiff_t>(count));
}

void TField::UpdateDelayedKills() {
    const size_t count = DelayedKills.size();
    bool allDone = true;
    for (size_t i = 0; i < count; ++i) {
        if (DelayedKills[i].Done)
            continue;
        allDone = false;
        // The entry is reached by index each time and its cell copied before the kill, because
        // KillCell may append entries and move the list's storage. Finished entries are only
        // marked and are erased together.
        UUtils::SubFrameTime(DelayedKills[i].Delay);
        if (DelayedKills[i].Delay < 0) {
            const int row = DelayedKills[i].Row, col = DelayedKills[i].Col;
            KillCell(row, col, false, true, true);
            DelayedKills[i].Done = true;
        }
    }
    if (allDone)
        DelayedKills.erase(DelayedKills.begin(), DelayedKills.begin() + static_cast<std::ptrdiff_t>(count));
}

void TField::ShowScore(int X, int Y, int Points) {
    auto a = std::make_unique<TAnimation>();
    auto k = a->AddKey(0);
    // The name is made from the amount, so each amount set in the configuration needs a picture of
    // its own.
    k->SetSprite("scores/" + UField::ScoreText(Points));
    k->Anchor = akCentre;
    k->X = X;
    k->Y = Y;
    k->Scale = 0.5;
    k->FrameSpeed = 10;
    auto grown = a->AddKey(0.8);
    grown->Scale = 1;
    grown->Alpha = 50;
    grown->Y = Y - 10;
    auto gone = a->AddKey(0.2);
    gone->Alpha = 0;
    ScoreFloats.push_back(std::move(a));
}

void TField::FreeDying() {
    for (auto& row : Cells)
        for (TCell& cell : row)
            if (!cell.Hole && cell.Element && cell.Element->Dying)
                cell.Element.reset();
}

void TField::SpawnSpecials() {
    for (const TPendingSpecial& p : PendingSpecials) {
        TCell& cell = Cells[p.Row][p.Col];
        if (cell.Element)
            UUtils::RaiseError("SpawnSpecials failed");
        cell.Element = TElement::CreateSpecial(p.Level, TPoint{p.Col, p.Row});
    }
    PendingSpecials.clear();
}

// --- TField: collapse and refill -------------------------------------------------------------

void TField::Collapse() {
    for (int c = 0; c < N; ++c) {
        // dest is the lowest cell still to be filled, and src walks up looking for elements. With
        // row 8 empty, the element of row 9 stays and the one of row 7 goes to row 8. Holes are
        // skipped as targets, so elements fall through them. An element already in place gets no
        // fall, which FallIntoCell would refuse.
        int dest = N - 1;
        for (int src = N - 1; src >= 0; --src) {
            while (dest >= 0 && Cells[dest][c].Hole)
                --dest;
            if (!Cells[src][c].Element)
                continue;
            if (src != dest) {
                Cells[dest][c].Element = std::move(Cells[src][c].Element);
                Cells[dest][c].Element->FallIntoCell(TPoint{c, dest}, "fx/gem fall");
            }
            --dest;
        }
    }
}

namespace {

struct TRefillSlot {
    int Row = 0;
    int Col = 0;
    bool Assigned = false;
    TElementKind Kind = ekMarble;
    int Value = 0;
};

} // namespace

std::string TField::RefillSet() const {
    const IXMLSubLevelType* node = Owner->GetSubLevelNode();
    // Takes the set with the highest number not above FailCount: after 3 failures with "P0" and
    // "P2" given, "P2" is used. An empty result means that all items are equally likely.
    for (int k = FailCount; k >= 0; --k) {
        const std::string name = "P" + std::to_string(k);
        if (node->HasAttribute(name))
            return node->ReadAttribute(name).AsString();
    }
    return "";
}

int TField::NewMarbleSprite(int Item) const {
    const int sprite = Owner->GetSubLevelNode()->Get_Element()->Get_Item(Item)->Get_SpriteIndex();
    if (PlayerHasEasterEgg() && !EggPending && sprite == RootInt("EasterEggOriginalElement"))
        return RootInt("EasterEggNewElement");
    return sprite;
}

// A digit repeated in the set raises the chance of its item: with "0012", item 0 comes up half the
// time.
int TField::RandomElementSprite() {
    const int count = Owner->GetSubLevelNode()->Get_Element()->Count();
    if (count == 0)
        UUtils::RaiseError("Elements not defined!");
    // The sets' digits were checked when the board was built.
    const std::string set = RefillSet();
    const int i =
        set.empty() ? UUtils::Random(count) : set[UUtils::Random(static_cast<int>(set.size()))] - '0';
    return NewMarbleSprite(i);
}

void TField::SpawnNewElements(bool AvoidMatches) {
    const auto canFill = [this](int r, int c) {
        const TCell& cell = Cells[r][c];
        return !cell.Hole && (!cell.Element || cell.Element->Dying);
    };

    std::vector<TRefillSlot> slots;
    slots.reserve(N * N);
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
            if (canFill(r, c))
                slots.push_back(TRefillSlot{r, c});
    // A random cyclic permutation: every slot moves.
    const int count = static_cast<int>(slots.size());
    // The shuffle matters because boxes and the level 3 special take the first suitable slot of
    // the list; in board order they would tend towards the top left.
    for (int i = 0; i + 1 < count; ++i)
        std::swap(slots[i], slots[i + 1 + UUtils::Random(count - i - 1)]);

    int cleared = 0, cells = 0;
    for (const auto& row : Cells)
        for (const TCell& cell : row) {
            cleared += cell.TileIndex == 0 ? 1 : 0;
            cells += cell.Hole ? 0 : 1;
        }
    // A map of holes only has nothing to fill and no share to reach.
    const double percent = cells > 0 ? 100.0 * cleared / cells : 0;

    for (TBlockSchedule& block : Blocks) {
        // With 45 of 90 cells clear the share is 50, so a block with threshold 42 is due. If no
        // free entry cell lies outside the last box's column, it is not marked as done and gets
        // another try at the next refill.
        if (block.Done || block.Threshold > percent)
            continue;
        for (TRefillSlot& s : slots)
            if (!s.Assigned && Cells[s.Row][s.Col].BlockSpawn && s.Col != LastBlockCol) {
                s.Assigned = true;
                s.Kind = ekBox;
                s.Value = block.SpriteIndex;
                LastBlockCol = s.Col;
                block.Done = true;
                break;
            }
    }

    // The counter is reset only when a slot was found, so a refill without a free slot leaves the
    // special due.
    if (SpecialsSinceBonus >= RootInt("SuperBonusAppearance"))
        for (TRefillSlot& s : slots)
            if (!s.Assigned) {
                s.Assigned = true;
                s.Kind = ekSpecial;
                s.Value = 3;
                SpecialsSinceBonus = 0;
                Owner->ShowMessageRoll(0, false, false);
                break;
            }

    for (TRefillSlot& s : slots)
        if (!s.Assigned) {
            s.Assigned = true;
            s.Kind = ekMarble;
        }

    // Which slot, if any, fills a cell.
    std::array<std::array<const TRefillSlot*, N>, N> slotAt{};
    // Points into slots, which must not grow or be reordered from here on.
    for (const TRefillSlot& s : slots)
        slotAt[s.Row][s.Col] = &s;

    const auto colorAt = [this](int r, int c, int colour) {
        if (!InField(r, c))
            return false;
        const TElement* e = Cells[r][c].Element.get();
        return e && e->Kind == ekMarble && e->Value == colour;
    };
    // A colour that would be the third of a line with two neighbours on one side.
    const auto excluded = [&](int r, int c, int colour) {
        // Cells not filled yet count as no match, so the answer depends on the fill order below:
        // bottom row first, each row from left to right. The limits 8 and 1 belong to a board of
        // ten.
        return (r < 8 && colorAt(r + 1, c, colour) && colorAt(r + 2, c, colour)) ||
               (c < 8 && colorAt(r, c + 1, colour) && colorAt(r, c + 2, colour)) ||
               (r > 1 && colorAt(r - 1, c, colour) && colorAt(r - 2, c, colour)) ||
               (c > 1 && colorAt(r, c - 1, colour) && colorAt(r, c - 2, colour));
    };
    // Every colour the refill set can give (needed only when avoiding lines).
    std::vector<int> colours;
    // The list goes through NewMarbleSprite just as the draws do. Both must offer the same
    // colours: if the list held one that can never be drawn, the redraw loop below might not end.
    if (AvoidMatches && slots.size() > 0) {
        const std::string set = RefillSet();
        if (set.empty())
            for (int i = 0; i < Owner->GetSubLevelNode()->Get_Element()->Count(); ++i)
                colours.push_back(NewMarbleSprite(i));
        else
            for (char d : set)
                colours.push_back(NewMarbleSprite(d - '0'));
    }

    std::array<int, N> entered{};
    for (int r = N - 1; r >= 0; --r)
        for (int c = 0; c < N; ++c) {
            const TRefillSlot* s = slotAt[r][c];
            if (!s)
                continue;
            // The lowest slot of a column starts in row -1, the next one up in row -2 and so on,
            // so the new elements come down stacked without overlapping. Slots in rows 2, 1 and 0
            // start in rows -1, -2 and -3, and each falls three cells.
            entered[c] += 1;
            const TPoint start{c, -entered[c]};
            TCell& cell = Cells[r][c];
            if (s->Kind == ekBox) {
                cell.Element = TElement::CreateBox(s->Value, start);
                cell.Element->FallIntoCell(TPoint{c, r}, "fx/cube appear");
                // Makes SelectCell offer the box tip at the player's next choice.
                BoxSpawned = true;
            } else if (s->Kind == ekSpecial) {
                cell.Element = TElement::CreateSpecial(s->Value, start);
                cell.Element->FallIntoCell(TPoint{c, r}, "fx/bonus3 appear");
            } else {
                int colour = RandomElementSprite();
                if (AvoidMatches && excluded(r, c, colour)) {
                    // When every colour of the set would complete a line here,
                    // the first draw stands; otherwise draw until one fits.
                    const bool anyFits = std::any_of(colours.begin(), colours.end(),
                                                     [&](int k) { return !excluded(r, c, k); });
                    while (anyFits && excluded(r, c, colour))
                        colour = RandomElementSprite();
                }
                cell.Element = TElement::CreateMarble(colour, start);
                cell.Element->FallIntoCell(TPoint{c, r}, "fx/gem fall");
            }
        }
}
