#pragma once
// The modal exit question (a yes/no question, see TGQuestion): the owner sets
// what its two buttons do.

#include "frame/UGDialog.h"

class TGConfirmExit : public TGQuestion {
public:
    // Without FullText only the question at the top of the text picture is
    // shown, not the warning below it.
    explicit TGConfirmExit(bool FullText);
};
