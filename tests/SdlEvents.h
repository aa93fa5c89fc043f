#pragma once
// Mouse input as the window system would send it, pushed onto SDL's event
// queue for the program to handle in its next pass over the queue (tests and
// benchmarks that drive the whole program).

#include <SDL.h>

namespace SdlEvents {

// A motion to (X, Y), or a left-button press or release there.
inline void PushMouse(uint32_t Type, int X, int Y) {
    SDL_Event e{};
    e.type = Type;
    if (Type == SDL_MOUSEMOTION) {
        e.motion.x = X;
        e.motion.y = Y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = X;
        e.button.y = Y;
        e.button.clicks = 1;
    }
    SDL_PushEvent(&e);
}

// The mouse moved to (X, Y), pressed and released there.
inline void PushClick(int X, int Y) {
    PushMouse(SDL_MOUSEMOTION, X, Y);
    PushMouse(SDL_MOUSEBUTTONDOWN, X, Y);
    PushMouse(SDL_MOUSEBUTTONUP, X, Y);
}

} // namespace SdlEvents
