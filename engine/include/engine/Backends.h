// Backends: the parts of the engine a platform supplies, all registered in one form.
//
// A backend set is a `Backends` value: one maker per replaceable part. A host installs the set of
// its platform once, before the first frame, and every part is then made through it:
//
//     zen::installBackends(headless ? zen::headlessBackends() : zen::sdlBackends());
//
// A maker left empty (or one that answers null, say without a sound device) falls back to the
// engine's own kind: the recording audio player, the in-process web view. A test installs a set
// with the one field it replaces and installs the previous set again when it is done:
//
//     zen::Backends recording = zen::installedBackends();
//     recording.webView = [](zen::Stage&) { return std::make_unique<RecordingWebView>(); };
//     zen::Backends previous = zen::installBackends(recording);
//
// A second platform adds a set of its own beside these (a function `xxxBackends()` in its
// backend folder, declared here), and a new replaceable part becomes one more field; nothing
// else registers itself. Public headers name no backend type: a set is reached only through its
// function here.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace zen {

class AudioPlayer;
class Stage;
class WebView;

struct Backends {
    // The sound output. Made on the first use of audioPlayer() after the set is installed.
    std::function<std::unique_ptr<AudioPlayer>()> audioPlayer;
    // Each web view (WebView::create), shown on the stage given.
    std::function<std::unique_ptr<WebView>(Stage&)> webView;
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
