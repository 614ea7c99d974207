#include "engine/Backends.h"

#include "backends/sdl/SdlTexture.h"
#include "engine/WebView.h"

namespace zen {

Backends headlessBackends()
{
    Backends set;
    // No audio maker: sound goes to the recorder.
#ifndef __EMSCRIPTEN__
    set.webView = [](Stage& stage) { return createInProcessWebView(stage); };
#endif // the browser's views come from the web edition's own set
    // Pictures in SDL's software surfaces, which every build has: the pixels the offscreen
    // renderer draws from, with no display needed.
    set.textureStore = sdl::storeImage;
    set.decodeImage = sdl::decodeImage;
    set.savePng = sdl::savePng;
    return set;
}

} // namespace zen
