#include "AutoPlayer.h"

#include "HostPanels.h"

#include "play/GameScene.h"
#include "play/PauseLayer.h"
#include "play/PlayLayer.h"
#include "play/ResultLayer.h"
#include "ranking/RankingScene.h"
#include "scenes/HowtoScene.h"
#include "scenes/DevelopLayer.h"
#include "scenes/InformationScene.h"
#include "scenes/ProductionLayer.h"
#include "scenes/RegisterScene.h"
#include "scenes/SoundLayer.h"
#include "scenes/TitleScene.h"

#include "engine/Input.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Scene.h"
#include "engine/Stage.h"
#include "engine/TextField.h"

namespace desktop {

namespace {

constexpr const char* kScheduleKey = "desktop-autoplay";
// A tap that changed nothing is tried again after this long.
constexpr double kRetry = 1.0;
// Each shot is a touch of its own id: the game drops a tap that repeats the last one within 59 ms
// of wall-clock time, and a headless run's frames go by far faster than that.
constexpr int kFirstShotId = 10;
constexpr int kShotIds = 1000;

// How long the ranking list stays in view before the round is over.
constexpr double kRankingLook = 2.0;
// On the tour, how long a panel is looked at before it is closed.
constexpr double kPanelLook = 0.8;
// How long a question of the host's is read before it is answered.
constexpr double kQuestionRead = 1.5;
// On the tour, the game is paused after this many hits, and the back key asks whether to quit
// after this many.
constexpr int kTourPauseAt = 30;
constexpr int kTourQuestionAt = 60;

// The running scene's root layer (scenes hold one), or null during a transition.
zen::Node* rootLayer()
{
    zen::Scene* scene = zen::Stage::instance().getRunningScene();
    if (scene == nullptr || scene->isTransition() || scene->getChildren().empty()) {
        return nullptr;
    }
    return scene->getChildren().front().get();
}

// The running game's play layer, or null.
PlayLayer* runningPlay()
{
    GameScene* game = GameScene::m_g_GameSceneInstance;
    return game != nullptr && game->isRunning() ? dynamic_cast<PlayLayer*>(game->getPlayLayer()) : nullptr;
}

// The game clock as the player sees it.
std::string shownClock(const PlayLayer& play)
{
    auto* label = dynamic_cast<const zen::BitmapLabel*>(play.getChildByTag(PlayLayer::TAG_TIME_LABEL));
    return label != nullptr ? label->getString() : std::string();
}

} // namespace

AutoPlayer::AutoPlayer(Options options, zen::Platform& platform) : m_options(std::move(options)), m_platform(platform)
{
}

AutoPlayer::~AutoPlayer()
{
    if (m_started) {
        zen::Stage::instance().getScheduler().unschedule(kScheduleKey);
    }
}

void AutoPlayer::start()
{
    m_started = true;
    zen::Stage::instance().getScheduler().schedule([this](float dt) { step(dt); }, kScheduleKey);
}

void AutoPlayer::setPhase(const std::string& phase)
{
    if (phase != m_phase) {
        m_phase = phase;
        zen::log("autoplay: %s", phase.c_str());
    }
}

void AutoPlayer::settled()
{
    if (m_settledPhase != m_phase) {
        m_settledPhase = m_phase;
        if (onSettled) {
            onSettled(m_phase);
        }
    }
}

bool AutoPlayer::ready(const void* where, int what, float dt, double hold)
{
    if (where != m_where || what != m_what) {
        m_where = where;
        m_what = what;
        m_held = 0;
        return false;
    }
    m_held += dt;
    if (hold < 0) {
        hold = m_options.reaction;
    }
    if (m_held + 1e-9 >= hold) {
        m_held = hold - kRetry;
        settled();
        return true;
    }
    return false;
}

void AutoPlayer::tap(zen::Vec2 design, int id)
{
    if (m_options.tap) {
        m_options.tap(design, id);
        return;
    }
    zen::InputDispatcher& input = zen::Stage::instance().getInputDispatcher();
    input.queue(zen::TouchInput{zen::TouchPhase::Began, id, design, zen::PointUnits::Design});
    input.queue(zen::TouchInput{zen::TouchPhase::Ended, id, design, zen::PointUnits::Design});
}

void AutoPlayer::tapNode(const zen::Node* node)
{
    if (node != nullptr) {
        zen::Rect box = node->getWorldBoundingBox();
        tap({box.getMidX(), box.getMidY()});
    }
}

void AutoPlayer::finish()
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    setPhase("done");
    if (onFinished) {
        onFinished();
    }
}

bool AutoPlayer::playGame(float dt)
{
    PlayLayer* play = runningPlay();
    if (play == nullptr) {
        return false;
    }
    if (m_asking == Asking::Shown) {
        m_asking = Asking::Done;
        zen::log("autoplay: back in the game at %s", shownClock(*play).c_str());
    }
    if (auto* result = dynamic_cast<ResultLayer*>(play->getChildByTag(PlayLayer::TAG_RESULT));
        result != nullptr && result->isVisible() && play->getState() >= PlayLayer::STATE_CLEARED) {
        playResult(*result, dt);
        return true;
    }
    if (PauseLayer* pause = play->getPauseLayer(); pause != nullptr && play->IsPauseGame()) {
        setPhase("pause");
        if (pause->getPhase() == PauseLayer::PHASE_READY && ready(pause, 0, dt, kPanelLook)) {
            zen::Node* panel = pause->getChildByTag(PauseLayer::TAG_PANEL);
            zen::Node* resume = panel != nullptr ? panel->getChildByTag(PauseLayer::TAG_CONTINUE) : nullptr;
            tapNode(resume != nullptr ? resume : pause->getChildByTag(PauseLayer::TAG_CONTINUE));
        }
        return true;
    }
    if (play->getState() != PlayLayer::STATE_PLAY) {
        m_shotWait = m_options.reaction;
        return true;
    }
    if (m_options.tour && !m_paused && play->getHitCount() >= kTourPauseAt) {
        m_paused = true;
        tapNode(play->getChildByTag(PlayLayer::TAG_PAUSE_BUTTON));
        return true;
    }
    if (m_options.tour && m_asking == Asking::No && play->getHitCount() >= kTourQuestionAt) {
        // The back key, as a player who wonders whether to stop; the question is read and the
        // answer is to stay.
        m_asking = Asking::Asked;
        m_platform.pushKey(zen::KeyCode::Back, true);
        m_platform.pushKey(zen::KeyCode::Back, false);
        return true;
    }
    setPhase("game");
    m_shotWait -= dt;
    if (m_shotWait > 1e-9 || play->getHitCount() >= play->getTargetCount()) {
        return true;
    }
    settled();
    // Read the lowest target of the column and press the button of its side.
    bool right = play->getTargets()[static_cast<size_t>(play->getHitCount())] == PlayLayer::TARGET_RIGHT;
    const zen::Node* button = play->getChildByTag(right ? PlayLayer::TAG_SHOT_RIGHT : PlayLayer::TAG_SHOT_LEFT);
    if (button != nullptr) {
        zen::Rect box = button->getWorldBoundingBox();
        tap({box.getMidX(), box.getMidY()}, kFirstShotId + m_shots++ % kShotIds);
    }
    m_shotWait = m_options.reaction;
    if (play->getHitCount() + 1 >= play->getTargetCount()) {
        ++m_games;
    }
    return true;
}

void AutoPlayer::playResult(ResultLayer& result, float dt)
{
    const int state = result.getState();
    // The go-on button after the rank reached, and the panel of the time, are screens of their own.
    if (state == ResultLayer::STATE_RANKUP_NEXT_WAIT) {
        setPhase("rank reached");
    } else if (state == ResultLayer::STATE_PANEL_WAIT) {
        setPhase("result panel");
    } else if (m_phase != "rank reached" && m_phase != "result panel") {
        setPhase(result.isNewRecord() ? "result new record" : "result");
    }
    if (!result.isReady()) {
        return;
    }
    switch (state) {
    case ResultLayer::STATE_ERROR_WAIT:
    case ResultLayer::STATE_CELEBRATION_WAIT:
    case ResultLayer::STATE_RANKUP_NEXT_WAIT:
    case ResultLayer::STATE_PANEL_WAIT:
        break;
    default:
        return;
    }
    if (!ready(&result, state, dt)) {
        return;
    }
    switch (state) {
    case ResultLayer::STATE_ERROR_WAIT: {
        // Send again while it is offered, else go on.
        const zen::Node* again = result.getChildByTag(ResultLayer::TAG_SEND_AGAIN);
        tapNode(again != nullptr && again->isVisible() ? again : result.getChildByTag(ResultLayer::TAG_ERROR_NEXT));
        break;
    }
    case ResultLayer::STATE_CELEBRATION_WAIT: {
        zen::Rect box = result.getWorldBoundingBox();
        tap({box.getMidX(), box.getMidY()});
        break;
    }
    case ResultLayer::STATE_RANKUP_NEXT_WAIT:
        tapNode(result.getChildByTag(ResultLayer::TAG_RANKUP_NEXT));
        break;
    case ResultLayer::STATE_PANEL_WAIT: {
        zen::Node* panel = result.getChildByTag(ResultLayer::TAG_RESULT_PANEL);
        if (panel == nullptr) {
            return;
        }
        if (auto* time = dynamic_cast<zen::BitmapLabel*>(panel->getChildByTag(ResultLayer::TAG_RESULT_TIME))) {
            zen::log("autoplay: the result shows %s", time->getString().c_str());
        }
        // Back to the title, and from there to the ranking.
        tapNode(panel->getChildByTag(ResultLayer::TAG_TITLE));
        break;
    }
    default:
        break;
    }
}

bool AutoPlayer::tourTitle(zen::Node& node, float dt)
{
    auto& title = static_cast<TitleScene&>(node);
    const int step = title.getStep();
    // Each panel: opened from the title, looked at, closed; the next stage once the title is
    // back to waiting with the panel seen.
    auto panelStage = [&](int openStep, zen::Node* panel, bool open, const char* phase, zen::Node* close) {
        if (step == openStep && panel != nullptr) {
            m_tourPanelSeen = true;
            setPhase(phase);
            if (open && ready(panel, 0, dt, kPanelLook)) {
                tapNode(close);
            }
        } else if (step == TitleScene::STEP_IDLE && m_tourPanelSeen) {
            m_tourPanelSeen = false;
            ++m_tourStage;
        } else if (step == TitleScene::STEP_IDLE && ready(&title, 200 + m_tourStage, dt, kRetry)) {
            --m_tourStage; // the opening tap went astray
        }
    };
    // Taps a title button once the title is idle, and goes on to the next stage.
    auto tapButton = [&](int wait, int tag) {
        if (step == TitleScene::STEP_IDLE && ready(&title, wait, dt)) {
            tapNode(title.getChildByTag(tag));
            ++m_tourStage;
        }
    };
    switch (m_tourStage) {
    case 0: // the menu, to reach the sound button
        tapButton(100, TitleScene::TAG_MENU);
        return true;
    case 1:
        tapButton(101, TitleScene::TAG_SOUND);
        return true;
    case 2: {
        auto* sound = dynamic_cast<SoundLayer*>(title.getChildByTag(TitleScene::TAG_SOUND_PANEL));
        panelStage(TitleScene::STEP_SOUND_WAIT, sound, sound != nullptr && sound->getStep() == SoundLayer::STEP_OPEN,
                   "sound panel", sound != nullptr ? sound->getChildByTag(SoundLayer::TAG_BACK) : nullptr);
        return true;
    }
    case 3:
        setPhase("title");
        tapButton(103, TitleScene::TAG_DEVELOP);
        return true;
    case 4: {
        auto* maker = dynamic_cast<DevelopLayer*>(title.getChildByTag(TitleScene::TAG_DEVELOP_PANEL));
        panelStage(TitleScene::STEP_DEVELOP_WAIT, maker, maker != nullptr && maker->getStep() == DevelopLayer::STEP_OPEN,
                   "maker panel", maker != nullptr ? maker->getChildByTag(DevelopLayer::TAG_CLOSE) : nullptr);
        return true;
    }
    default:
        return false;
    }
}

void AutoPlayer::step(float dt)
{
    if (m_finished) {
        return;
    }
    // The host's panels come first: they hold all the input while shown.
    if (auto panel = HostPanels::instance().current()) {
        setPhase("host panel");
        const bool question = panel->spec.style == PanelSpec::Style::Dialog;
        if (m_asking == Asking::Asked) {
            m_asking = Asking::Shown;
            if (PlayLayer* play = runningPlay()) {
                zen::log("autoplay: asked to quit at %s", shownClock(*play).c_str());
            }
        }
        if (!panel->buttonsShown || panel->buttons.empty() ||
            !ready(nullptr, panel->id, dt, question ? kQuestionRead : -1)) {
            return;
        }
        // Close an ad, decline personalised ads, stay in the game, acknowledge a share.
        size_t choice = question ? panel->buttons.size() - 1 : 0;
        zen::Rect box = panel->buttons[choice];
        tap({box.getMidX(), box.getMidY()});
        return;
    }
    if (playGame(dt)) {
        return;
    }
    zen::Node* root = rootLayer();
    if (root == nullptr) {
        return;
    }
    if (auto* reg = dynamic_cast<RegisterScene*>(root)) {
        setPhase("register");
        zen::TextField* field = reg->getNameField();
        if (reg->getStep() != RegisterScene::STEP_INPUT || field == nullptr) {
            return;
        }
        bool typed = field->getText() == m_options.name;
        zen::InputDispatcher& input = zen::Stage::instance().getInputDispatcher();
        if (!typed && !field->getText().empty()) {
            // Whatever stands there goes first, a character a frame, as a person would clear it.
            input.queue(zen::DeleteBackwardInput{});
            return;
        }
        if (!ready(reg, typed ? 1 : 0, dt)) {
            return;
        }
        if (!typed) {
            input.queue(zen::TextInput{m_options.name});
        } else {
            tapNode(reg->getChildByTag(RegisterScene::TAG_ENTRY));
        }
        return;
    }
    if (auto* title = dynamic_cast<TitleScene*>(root)) {
        // The maker's full-screen house ad comes first on the first title of a run: closed.
        auto* production = dynamic_cast<ProductionLayer*>(title->getChildByTag(TitleScene::TAG_PRODUCTION));
        if (title->getStep() == TitleScene::STEP_PRODUCTION_WAIT && production != nullptr) {
            setPhase("house ad");
            if (production->getStep() == ProductionLayer::STEP_OPEN && production->isTouchEnabled() &&
                ready(production, 0, dt)) {
                tapNode(production->getChildByTag(ProductionLayer::TAG_CLOSE));
            }
            return;
        }
        if (m_options.tour && m_games == 0 && tourTitle(*title, dt)) {
            return;
        }
        setPhase("title");
        if (title->getStep() != TitleScene::STEP_IDLE || !ready(title, m_games, dt)) {
            return;
        }
        // A game first; once it is played, the ranking.
        tapNode(title->getChildByTag(m_games == 0 ? TitleScene::TAG_GAME_START : TitleScene::TAG_RANKING));
        return;
    }
    if (auto* howto = dynamic_cast<HowtoScene*>(root)) {
        setPhase("tutorial");
        if (howto->getStep() != HowtoScene::STEP_PAGE ||
            !ready(howto, 0, dt)) {
            return;
        }
        zen::Rect box = howto->getWorldBoundingBox();
        tap({box.getMidX(), box.getMidY()});
        return;
    }
    if (auto* info = dynamic_cast<InformationScene*>(root)) {
        setPhase("information");
        if (info->getPhase() != InformationScene::PHASE_WAIT || !ready(info, 0, dt)) {
            return;
        }
        tapNode(info->getChildByTag(InformationScene::TAG_NEXT));
        return;
    }
    if (auto* ranking = dynamic_cast<RankingScene*>(root)) {
        setPhase(ranking->GetStep() == RankingScene::STEP_LIST_OPEN ? "ranking list" : "ranking");
        if (ranking->GetStep() == RankingScene::STEP_LIST_OPEN) {
            m_rankingShown += dt;
            // Once the list has slid in and its status is gone.
            if (m_rankingShown >= kRankingLook * 0.5) {
                settled();
            }
            if (m_rankingShown >= kRankingLook) {
                finish();
            }
            return;
        }
        // Without a rank of its own (no identity from a host) there is no list to open: the
        // round ends with the player's own data in view.
        const zen::Node* noRank = ranking->getChildByTag(RankingScene::TAG_NO_RANK);
        if (noRank != nullptr && noRank->isVisibleInTree()) {
            m_rankingShown += dt;
            if (m_rankingShown >= kRankingLook * 0.5) {
                settled();
            }
            if (m_rankingShown >= kRankingLook) {
                finish();
            }
            return;
        }
        if (ranking->GetStep() == RankingScene::STEP_IDLE && ready(ranking, 0, dt)) {
            tapNode(ranking->getChildByTag(RankingScene::TAG_BTN_TOP100));
        }
        return;
    }
}

} // namespace desktop
