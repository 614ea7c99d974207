// SDL_ttf as a module beside the engine's own library (see SdlText.h), loaded with the first text
// and kept: the textures it makes are the engine's, but its faces stay open in it.
#include "EngineModule.h"
#include "backends/sdl/SdlText.h"
#include "engine/Log.h"

#include <string>

namespace zen {

const SdlText* sdlText()
{
    static const SdlText* const text = []() -> const SdlText* {
        using OpenFn = const SdlText* (*)();
        std::string error;
        auto open = reinterpret_cast<OpenFn>(loadEngineModule(ZINDREL_SDL_TEXT_MODULE_FILE, "zindrel_sdl_text_open", error));
        if (open == nullptr) {
            log("FONT: %s; system-font text is not drawn", error.c_str());
            return nullptr;
        }
        return open();
    }();
    return text;
}

} // namespace zen
