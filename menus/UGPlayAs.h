#pragma once
// The player dialog of the main menu: a list of the seven player profiles
// that the manager keeps (profile 0, the guest, has no row), a row to make a
// new profile, and buttons to rename or delete the current one. A row click
// makes that profile current at once; Cancel brings back the player who was
// current when the menu opened the dialog. Hovering a row shows the
// profile's progress. A hidden child of the menu, modal for the mouse.
//
// The used profiles are always 1..k without gaps; a deletion moves the ones
// below up a place. The dialogs change the profiles in memory only; the
// manager saves them when it is freed.

#include "frame/UGDialog.h"

#include <array>
#include <memory>
#include <string>

class IManager;
class TFont;
class TPlayer;
class TGConfirmDelete;

namespace UGPlayAs {

// Indexed 1..7: the word of a profile's level and the share of its
// sub-level (index 0 unused).
extern const std::array<const char*, 8> LevelWords;
extern const std::array<const char*, 8> PercentTexts;

// Text with the characters that Font has no glyph for left out, so that a
// damaged or hand-edited name is drawn with what the font can show.
std::string DrawableText(const TFont& Font, const std::string& Text);

} // namespace UGPlayAs

// One row of the player dialog: row 0 makes a new profile, row i (1..7)
// stands for profile i. Its highlight picture shows only on the current
// profile's row but always gives the row its size.
class TGPlayerSlot : public TGWidget {
public:
    // Row and profile number, 0..7.
    int Index = 0;
    // "font03", owned.
    std::unique_ptr<TFont> Font;
    // Not owned.
    IManager* Manager = nullptr;
    // The mouse lay on the row at the last move.
    bool Hovered = false;

    TGPlayerSlot(IManager* Manager, int Index);
    ~TGPlayerSlot() override;

    // The manager's profile Index.
    TPlayer* GetPlayer();
    void SetSelected(bool Value);
    // "[neuer spieler]" for row 0, the profile's name for a used profile,
    // else nothing.
    std::string RowText();

    void AfterDraw() override;

protected:
    void WMMouseMove(TWidgetMessage& Msg) override;
};

class TGPlayAs : public TGModalDialog {
public:
    // Row 0 is the new-player row, rows 1..7 the profiles; children.
    std::array<TGPlayerSlot*, 8> Rows{};
    // The current profile index when the menu opened the dialog; 0 after a
    // deletion.
    int IndexAtShow = 0;
    TWidgetEvent OnNewPlayer;
    TWidgetEvent OnRename;
    TWidgetEvent OnOk;
    TWidgetEvent OnCancel;
    // Not owned.
    IManager* Manager = nullptr;
    // The last child, hidden until "bt_delete".
    TGConfirmDelete* ConfirmDelete = nullptr;

    explicit TGPlayAs(IManager* Manager);

    // Each time the dialog is shown: remembers the current index, highlights
    // its row and hides the confirmation.
    void DoShow() override;
    // Shows the dialog again after a name dialog that it opened, keeping the
    // index of its opening for Cancel.
    void ShowAgain();

    // A new profile in the first empty place, made current; false for an
    // empty name, a name that a used profile has, or no empty place.
    bool AddPlayer(const std::string& Name);
    // The current profile's new name; false for an empty name, no current
    // profile, or a name that another used profile has.
    bool RenamePlayer(const std::string& Name);
    // The current profile; false when none is current.
    bool GetSelected(TPlayer*& Player);
    bool HasFreeSlot();

    void RenameClick(TGWidget* Sender);
    void DeleteClick(TGWidget* Sender);
    void OkClick(TGWidget* Sender);
    void CancelClick(TGWidget* Sender);
    void NewPlayerClick(TGWidget* Sender);
    // Makes the profile of Sender's row current (when Sender is a row of a
    // used profile), then highlights the current row.
    void SelectSlot(TGWidget* Sender);
    void DeleteYes(TGWidget* Sender);
    void DeleteNo(TGWidget* Sender);
};
