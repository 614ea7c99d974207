// What the overlays of a game (pause, time over, game over, result) may ask of the play layer
// that runs it. They reach it through GameScene::m_g_GameSceneInstance->getPlayLayer().
#pragma once

#include "app/GameData.h"
#include "data/DataPlayer.h"
#include "data/DataRankingManager.h"

#include "engine/Scene.h"

class BasePlayLayer : public zen::ColorLayer {
public:
    BasePlayLayer() = default;
    ~BasePlayLayer() override = default;

    // True once the player chose to go back to the title; the game scene then leaves.
    [[nodiscard]] virtual bool IsFinishGame() = 0;
    // Ends a pause. With retry the paused sound effects are dropped instead of resumed and the
    // paused state is not restored (the caller is about to restart the game).
    virtual void ResumeGame(bool retry) = 0;
    [[nodiscard]] virtual bool IsPauseGame() = 0;
    // Stops all sound and marks the game finished.
    virtual void ReturnTitle() = 0;
    // Rebuilds the game in the same layer on the next frame; its countdown starts `delay`
    // seconds after the restart.
    virtual void RetryGame(float delay) = 0;
    [[nodiscard]] virtual GameData::GAME_MODE GetMode() = 0;
    [[nodiscard]] virtual DataRankingManager::Kind GetRankingKind() = 0;
    [[nodiscard]] virtual DataPlayer::DataKind GetDataKind() = 0;
};
