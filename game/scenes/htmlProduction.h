// The full-screen house-ad page, shown by the house-ad layer over the play area, leaving a band
// at the bottom for the layer's bar and close button.
#pragma once

#include "app/Singleton.h"
#include "scenes/BasehtmlHelper.h"

class htmlProduction : public BasehtmlHelper, public Singleton<htmlProduction> {
public:
    // Height of the band left at the bottom, in design units.
    static constexpr float kBottomBand = 50.0f;

    htmlProduction() = default;
    ~htmlProduction() override = default;

protected:
    bool createView() override;
};
