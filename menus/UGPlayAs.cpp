/*
 * Lists the profiles and changes them in the manager, whose current index serves as the selection;
 * the dialog keeps no copy of it. Clicks, additions and deletions go through SelectSlot, which
 * sets that index and then refreshes the highlights. DoShow stores the index for CancelClick to
 * restore. Naming is left to the owner: the new-player and rename handlers fire events, and
 * AddPlayer or RenamePlayer takes the resulting name and reports whether it was accepted.
 */
#include "menus/UGPlayAs.h"

#include "engine/UFont.h"
#include "engine/USprite.h"
#include "engine/USpritePool.h"
#include "engine/UUtils.h"
#include "frame/UBlink.h"
#include "frame/UCore.h"
#include "frame/UGDialog.h"
#include "frame/UPlayer.h"
#include "menus/UGConfirmDelete.h"

#include <cmath>

namespace {

constexpr int ProfileCount = 7;
// The field a row's text is centred in, pixels.
constexpr int RowTextWidth = 298;

int Rounded(double v) {
    return static_cast<int>(std::lrint(v));
}

} // namespace

namespace UGPlayAs {

const std::array<const char*, 8> LevelWords = {"",        "aldmoor", "brennic", "corvath",
                                               "dunmere", "eskaran", "fenwold", "galtrec"};
const std::array<const char*, 8> PercentTexts = {"", "0%", "15%", "30%", "45%", "60%", "75%", "90%"};

// Keeps the characters in order and copies each at most once, as the search stops at the first
// matching glyph. The cast makes bytes from 128 up non-negative before the comparison, since a
// plain char may be signed.
std::string DrawableText(const TFont& Font, const std::string& Text) {
    std::string out;
    out.reserve(Text.size());
    for (char c : Text) {
        const auto code = static_cast<uint8_t>(c);
        for (const TGlyph& g : Font.Glyphs)
            if (g.Code == code) {
                out += c;
                break;
            }
    }
    return out;
}

} // namespace UGPlayAs

// --- TGPlayerSlot -------------------------------------------------------------------

TGPlayerSlot::TGPlayerSlot(IManager* AManager, int AIndex)
    : Index(AIndex), Font(std::make_unique<TFont>("font03")), Manager(AManager) {
    auto k = LastKey();
    k->X = 236;
    // Rows lie 25 pixels apart, from 142 for row 0 to 317 for row 7.
    k->Y = 142 + 25 * Index;
    k->SetSprite("ui/PlayAs/Select" + UUtils::IntToStr2(Index + 1));
}

TGPlayerSlot::~TGPlayerSlot() = default;

TPlayer* TGPlayerSlot::GetPlayer() {
    return Manager->GetPlayer(Index);
}

void TGPlayerSlot::SetSelected(bool Value) {
    AddKey(0)->Hidden = !Value;
}

std::string TGPlayerSlot::RowText() {
    if (Index == 0)
        return "[neuer spieler]";
    TPlayer* p = GetPlayer();
    return p->Empty ? std::string() : p->Name;
}

void TGPlayerSlot::AfterDraw() {
    const std::string text = RowText();
    const double x = Current.X;
    const double y = Current.Y;
    const std::string shown = UGPlayAs::DrawableText(*Font, text);
    int w = 0;
    int h = 0;
    Font->TextExtent(shown, w, h);
    Font->TextOut(shown, Rounded(x + (RowTextWidth - w) / 2), Rounded(y + 5));
    // Row 0 and unused profiles have no progress to show, so hovering them draws nothing more.
    if (!Hovered || Index == 0 || text.empty())
        return;
    const TPlayer* p = GetPlayer();
    USpritePool::SpritePool->GetSequence("ui/playas/statparch")->GetSprite(0)->Draw(0, y - 25);
    // The manager only keeps profiles with a level and sub-level of 1..7.
    if (p->Level >= 1 && p->Level <= ProfileCount && p->SubLevel >= 1 && p->SubLevel <= ProfileCount) {
        // Level 3 with sub-level 4 gives "corvath 45%". The range check above also keeps both
        // table indexes inside their eight entries.
        const std::string progress = std::string(UGPlayAs::LevelWords[static_cast<size_t>(p->Level)]) + " " +
                                     UGPlayAs::PercentTexts[static_cast<size_t>(p->SubLevel)];
        Font->TextOut(UGPlayAs::DrawableText(*Font, progress), 40, Rounded(y - 5));
    }
    // Pass counts from 0, so 0 reads "adventure 1"; it is widened first so that adding 1 cannot
    // overflow a 32-bit value.
    Font->TextOut(
        UGPlayAs::DrawableText(*Font, "adventure " + std::to_string(static_cast<int64_t>(p->Pass) + 1)), 40,
        Rounded(y + 17));
}

void TGPlayerSlot::WMMouseMove(TWidgetMessage& Msg) {
    Hovered = HitTest(TPoint{Msg.X, Msg.Y});
}

// --- TGPlayAs -------------------------------------------------------------------------

TGPlayAs::TGPlayAs(IManager* AManager) : Manager(AManager) {
    auto k = LastKey();
    k->SetSprite("ui/PlayAs/PlayAs");
    k->X = 200;
    k->Y = 30;

    struct TButtonSpec {
        const char* Name;
        const char* Images;
        double X;
        double Y;
        void (TGPlayAs::*Handler)(TGWidget*);
    };
    const TButtonSpec buttons[] = {
        {"bt_rename", "ui/PlayAs/BtRename", 256, 407, &TGPlayAs::RenameClick},
        {"bt_delete", "ui/PlayAs/BtDelete", 403, 407, &TGPlayAs::DeleteClick},
        {"bt_ok", "ui/Options/BtOk", 256, 467, &TGPlayAs::OkClick},
        {"bt_cancel", "ui/Options/BtCancel", 403, 467, &TGPlayAs::CancelClick},
    };
    for (const TButtonSpec& b : buttons) {
        TGButton* button = AddChild(UGDialog::Button(b.Name, b.Images, b.X, b.Y));
        // The handler pointer is copied into the lambda because b is gone once the loop ends.
        button->OnClick = [this, h = b.Handler](TGWidget* Sender) { (this->*h)(Sender); };
    }
    for (int i = 0; i <= ProfileCount; ++i) {
        TGPlayerSlot* row = AddChild(std::make_unique<TGPlayerSlot>(Manager, i));
        if (i == 0)
            row->OnClick = [this](TGWidget* Sender) { NewPlayerClick(Sender); };
        else
            row->OnClick = [this](TGWidget* Sender) { SelectSlot(Sender); };
        Rows[static_cast<size_t>(i)] = row;
    }
    IndexAtShow = 0;
    // Null matches no row, so this just refreshes the highlights. It has to follow the loop above,
    // because SelectSlot dereferences all eight rows.
    SelectSlot(nullptr);
    UBlink::AddBlinks(this, "play_as");
    ConfirmDelete = AddChild(std::make_unique<TGConfirmDelete>());
    ConfirmDelete->SetOnYes([this](TGWidget* Sender) { DeleteYes(Sender); });
    ConfirmDelete->SetOnNo([this](TGWidget* Sender) { DeleteNo(Sender); });
    ConfirmDelete->SetVisible(false);
}

void TGPlayAs::DoShow() {
    IndexAtShow = Manager->GetPlayerIdx();
    // With index 0 this passes the new-player row, which SelectSlot does not treat as a profile,
    // so the index stays 0 and no row is highlighted.
    SelectSlot(Rows[static_cast<size_t>(IndexAtShow)]);
    ConfirmDelete->SetVisible(false);
}

void TGPlayAs::ShowAgain() {
    // Showing the dialog runs DoShow, which overwrites IndexAtShow. If it was opened on profile 2
    // and profile 4 has just been added, Cancel would otherwise return to 4 instead of 2.
    const int index = IndexAtShow;
    SetVisible(true);
    IndexAtShow = index;
}

bool TGPlayAs::HasFreeSlot() {
    for (int i = 1; i <= ProfileCount; ++i)
        if (Manager->GetPlayer(i)->Empty)
            return true;
    return false;
}

bool TGPlayAs::AddPlayer(const std::string& Name) {
    if (Name.empty())
        return false;
    // The scan goes on past the first empty place, so that a used profile with the same name is
    // found wherever it stands.
    int free = 0;
    for (int i = 1; i <= ProfileCount; ++i) {
        const TPlayer* p = Manager->GetPlayer(i);
        if (p->Empty) {
            if (free == 0)
                free = i;
        } else if (p->Name == Name) {
            return false;
        }
    }
    if (free == 0)
        return false;
    TPlayer* p = Manager->GetPlayer(free);
    p->Reset();
    p->Empty = false;
    p->Name = Name;
    // SelectSlot ignores empty profiles, so Empty must be cleared before this call.
    SelectSlot(Rows[static_cast<size_t>(free)]);
    return true;
}

bool TGPlayAs::RenamePlayer(const std::string& Name) {
    const int current = Manager->GetPlayerIdx();
    if (Name.empty() || current == 0 || Manager->GetCurrentPlayer()->Empty)
        return false;
    for (int i = 1; i <= ProfileCount; ++i) {
        const TPlayer* p = Manager->GetPlayer(i);
        // The current profile is skipped, so confirming its unchanged name succeeds.
        if (i != current && !p->Empty && p->Name == Name)
            return false;
    }
    Manager->GetCurrentPlayer()->Name = Name;
    return true;
}

// Player is left untouched when the result is false.
bool TGPlayAs::GetSelected(TPlayer*& Player) {
    if (Manager->GetPlayerIdx() == 0)
        return false;
    Player = Manager->GetCurrentPlayer();
    return true;
}

void TGPlayAs::RenameClick(TGWidget*) {
    if (Manager->GetPlayerIdx() >= 1)
        Fire(OnRename);
}

void TGPlayAs::DeleteClick(TGWidget*) {
    if (Manager->GetPlayerIdx() >= 1)
        ConfirmDelete->SetVisible(true);
}

void TGPlayAs::OkClick(TGWidget*) {
    Fire(OnOk);
}

void TGPlayAs::CancelClick(TGWidget*) {
    // With 0 stored there is no row to return to, and the present selection stays.
    if (IndexAtShow > 0)
        SelectSlot(Rows[static_cast<size_t>(IndexAtShow)]);
    Fire(OnCancel);
}

void TGPlayAs::NewPlayerClick(TGWidget*) {
    if (HasFreeSlot())
        Fire(OnNewPlayer);
}

// Rows are matched by pointer. A sender that is null, row 0 or the row of an empty profile leaves
// the index alone, which lets callers use this as a plain refresh.
void TGPlayAs::SelectSlot(TGWidget* Sender) {
    for (int i = 1; i <= ProfileCount; ++i)
        if (Sender == Rows[static_cast<size_t>(i)] && !Manager->GetPlayer(i)->Empty)
            Manager->SetPlayerIdx(i);
    const int current = Manager->GetPlayerIdx();
    Rows[0]->SetSelected(false);
    for (int i = 1; i <= ProfileCount; ++i)
        Rows[static_cast<size_t>(i)]->SetSelected(i == current);
}

void TGPlayAs::DeleteYes(TGWidget*) {
    ConfirmDelete->SetVisible(false);
    const int d = Manager->GetPlayerIdx();
    if (d <= 0)
        return;
    // The shift below renumbers profiles, so the stored index could name a different player
    // afterwards.
    IndexAtShow = 0;
    // Copies upwards in ascending order, so each profile is read before it is overwritten:
    // deleting 5 copies 6 to 5, then 7 to 6. Place 7 is then marked empty, or its player would
    // appear twice. Deleting 7 copies nothing.
    for (int c = d; c < ProfileCount; ++c)
        Manager->GetPlayer(c + 1)->CopyTo(*Manager->GetPlayer(c));
    Manager->GetPlayer(ProfileCount)->Empty = true;
    // The lowest used profile becomes current, whichever one was deleted.
    for (int i = 1; i <= ProfileCount; ++i)
        if (!Manager->GetPlayer(i)->Empty) {
            SelectSlot(Rows[static_cast<size_t>(i)]);
            return;
        }
    // No profile is left, so the index falls back to the guest before the highlights are cleared.
    Manager->SetPlayerIdx(0);
    SelectSlot(nullptr);
}

void TGPlayAs::DeleteNo(TGWidget*) {
    ConfirmDelete->SetVisible(false);
}
