#pragma once
// The historian: the figure in the map's bottom left corner. It plays one of
// its clips, drawn mirrored, then the next, chosen at random, without pause.

#include "engine/UAnimation.h"

#include <array>

namespace UHistorian {

// The clips a random draw picks from: clip 4 three chances in ten, clips 1,
// 2 and 5 two, clip 3 one.
inline constexpr std::array<int, 10> ClipTable{1, 1, 2, 2, 3, 4, 4, 4, 5, 5};

} // namespace UHistorian

class THistorian : public TAnimation {
public:
    // Stands at (220, 485), 10 frames a second, and starts a clip.
    THistorian();

    // Plays a randomly chosen clip once from its first frame.
    void PlayRandom();
    // Once a frame: a new clip when the last one is over, then drawn.
    void Update();
};
