#pragma once
// Shows the software device's back buffer in an SDL2 window: the pixels go
// into one streaming texture that is drawn over the whole window with an
// 800 x 600 logical size and nearest scaling, so the picture fills the window
// or the full-screen desktop while mouse coordinates stay in back-buffer
// pixels. The window itself belongs to whoever created it.

#include "platform/Types.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

class Presenter {
public:
    // Null when no renderer or texture can be made for the window.
    static std::unique_ptr<Presenter> Create(SDL_Window* window, int width, int height);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    SDL_Window* Window() const { return window_; }
    // Copies the pixels (0x00RRGGBB, pitchBytes apart) into the texture and
    // shows it. False when SDL refused.
    bool Show(const uint32_t* pixels, int pitchBytes);
    // True once after SDL reported that its render device was reset (the
    // texture is gone until Recreate).
    bool TakeDeviceReset() { return deviceReset_.exchange(false); }
    // Makes the texture anew (after a reset or for a new size).
    bool Recreate(int width, int height);
    uint64_t ShownCount() const { return shown_; }

private:
    Presenter(SDL_Window* window);
    static int EventWatch(void* self, SDL_Event* event);

    struct RendererDeleter {
        void operator()(SDL_Renderer* r) const;
    };
    struct TextureDeleter {
        void operator()(SDL_Texture* t) const;
    };

    SDL_Window* window_;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
    std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
    std::atomic<bool> deviceReset_{false};
    uint64_t shown_ = 0;
};

// The window changes that go with the device's full-screen switch; each does
// nothing for a null window.
namespace WindowPlacement {
// The window's position and size in screen coordinates.
TRect GetRect(SDL_Window* window);
// The window's SDL flags.
uint32_t GetStyle(SDL_Window* window);
// Covers the desktop with the window (full-screen desktop mode).
void EnterFullScreen(SDL_Window* window);
// Back to a normal window with the border of style at rect, shown.
void Restore(SDL_Window* window, const TRect& rect, uint32_t style);
} // namespace WindowPlacement
