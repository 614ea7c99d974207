// Backends: the parts of the engine a platform supplies, all registered in one form.
//
// A backend set is a `Backends` value: one maker per replaceable part. A host installs the set of
// its platform once, before the first frame, and every part is then made through it:
//
//     zen::installBackends(headless ? zen::headlessBackends() : zen::sdlBackends());
//
// A maker left empty (or a web view maker that answers null, a host without a view of its own)
// falls back to the headless set's: in-process web views, pictures in SDL's software surfaces.
// Sound without a maker, or without a device, goes to the recorder. A test installs a set with the
// one field it replaces and installs the previous set again when it is done:
//
//     zen::Backends recording = zen::installedBackends();
//     recording.webView = [](zen::Stage&) { return std::make_unique<RecordingWebView>(); };
//     zen::Backends previous = zen::installBackends(recording);
//
// A second platform adds a set of its own beside these (a function `xxxBackends()` in its
// backend folder, declared here), and a new replaceable part becomes one more field; nothing
// else registers itself. What a stage is given (Stage::setPlatform, setRenderer) is not a
// backend but the one platform running that stage and its output; the platform hands them over.
//
// Public headers (include/engine/) name no backend type and include no backend's library: the
// backends live under src/backends/. What a host must hold of one to run it (the SDL window and
// renderer, the headless platform and recorder, the in-process JVM) is in the host-facing
// headers of the `zindrel_engine_host` target (host/include/enginehost/), which only hosts, tests
// and benchmarks link; the game never includes them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zen {

class AudioPlayer;
class Image;
class Stage;
class TextureStore;
class WebView;
enum class PixelFormat;

struct Backends {
    // The sound output. Made on the first use of audioPlayer() after the set is installed.
    std::function<std::unique_ptr<AudioPlayer>()> audioPlayer;
    // Each web view (WebView::create), shown on the stage given.
    std::function<std::unique_ptr<WebView>(Stage&)> webView;
    // Pictures: the store a texture keeps its pixels in (converted to `format`; null, logged, on
    // failure), decoding a picture file held in memory, and writing an image as a PNG file.
    std::function<std::unique_ptr<TextureStore>(const Image&, PixelFormat)> textureStore;
    std::function<std::optional<Image>(std::string_view bytes)> decodeImage;
    std::function<bool(const Image&, const std::string& path)> savePng;
};

// Installs `set` and hands back the set it replaces. The live audio player is closed; the next
// use makes one from the new set.
Backends installBackends(Backends set);
[[nodiscard]] const Backends& installedBackends();

// The engine's own kinds everywhere: sound to the recorder, in-process web views. What a
// headless run and the tests use; also what is installed before any set is.
[[nodiscard]] Backends headlessBackends();
// The desktop: sound through SDL2_mixer's device where one opens (built with it), in-process web
// views. A phone build's set makes its web views with createHostWebView (WebView.h).
[[nodiscard]] Backends sdlBackends();
// The web edition (built by scripts/build-web only): sound through SDL2_mixer on the browser's
// audio, and the browser's own web views, driven through the page's host class `helperClass`.
[[nodiscard]] Backends webBackends(const std::string& helperClass);

} // namespace zen
