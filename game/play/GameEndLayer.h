// The overlay that slides in when a game ends without a result (time over, game over): a banner
// and the retry and title buttons. Touches count only once the slide-in has finished.
#pragma once

#include "engine/Input.h"
#include "engine/Scene.h"

class GameEndLayer : public zen::Layer {
public:
    enum Tag : int {
        TAG_DIM = 0,
        TAG_BANNER = 1,
        TAG_RETRY = 3,
        TAG_TITLE = 5,
    };

    // Set when the slide-in has finished.
    void setReady(bool ready) { m_ready = ready; }
    [[nodiscard]] bool isReady() const { return m_ready; }

protected:
    // `dimmed` lays a dark veil over the whole window under the banner.
    GameEndLayer(const char* bannerFrame, bool dimmed);

private:
    void updateGame(float dt) {}
    void onTouchesBegan(const std::vector<zen::Touch*>& touches);

    bool m_ready = false;
};
