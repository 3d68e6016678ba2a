// SDL2, loaded when a window first opens instead of linked in. Linked, it
// and the fifty-odd libraries behind it would be mapped and relocated before
// main on every run, whatever the display: most of zebfix's start-up.
#pragma once

#include <SDL.h>

#include <string>

namespace zh {

// The SDL functions the window display calls.
struct SdlLibrary {
    decltype(&SDL_CreateRenderer) CreateRenderer;
    decltype(&SDL_CreateTexture) CreateTexture;
    decltype(&SDL_CreateWindow) CreateWindow;
    decltype(&SDL_DestroyRenderer) DestroyRenderer;
    decltype(&SDL_DestroyTexture) DestroyTexture;
    decltype(&SDL_DestroyWindow) DestroyWindow;
    decltype(&SDL_GetCurrentVideoDriver) GetCurrentVideoDriver;
    decltype(&SDL_GetDisplayBounds) GetDisplayBounds;
    decltype(&SDL_GetDisplayUsableBounds) GetDisplayUsableBounds;
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_GetWindowBordersSize) GetWindowBordersSize;
    decltype(&SDL_GetWindowSize) GetWindowSize;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_LogSetOutputFunction) LogSetOutputFunction;
    decltype(&SDL_PollEvent) PollEvent;
    decltype(&SDL_Quit) Quit;
    decltype(&SDL_RenderClear) RenderClear;
    decltype(&SDL_RenderCopy) RenderCopy;
    decltype(&SDL_RenderPresent) RenderPresent;
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_SetWindowPosition) SetWindowPosition;
    decltype(&SDL_SetWindowSize) SetWindowSize;
    decltype(&SDL_SetWindowTitle) SetWindowTitle;
    decltype(&SDL_StartTextInput) StartTextInput;
    decltype(&SDL_UpdateTexture) UpdateTexture;
    decltype(&SDL_WaitEvent) WaitEvent;
};

// SDL2's functions, the library loaded on the first call and kept until the
// process ends; null with a message when it cannot be loaded.
const SdlLibrary* sdl_library(std::string& error);

}  // namespace zh
