/*
 * Creates an SDL renderer and a streaming texture for a window it does not own, then uploads each
 * frame and presents it. An event watch, which SDL may call from another thread, only raises an
 * atomic flag; the owner polls that flag and calls Recreate. The placement functions at the end
 * keep no state and act on the window alone.
 */
#include "platform/Presenter.h"

#include <SDL.h>

void Presenter::RendererDeleter::operator()(SDL_Renderer* r) const {
    SDL_DestroyRenderer(r);
}
void Presenter::TextureDeleter::operator()(SDL_Texture* t) const {
    SDL_DestroyTexture(t);
}

Presenter::Presenter(SDL_Window* window) : window_(window) {}

std::unique_ptr<Presenter> Presenter::Create(SDL_Window* window, int width, int height) {
    if (!window)
        return nullptr;
    std::unique_ptr<Presenter> p(new Presenter(window));
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    p->renderer_.reset(SDL_CreateRenderer(window, -1, 0));
    if (!p->renderer_)
        p->renderer_.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
    if (!p->renderer_ || !p->Recreate(width, height))
        return nullptr;
    // The watch holds the raw address, which stays the same when the unique_ptr is moved. The
    // destructor takes it off again.
    SDL_AddEventWatch(&Presenter::EventWatch, p.get());
    return p;
}

Presenter::~Presenter() {
    // The watch goes first so that no event reaches a dying object. The texture goes before the
    // renderer because SDL frees a renderer's textures with it.
    SDL_DelEventWatch(&Presenter::EventWatch, this);
    texture_.reset();
    renderer_.reset();
}

int Presenter::EventWatch(void* self, SDL_Event* event) {
    if (event->type == SDL_RENDER_DEVICE_RESET)
        static_cast<Presenter*>(self)->deviceReset_.store(true);
    return 1;
}

bool Presenter::Recreate(int width, int height) {
    // If the new texture cannot be made, texture_ stays null and Show returns false until a later
    // Recreate succeeds.
    texture_.reset();
    SDL_RenderSetLogicalSize(renderer_.get(), width, height);
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     width, height));
    if (!texture_)
        return false;
    SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(texture_.get(), SDL_BLENDMODE_NONE);
    return true;
}

bool Presenter::Show(const uint32_t* pixels, int pitchBytes) {
    if (!texture_)
        return false;
    if (SDL_UpdateTexture(texture_.get(), nullptr, pixels, pitchBytes) != 0)
        return false;
    // Black shows in the bars that the logical size leaves when the window has another aspect
    // ratio.
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    if (SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr) != 0)
        return false;
    SDL_RenderPresent(renderer_.get());
    ++shown_;
    return true;
}

namespace WindowPlacement {

TRect GetRect(SDL_Window* window) {
    if (!window)
        return {};
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    return TRect{x, y, x + w, y + h};
}

uint32_t GetStyle(SDL_Window* window) {
    return window ? SDL_GetWindowFlags(window) : 0;
}

void EnterFullScreen(SDL_Window* window) {
    if (!window)
        return;
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_RaiseWindow(window);
}

void Restore(SDL_Window* window, const TRect& rect, uint32_t style) {
    if (!window)
        return;
    // Full-screen mode is left first, so that border, size and position apply to the normal
    // window.
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowBordered(window, (style & SDL_WINDOW_BORDERLESS) ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowSize(window, rect.Width(), rect.Height());
    SDL_SetWindowPosition(window, rect.Left, rect.Top);
    SDL_ShowWindow(window);
}

} // namespace WindowPlacement
