// The full-screen house ad: a dim layer, the bar and the close button around the house-ad web
// view. The title shows it at most once per run; closing it destroys the page for the run.
#pragma once

#include "resources/TextureLoadHelper.h"

#include "engine/Input.h"
#include "engine/Scene.h"

class ProductionLayer : public zen::Layer {
public:
    enum Tag : int {
        TAG_DIM = 0,
        TAG_BAR = 1,
        TAG_CLOSE = 2,
    };
    enum Step : int {
        STEP_BUILD = 0,
        STEP_BUILT = 1,
        STEP_OPEN = 2,
        STEP_FINISHED = 4,
    };

    [[nodiscard]] static zen::Ptr<ProductionLayer> create() { return zen::make<ProductionLayer>(); }
    ProductionLayer();
    ~ProductionLayer() override;

    // The house-ad page has loaded successfully. When its load has finished without success it
    // is requested again, and the answer is false.
    [[nodiscard]] static bool isReady();

    void updateGame(float dt);
    // The owner removes the layer once this is STEP_FINISHED.
    [[nodiscard]] int getStep() const { return m_step; }
    [[nodiscard]] bool isTouchEnabled() const { return m_touch_enabled; }

private:
    void onTouchesBegan(const std::vector<zen::Touch*>& touches);

    TextureLoadHelper m_loader;
    bool m_touch_enabled = false;
    int m_step = STEP_BUILD;
};
