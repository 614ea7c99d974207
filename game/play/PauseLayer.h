// The pause panel: continue, retry, back to the title, and the house-ad icon strip. Created hidden
// with every game; its panel is built in the game's first frame so the first pause shows it whole.
#pragma once

#include "engine/Input.h"
#include "engine/Scene.h"

class PauseLayer : public zen::Layer {
public:
    enum Tag : int {
        TAG_DIM = 0,
        TAG_PANEL = 1,
        TAG_RETRY = 3,
        TAG_CONTINUE = 4,
        TAG_TITLE = 5,
        TAG_HOUSEAD_FRAME = 6,
    };

    // 0: panel not built, 1: built, 2: takes touches, 3: a button that leaves the game was pressed.
    enum Phase : int {
        PHASE_EMPTY = 0,
        PHASE_BUILT = 1,
        PHASE_READY = 2,
        PHASE_LEAVING = 3,
    };

    [[nodiscard]] static zen::Ptr<PauseLayer> create() { return zen::make<PauseLayer>(); }
    PauseLayer();

    // Hiding also hides the icon strip, which is drawn over the game view and not a child.
    void setVisible(bool visible);

    void updateGame(float dt);
    [[nodiscard]] int getPhase() const { return m_phase; }

private:
    void buildPanel();
    void onTouchesBegan(const std::vector<zen::Touch*>& touches);

    int m_phase = PHASE_EMPTY;
};
