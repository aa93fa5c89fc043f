#pragma once
// The message scroll: a parchment that slides in at the left of the game
// screen, unrolls, shows one of six message pictures and rolls up again. A
// held message repeats until the scroll is hidden; a locked one cannot be
// replaced while it is on screen. A new message while an unlocked one shows
// is queued behind it: the parchment slides in again, and the new picture
// follows the pending part of the old one.

#include "engine/UAnimation.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct TMessageRollEntry {
    // The picture is "stuff/msg" + Name.
    std::string Name;
    // Added to the message's place.
    int X = 0;
    int Y = 0;
};

namespace UMessageRoll {

// Kinds: 0 extra, 1 hurry, 2 moves, 3 time, 4 workers, 5 secret.
inline const std::array<TMessageRollEntry, 6> MessageRollTable = {{
    {"extra", 0, 0},
    {"hurry", 0, 0},
    {"moves", 0, 0},
    {"time", 0, 0},
    {"workers", 0, 0},
    {"secret", 0, 0},
}};

} // namespace UMessageRoll

// Phases of the scroll.
inline constexpr uint8_t mrHidden = 0;
inline constexpr uint8_t mrUnrolling = 1;
inline constexpr uint8_t mrShowing = 2;
inline constexpr uint8_t mrRollingUp = 3;

class TMessageRoll {
public:
    // The parchment "stuff/msgrollani".
    std::unique_ptr<TAnimation> Roll;
    // The message picture.
    std::unique_ptr<TAnimation> Message;
    uint8_t Kind = 0;
    uint8_t Phase = mrHidden;
    // The message stays until Hide.
    bool Hold = false;
    // The message cannot be replaced while on screen.
    bool Locked = false;

    TMessageRoll();

    // Kind 0..5 (others fail with "TMessageRoll.Show failed"); ignored while
    // a locked message is on screen.
    void Show(uint8_t Kind, bool Hold, bool Locked);
    // The phase changes and the drawing, once a frame.
    void Draw();
    // Ends any message at once.
    void Hide();
    void SetPaused(bool Value);
};
