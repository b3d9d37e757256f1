// SDL's objects owned as std::unique_ptr: each goes with its own destroy call. Owners
// that also quit a subsystem reset theirs first, as SDL wants its objects gone before.
#pragma once

#include <SDL.h>

#include <memory>

namespace hosts {

struct SdlDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
    void operator()(SDL_GameController* controller) const { SDL_GameControllerClose(controller); }
    void operator()(SDL_Joystick* joystick) const { SDL_JoystickClose(joystick); }
};

template <typename T>
using SdlHandle = std::unique_ptr<T, SdlDeleter>;

}  // namespace hosts
