#pragma once
// The question before a player profile is deleted (a yes/no question, see
// TGQuestion): a hidden child of the player dialog; shown, it darkens the
// screen once more over the dialog. The owner sets what its two buttons do.

#include "frame/UGDialog.h"

class TGConfirmDelete : public TGQuestion {
public:
    TGConfirmDelete() : TGQuestion("ui/confirm/delplayer", "confirm_delete") {}
};
