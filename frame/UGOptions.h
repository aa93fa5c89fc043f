#pragma once
// The modal options dialog: music and effects volume sliders, full screen and
// tips check boxes, and a way to the credits. A hidden child of the screen
// that owns it, shown and hidden with SetVisible; while shown it darkens the
// whole screen behind it and swallows every mouse press, move and release
// that its buttons leave.
//
// Dragging a slider changes its volume at once, so the player hears it;
// Cancel gives back the volumes of the last Refresh and leaves the check
// boxes unapplied, OK applies the check boxes. Owners call Refresh each time
// they open the dialog.

#include "frame/UGDialog.h"

class IManager;

class TGOptions : public TGModalDialog {
public:
    // Not owned.
    IManager* Manager = nullptr;
    // Set by the owner; fired (with the dialog) by OK and Cancel.
    TWidgetEvent OnOk;
    TWidgetEvent OnCancel;
    // The volumes at the last Refresh.
    int SavedSoundVolume = 0;
    int SavedMusicVolume = 0;
    // Opened from the game; passed on to the credits.
    bool FromGame = false;

    // Builds the dialog, then Refresh.
    TGOptions(IManager* Manager, bool FromGame);

    // Remembers the volumes and sets the sliders and both check boxes from
    // the volumes, the device's mode and the current player's tips.
    void Refresh();

    void OkClick(TGWidget* Sender);
    void CancelClick(TGWidget* Sender);
    void CreditsClick(TGWidget* Sender);
    void MusicSliderChange(TGWidget* Sender);
    void SoundSliderChange(TGWidget* Sender);

    // The thumb's X for volume V on Slider's range, and back (rounded,
    // halves to even). Volumes outside 0..MaxVolume put the thumb at the end
    // of its range.
    int VolumeToSlider(const TGTrackedButton& Slider, int V);
    int SliderToVolume(const TGTrackedButton& Slider, int X);

private:
    TGTrackedButton* MusicSlider();
    TGTrackedButton* SoundSlider();
    TGToggleButton* FullScreenBox();
    TGToggleButton* TipsBox();
};
