// The base of the two holders of the house-ad web views. The web view lies over every scene;
// scenes show, hide and reload it through the holder, which answers sensibly with no view.
#pragma once

#include "engine/WebView.h"

#include <memory>
#include <string>

class BasehtmlHelper {
public:
    virtual ~BasehtmlHelper();

    // Creates and places the view when there is none (false when none could be made), then
    // loads `url` into it.
    bool create(const std::string& url);
    void load(const std::string& url);
    // Without a view: not successful, but finished, so that nobody waits for it.
    [[nodiscard]] bool isLoadSuccess() const;
    [[nodiscard]] bool isLoadFinish() const;
    void setVisible(bool visible);
    [[nodiscard]] bool isVisible() const;
    // Takes the view off the screen for good; the holder keeps no view.
    void destroy();

    // The view, for tests and the benchmarks; null without one.
    [[nodiscard]] zen::WebView* GetView() const { return m_view.get(); }

protected:
    BasehtmlHelper() = default;
    // Creates and places the view (hidden); true when it created one.
    virtual bool createView() = 0;

    std::unique_ptr<zen::WebView> m_view;
};
