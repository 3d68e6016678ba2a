/*
 * Loads SDL2 at run time and fills one process-wide table with the addresses of its functions. The
 * first call of sdl_library runs load, which opens the library and looks up each name; later calls
 * return that same outcome, success or failure. SDL is then called through the returned table, so
 * a null result has to be checked first.
 */
#include "host/display/sdl_library.h"

#include <dlfcn.h>

namespace zh {

namespace {

// SDL2's library by its soname, the same on every Linux system.
constexpr const char* SDL_LIBRARY = "libSDL2-2.0.so.0";

template <typename Function>
bool bind(void* library, const char* name, Function& function) {
    // The type comes from the table's field, so the name passed must be that of the function the
    // field was declared from; the compiler cannot check that the two match.
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

bool load(SdlLibrary& sdl, std::string& error) {
    void* library = dlopen(SDL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        error = std::string("cannot load SDL2 for the window: ") + dlerror();
        return false;
    }
    // The && chain stops at the first name not found, so dlerror below still describes that one.
    const bool bound = bind(library, "SDL_CreateRenderer", sdl.CreateRenderer) &&
                       bind(library, "SDL_CreateTexture", sdl.CreateTexture) &&
                       bind(library, "SDL_CreateWindow", sdl.CreateWindow) &&
                       bind(library, "SDL_DestroyRenderer", sdl.DestroyRenderer) &&
                       bind(library, "SDL_DestroyTexture", sdl.DestroyTexture) &&
                       bind(library, "SDL_DestroyWindow", sdl.DestroyWindow) &&
                       bind(library, "SDL_GetCurrentVideoDriver", sdl.GetCurrentVideoDriver) &&
                       bind(library, "SDL_GetDisplayBounds", sdl.GetDisplayBounds) &&
                       bind(library, "SDL_GetDisplayUsableBounds", sdl.GetDisplayUsableBounds) &&
                       bind(library, "SDL_GetError", sdl.GetError) &&
                       bind(library, "SDL_GetWindowBordersSize", sdl.GetWindowBordersSize) &&
                       bind(library, "SDL_GetWindowSize", sdl.GetWindowSize) &&
                       bind(library, "SDL_InitSubSystem", sdl.InitSubSystem) &&
                       bind(library, "SDL_LogSetOutputFunction", sdl.LogSetOutputFunction) &&
                       bind(library, "SDL_PollEvent", sdl.PollEvent) &&
                       bind(library, "SDL_Quit", sdl.Quit) &&
                       bind(library, "SDL_RenderClear", sdl.RenderClear) &&
                       bind(library, "SDL_RenderCopy", sdl.RenderCopy) &&
                       bind(library, "SDL_RenderPresent", sdl.RenderPresent) &&
                       bind(library, "SDL_SetHint", sdl.SetHint) &&
                       bind(library, "SDL_SetWindowPosition", sdl.SetWindowPosition) &&
                       bind(library, "SDL_SetWindowSize", sdl.SetWindowSize) &&
                       bind(library, "SDL_SetWindowTitle", sdl.SetWindowTitle) &&
                       bind(library, "SDL_StartTextInput", sdl.StartTextInput) &&
                       bind(library, "SDL_UpdateTexture", sdl.UpdateTexture) &&
                       bind(library, "SDL_WaitEvent", sdl.WaitEvent);
    if (!bound) {
        // The message is copied before dlclose, which may replace or free dlerror's text.
        error = std::string("cannot use the SDL2 found for the window: ") + dlerror();
        dlclose(library);
        return false;
    }
    // The handle is not closed here: unloading the library would leave the table's pointers
    // dangling.
    return true;
}

}  // namespace

const SdlLibrary* sdl_library(std::string& error) {
    static SdlLibrary sdl;
    static std::string failure;
    // Runs once, even with several threads calling; after a failure nothing is tried again and
    // each call reports the same message.
    static const bool loaded = load(sdl, failure);
    if (!loaded) error = failure;
    return loaded ? &sdl : nullptr;
}

}  // namespace zh
