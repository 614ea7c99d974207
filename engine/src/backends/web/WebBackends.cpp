#include "engine/Backends.h"

#include "engine/Audio.h"
#include "engine/WebView.h"
#include "engine/backends/sdl/SdlAudio.h"

namespace zen {

Backends webBackends(const std::string& helperClass)
{
    Backends set = headlessBackends();
    // The browser's audio; it plays once the first touch or key lets it (SDL resumes it then).
    set.audioPlayer = [] { return createSdlAudioPlayer(); };
    // The browser's own views, frames over the canvas, placed by the page's host.
    set.webView = [helperClass](Stage& stage) { return createHostWebView(stage, helperClass); };
    return set;
}

} // namespace zen
