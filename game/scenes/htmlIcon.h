// The house-ad icon strip: a full-width web view just above the bottom safe inset, shown by the
// title, the pause layer and the result layer once its page has loaded.
#pragma once

#include "app/Singleton.h"
#include "scenes/BasehtmlHelper.h"

class htmlIcon : public BasehtmlHelper, public Singleton<htmlIcon> {
public:
    // The screen the icon page was made for, in CSS pixels: base width, base height.
    static constexpr float kBaseSize[2] = {375.0f, 667.0f};
    // Height of the strip on that screen.
    static constexpr float kStripHeight = 88.0f;

    htmlIcon() = default;
    ~htmlIcon() override = default;

protected:
    bool createView() override;
};
