#pragma once
// The foreman at the left edge of the site: he stands and plays random idle
// clips over a shadow that never moves. The game screen draws him itself,
// once a frame, after the sorted figures.

#include "engine/UAnimation.h"

#include <array>
#include <memory>

namespace USupervisor {

// The foreman's clip numbers ("characters/prorab" + two digits), drawn uniformly.
inline constexpr std::array<int, 10> ForemanClips = {1, 1, 1, 1, 2, 2, 3, 4, 5, 5};

} // namespace USupervisor

class TSupervisor : public TAnimation {
public:
    std::unique_ptr<TAnimation> Shadow;

    TSupervisor();
    ~TSupervisor() override;

    // The next clip when the last one has ended, then the shadow, then him.
    void Draw();

private:
    void NextAction();
};
