// The faces of the host's services on the desktop: the panels a phone's host would show over the
// game (the exit ad's question, ad cards, the consent form, a share sheet) and the banner strip.
// They are drawn on the stage's top layer, above every scene and web view, and a panel takes all input while it
// is shown. While one is up the app is in the background, as under a phone host's own windows: the
// game stands still and only the top layer runs. What they say and what an answer does is the
// host's to decide; this only draws and reports the choice.
#pragma once

#include "engine/Math.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

struct PanelSpec {
    enum class Style { Dialog, Ad, Share };
    Style style = Style::Dialog;
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    double buttonDelay = 0; // seconds of game time before the buttons appear (an ad's close)
    int enterChoice = -1;   // the button Enter presses, -1 for none
    int backChoice = -1;    // the button the back key presses; -1 closes without a choice
};

class HostPanels {
public:
    static HostPanels& instance();

    // Shows the panel once those before it are answered. `onAnswer` gets the button's index, or
    // -1 when the panel was closed without a choice; it runs on the main thread in the frame after
    // the choice. Returns the panel's id (from 1).
    int show(PanelSpec spec, std::function<void(int choice)> onAnswer);
    void setBanner(bool visible, const std::string& text);

    // What is on screen, for the scripted player and the tests.
    struct Shown {
        int id = 0;
        PanelSpec spec;
        bool buttonsShown = false;
        std::vector<zen::Rect> buttons; // design units
    };
    [[nodiscard]] std::optional<Shown> current() const;
    [[nodiscard]] bool isBannerShown() const;
    [[nodiscard]] zen::Rect bannerRect() const; // design units

    // Forgets every panel (the stage's top layer went away with a reset).
    void clear();

private:
    HostPanels() = default;
    void showNext();
    void answer(int choice);

    struct Pending {
        int id;
        PanelSpec spec;
        std::function<void(int)> onAnswer;
    };
    std::vector<Pending> m_queue; // front is on screen
    int m_nextId = 1;
    bool m_answered = false;
};

// The game's language as the host names it ("en", "ja", "zh_cn", "zh_tw").
[[nodiscard]] const char* gameLanguage();
// The line an ad card shows until it can be closed, in the game's language.
[[nodiscard]] std::string closeCountdown(int seconds);

// Lets the Java host's helper class show panels and the banner: registers its native methods
// "nativeShowPanel", "nativeSetBanner" and "nativeGameLanguage"; answers go back to its static "panelAnswered"(II)V.
// False (logged) when the class or the methods are missing.
bool registerHostPanelNatives(const char* helperClass);

} // namespace desktop
