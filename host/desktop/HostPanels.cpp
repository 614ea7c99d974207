/*
 * Queues modal panels over the game, draws the front one as a card on the stage's top layer, and
 * hands the chosen button back to whoever asked for it. A request enters the queue through show();
 * showNext() builds the nodes and their listeners, and touches, keys or the back key lead to
 * answer(), which takes the panel down on a later scheduler run and then brings up the next. The
 * queue's front and the node tagged kPanelTag describe the same panel, so they have to change
 * together. The banner strip is separate from the queue and can be replaced at any moment. The
 * last part binds all this to a Java class through JNI: native methods go in, and a static call
 * carries each answer out.
 */
#include "HostPanels.h"

#include "app/ApplicationConfig.h"
#include "data/DataSystemManager.h"
#include "localize/LangData.h"

#include "engine/Input.h"
#include "engine/Jni.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Platform.h"
#include "engine/Scene.h"
#include "engine/Stage.h"
#include "engine/Utf8.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace desktop {

namespace {

// Tags on the stage's top layer.
constexpr int kPanelTag = 9101;
constexpr int kBannerTag = 9102;
// Button i carries tag 100 + i, which is how the touch, key and countdown code finds it again; the
// countdown's tag 50 lies below that range, so it can't collide with a button.
constexpr int kButtonTagBase = 100;
constexpr int kCountdownTag = 50;

constexpr float kCardWidth = 276;
constexpr float kPadding = 16;
constexpr float kButtonHeight = 38;
constexpr float kButtonGap = 8;
constexpr float kLineHeight = 17;
constexpr float kBannerHeight = 50;

const char* kRegularFont = "Arial";
const char* kBoldFont = "Arial-BoldMT";

// Fills carry an alpha value because they colour whole layers; the label colours are plain RGB.
struct Palette {
    zen::Color4B card, button;
    zen::Color3B title, text, buttonText;
};

// Dialog leaves the switch and takes the final return, so a value outside the three styles would
// also get the dialog colours.
Palette paletteFor(PanelSpec::Style style)
{
    switch (style) {
    case PanelSpec::Style::Ad:
        return {{24, 38, 72, 255}, {242, 180, 40, 255}, {255, 255, 255}, {205, 215, 235}, {24, 38, 72}};
    case PanelSpec::Style::Share:
        return {{246, 246, 246, 255}, {40, 120, 220, 255}, {30, 30, 30}, {60, 60, 60}, {255, 255, 255}};
    case PanelSpec::Style::Dialog:
        break;
    }
    return {{255, 255, 255, 255}, {40, 120, 220, 255}, {30, 30, 30}, {70, 70, 70}, {255, 255, 255}};
}

// Columns a character takes: wide scripts (CJK, full-width forms) two, the rest one.
size_t columns(uint32_t c) { return c >= 0x1100 ? 2 : 1; }

// Breaks text into lines of at most `width` columns at spaces (explicit newlines stay); text
// without spaces, as Japanese and Chinese are written, breaks between any two wide characters.
std::vector<std::string> wrap(const std::string& text, size_t width)
{
    // `line` is the line being filled and `word` the run of narrow characters not yet placed;
    // `used` and `wordUsed` count their columns, not bytes, since one character may take several
    // bytes in UTF-8.
    std::vector<std::string> lines;
    std::string line, word;
    size_t used = 0, wordUsed = 0;
    bool space = false; // a space stands between the line and what comes next
    auto endLine = [&] {
        lines.push_back(line);
        line.clear();
        used = 0;
        space = false;
    };
    // Puts `piece` of `cols` columns on the line, or on a new one when it does not fit.
    auto place = [&](const std::string& piece, size_t cols) {
        size_t sep = used > 0 && space ? 1 : 0;
        // With width 34 and 30 columns used, a space and a 3-column word end exactly at 34 and
        // stay; a 4-column word would need 35 and starts a new line, where the space is dropped.
        // The test for used > 0 keeps an empty line from being emitted before a piece that is
        // itself wider than the line.
        if (used > 0 && used + sep + cols > width) {
            endLine();
            sep = 0;
        }
        line.append(sep, ' ').append(piece);
        used += sep + cols;
        space = false;
    };
    auto flushWord = [&] {
        if (!word.empty()) {
            place(word, wordUsed);
            word.clear();
            wordUsed = 0;
        }
    };
    for (uint32_t c : zen::decodeUtf8(text)) {
        if (c == '\n') {
            flushWord();
            // An empty line is pushed too, so "a\n\nb" gives three lines and blank lines in a
            // message survive.
            endLine();
        } else if (c == ' ') {
            flushWord();
            // Only a flag is set, so runs of spaces shrink to one and spaces at the start of a
            // line vanish.
            space = used > 0;
        } else if (columns(c) == 2) {
            // The pending narrow word has to go out first or it would land after this glyph. No
            // space is set in between, so mixed text stays joined unless the line is full.
            flushWord();
            std::string glyph;
            zen::encodeUtf8(glyph, c);
            place(glyph, 2);
        } else {
            // A word longer than a whole line is cut: at width 34 the 35th character first flushes
            // the 34 before it, then begins a new piece.
            if (wordUsed + 1 > width) {
                flushWord();
            }
            zen::encodeUtf8(word, c);
            ++wordUsed;
        }
    }
    flushWord();
    // The last line is pushed even when empty, so an empty message still yields one line and the
    // card keeps room for it.
    lines.push_back(line);
    return lines;
}

zen::Ptr<zen::SystemLabel> label(const std::string& text, const char* font, float size, zen::Color3B color)
{
    auto l = zen::SystemLabel::create(text, font, size);
    l->setColor(color);
    return l;
}

zen::Size designArea()
{
    zen::Size area = zen::Stage::instance().getDesignAreaSize();
    // Before the stage has a design size its width is 0; the fallback keeps the layout arithmetic
    // meaningful.
    return area.width > 0 ? area : zen::Size{320, 568};
}

// A panel stands for a window of the host's own over the game, which on a phone sends the app to
// the background (its frames stop, and with them the game clock) until the window goes. Meanwhile
// the panel takes all input.
void setPanelUp(bool up)
{
    zen::Stage& stage = zen::Stage::instance();
    stage.setTopLayerTakesInput(up);
    if (zen::Platform* platform = stage.getPlatform()) {
        platform->setCovered(zen::Platform::Cover::HostWindow, up);
    }
}

} // namespace

const char* gameLanguage()
{
    // The pointer handed out belongs to LangData's string, so callers should copy it if they keep
    // it; a language without an entry answers "en".
    const std::string* name = LangData::GetInfo(DataSystemManager::getInstance()->getData().GetLang());
    return name != nullptr ? name->c_str() : "en";
}

std::string closeCountdown(int seconds)
{
    const std::string n = std::to_string(seconds);
    const std::string lang = gameLanguage();
    if (lang == "ja") {
        return "あと" + n + "秒で閉じられます";
    }
    if (lang == "zh_cn") {
        return n + "秒后可关闭";
    }
    if (lang == "zh_tw") {
        return n + "秒後可關閉";
    }
    return "You can close this in " + n + " s";
}

HostPanels& HostPanels::instance()
{
    static HostPanels panels;
    return panels;
}

int HostPanels::show(PanelSpec spec, std::function<void(int)> onAnswer)
{
    int id = m_nextId++;
    m_queue.push_back({id, std::move(spec), std::move(onAnswer)});
    // Size 1 means nothing was on screen before this call. An answered panel stays at the front
    // until its scheduled removal, so a panel requested in that gap waits its turn.
    if (m_queue.size() == 1) {
        showNext();
    }
    return id;
}

void HostPanels::showNext()
{
    // The cover is lifted only when the queue runs dry. When one panel follows another it stays
    // up, so the game doesn't resume for a moment in between.
    if (m_queue.empty()) {
        setPanelUp(false);
        return;
    }
    const PanelSpec& spec = m_queue.front().spec;
    const Palette colors = paletteFor(spec.style);
    const zen::Size area = designArea();
    // Each panel accepts one answer; this opens the gate again for the new front.
    m_answered = false;

    auto root = zen::ColorLayer::create({0, 0, 0, 150}, area.width, area.height);
    // The height is 0 for now because it depends on how many lines the message wraps to.
    auto card = zen::ColorLayer::create(colors.card, kCardWidth, 0);
    root->addChild(card, 1);

    std::vector<std::string> lines = wrap(spec.message, 34);
    const size_t n = spec.buttons.size();
    // Two buttons sit side by side only if both labels have at most 12 characters; otherwise they
    // are stacked at full width.
    bool row = n == 2 && std::all_of(spec.buttons.begin(), spec.buttons.end(),
                                      [](const std::string& b) { return zen::utf8Length(b) <= 12; });
    // Three stacked buttons take 3 * 38 + 2 * 8 = 130 units, a row takes 38. The zero case is
    // needed because n is unsigned and n - 1 would wrap around.
    float buttonsHeight = n == 0 ? 0 : row ? kButtonHeight : n * kButtonHeight + (n - 1) * kButtonGap;
    float countdownHeight = spec.buttonDelay > 0 ? kLineHeight + 4 : 0;
    // Two message lines over one button row without a delay give 16 + 24 + 8 + 34 + 14 + 0 + 38 +
    // 16 = 150. The steps of `y` below spend the same amounts, so a change here needs its
    // counterpart there.
    float height = kPadding + 24 + 8 + static_cast<float>(lines.size()) * kLineHeight + 14 + countdownHeight +
                   buttonsHeight + kPadding;
    card->setContentSize({kCardWidth, height});
    card->setPosition((area.width - kCardWidth) * 0.5f, (area.height - height) * 0.5f);

    // `y` runs downwards from the card's top while coordinates grow upwards. In the 150-unit
    // example the title's centre is at 150 - 16 - 12 = 122.
    float y = height - kPadding - 12;
    if (spec.style == PanelSpec::Style::Ad) {
        auto badge = zen::ColorLayer::create(colors.button, 26, 16);
        badge->setPosition(kPadding - 6, height - kPadding + 2 - 16);
        badge->addChild(label("Ad", kBoldFont, 11, colors.buttonText));
        badge->getChildren().back()->setPosition(13, 8);
        card->addChild(badge, 2);
    }
    auto title = label(spec.title, kBoldFont, 18, colors.title);
    title->setPosition(kCardWidth * 0.5f, y);
    card->addChild(title);
    y -= 12 + 8 + kLineHeight * 0.5f;
    for (const std::string& line : lines) {
        auto text = label(line, kRegularFont, 13, colors.text);
        text->setPosition(kCardWidth * 0.5f, y);
        card->addChild(text);
        y -= kLineHeight;
    }
    // Turns the centre of the line after the last into the top edge of what follows. In the
    // example the lines sit at 93.5 and 76.5, `y` leaves the loop at 59.5 and becomes 54, so a
    // 38-unit button ends at 16, just the padding.
    y += kLineHeight * 0.5f - 14;
    if (spec.buttonDelay > 0) {
        auto countdown = label("", kRegularFont, 12, colors.text);
        countdown->setPosition(kCardWidth * 0.5f, y - kLineHeight * 0.5f);
        card->addChild(countdown, 1, kCountdownTag);
        y -= countdownHeight;
    }
    // In a row each button is (276 - 32 - 8) / 2 = 118 wide, the second starting at 16 + 126 = 142
    // and ending at 260; stacked ones are 244 wide.
    float buttonWidth = row ? (kCardWidth - 2 * kPadding - kButtonGap) * 0.5f : kCardWidth - 2 * kPadding;
    for (size_t i = 0; i < n; ++i) {
        auto button = zen::ColorLayer::create(colors.button, buttonWidth, kButtonHeight);
        float bx = kPadding + (row ? static_cast<float>(i) * (buttonWidth + kButtonGap) : 0);
        float by = row ? y - kButtonHeight : y - kButtonHeight - static_cast<float>(i) * (kButtonHeight + kButtonGap);
        button->setPosition(bx, by);
        auto text = label(spec.buttons[i], kBoldFont, 14, colors.buttonText);
        text->setPosition(buttonWidth * 0.5f, kButtonHeight * 0.5f);
        button->addChild(text);
        // Visibility doubles as the enabled state: the touch test, the key handler and current()
        // all read it, so a hidden button can't be chosen.
        button->setVisible(spec.buttonDelay <= 0);
        card->addChild(button, 1, kButtonTagBase + static_cast<int>(i));
    }

    // Which button a touch is on, while the buttons are shown.
    auto buttonAt = [card = card.get(), n](zen::Vec2 point) {
        for (size_t i = 0; i < n; ++i) {
            zen::Node* b = card->getChildByTag(kButtonTagBase + static_cast<int>(i));
            if (b != nullptr && b->isVisible() && b->getWorldBoundingBox().containsPoint(point)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    auto touches = zen::TouchListener::create();
    // Shared by the start and end handlers, so both see the same value; -1 means the touch began
    // on no button.
    auto pressedButton = std::make_shared<int>(-1);
    touches->onTouchStart = [buttonAt, pressedButton](const std::vector<zen::Touch*>& ts, zen::InputEvent& e) {
        *pressedButton = ts.empty() ? -1 : buttonAt(ts.front()->getLocation());
        // Stopped even when no button was hit, so that a touch beside the card doesn't go on to
        // other listeners.
        e.stopPropagation();
    };
    touches->onTouchEnd = [this, buttonAt, pressedButton](const std::vector<zen::Touch*>& ts, zen::InputEvent& e) {
        int at = ts.empty() ? -1 : buttonAt(ts.front()->getLocation());
        // A choice counts only if the finger lifts on the button where it went down; sliding off
        // cancels it.
        if (at >= 0 && at == *pressedButton) {
            answer(at);
        }
        *pressedButton = -1;
        e.stopPropagation();
    };
    zen::InputDispatcher& input = zen::Stage::instance().getInputDispatcher();
    input.addTouchListener(touches, root);
    auto keys = zen::KeyListener::create();
    keys->onKeyPressed = [this, card = card.get()](zen::KeyCode code, zen::InputEvent& e) {
        // Keys are swallowed before the readiness test, so during the countdown they neither
        // answer the panel nor travel further.
        e.stopPropagation();
        const PanelSpec& shown = m_queue.front().spec;
        zen::Node* first = card->getChildByTag(kButtonTagBase);
        // The first button stands for all of them, as they appear together. A panel without
        // buttons is ready at once and can be closed with the back key.
        bool ready = first == nullptr || first->isVisible();
        if (!ready) {
            return;
        }
        // Back passes on -1 as a valid "closed without a choice", whereas Enter does nothing when
        // no button is assigned to it.
        if (code == zen::KeyCode::Back) {
            answer(shown.backChoice);
        } else if (code == zen::KeyCode::Enter && shown.enterChoice >= 0) {
            answer(shown.enterChoice);
        }
    };
    input.addKeyListener(keys, root);

    if (spec.buttonDelay > 0) {
        // The remaining time lives outside the callback so that it persists from tick to tick.
        // Rounding up shows 5 at 4.98 s left and 1 at 0.4 s, so the text never reads 0; at zero or
        // below the label empties and the buttons appear.
        auto left = std::make_shared<double>(spec.buttonDelay);
        card->schedule(
            [card = card.get(), left, n](float dt) {
                *left -= dt;
                auto* countdown = static_cast<zen::SystemLabel*>(card->getChildByTag(kCountdownTag));
                if (*left > 0) {
                    countdown->setString(closeCountdown(static_cast<int>(std::ceil(*left))));
                    return;
                }
                countdown->setString("");
                for (size_t i = 0; i < n; ++i) {
                    card->getChildByTag(kButtonTagBase + static_cast<int>(i))->setVisible(true);
                }
                card->unschedule("countdown");
            },
            "countdown");
    }

    zen::Node* top = zen::Stage::instance().getTopLayer();
    top->addChild(root, 10, kPanelTag);
    setPanelUp(true);
}

void HostPanels::answer(int choice)
{
    if (m_answered || m_queue.empty()) {
        return;
    }
    // Blocks a second touch or key from answering again before the scheduled removal has run.
    m_answered = true;
    int id = m_queue.front().id;
    // Not from inside the listener that is running: the panel goes, and the host hears the
    // answer, at the next frame's updates.
    zen::Stage::instance().getScheduler().schedule(
        [this, id, choice](float) {
            // The queue may have been cleared since the answer was scheduled; the id check keeps
            // this callback from removing some other panel.
            if (m_queue.empty() || m_queue.front().id != id) {
                return;
            }
            // The entry is moved out first because erasing it would destroy the callback that
            // still has to be called.
            Pending done = std::move(m_queue.front());
            m_queue.erase(m_queue.begin());
            zen::Stage::instance().getTopLayer()->removeChildByTag(kPanelTag);
            // The next panel, or the uncovered game, is in place before the callback runs, so a
            // callback that calls show() finds the queue in a settled state.
            showNext();
            if (done.onAnswer) {
                done.onAnswer(choice);
            }
        },
        "host-panel-answer-" + std::to_string(id), 0.0f, true);
}

std::optional<HostPanels::Shown> HostPanels::current() const
{
    if (m_queue.empty()) {
        return std::nullopt;
    }
    Shown shown;
    shown.id = m_queue.front().id;
    shown.spec = m_queue.front().spec;
    zen::Node* root = zen::Stage::instance().getTopLayer()->getChildByTag(kPanelTag);
    // Without nodes on the stage only the id and the texts are reported, and buttonsShown stays
    // false.
    if (root == nullptr || root->getChildren().empty()) {
        return shown;
    }
    // Relies on showNext() adding the card as the root's only child.
    zen::Node* card = root->getChildren().front().get();
    shown.buttonsShown = true;
    for (size_t i = 0; i < shown.spec.buttons.size(); ++i) {
        zen::Node* b = card->getChildByTag(kButtonTagBase + static_cast<int>(i));
        // Starts from true, so a panel without buttons counts as shown. Rectangles are listed for
        // hidden buttons as well, so check buttonsShown before pressing one.
        shown.buttonsShown = shown.buttonsShown && b != nullptr && b->isVisible();
        if (b != nullptr) {
            shown.buttons.push_back(b->getWorldBoundingBox());
        }
    }
    return shown;
}

void HostPanels::setBanner(bool visible, const std::string& text)
{
    zen::Node* top = zen::Stage::instance().getTopLayer();
    // Removing the old strip first makes a repeated call replace the banner instead of stacking a
    // second one.
    top->removeChildByTag(kBannerTag);
    if (!visible) {
        return;
    }
    // Along the top edge: the game keeps its bottom for what a player presses there (the go-on
    // button after the rank reached, the ranking list's back button) and for the maker's icon
    // strip, while the top is the header art that shorter screens cut off anyway.
    // In a window taller than the layout, on the layout's top edge rather than in the empty band
    // above it.
    zen::Size area = designArea();
    // The strip hangs from the lower of the two tops: with an area 700 high and the layout's top
    // at 634, it spans 584 to 634.
    const float layoutTop = std::min(area.height, ApplicationConfig::getInstance()->LayoutY(0.0f));
    auto strip = zen::ColorLayer::create({236, 236, 236, 255}, area.width, kBannerHeight);
    strip->setPosition(0, layoutTop - kBannerHeight);
    auto edge = zen::ColorLayer::create({190, 190, 190, 255}, area.width, 1);
    strip->addChild(edge);
    auto badge = zen::ColorLayer::create({242, 180, 40, 255}, 22, 14);
    badge->setPosition(6, kBannerHeight - 18);
    auto badgeText = label("Ad", kBoldFont, 10, {24, 38, 72});
    badgeText->setPosition(11, 7);
    badge->addChild(badgeText);
    strip->addChild(badge);
    auto words = label(text, kRegularFont, 13, {40, 40, 40});
    words->setPosition(area.width * 0.5f, kBannerHeight * 0.5f);
    strip->addChild(words);
    // Below any panel, above the game.
    top->addChild(strip, 5, kBannerTag);
}

bool HostPanels::isBannerShown() const
{
    return zen::Stage::instance().getTopLayer()->getChildByTag(kBannerTag) != nullptr;
}

zen::Rect HostPanels::bannerRect() const
{
    zen::Node* strip = zen::Stage::instance().getTopLayer()->getChildByTag(kBannerTag);
    return strip != nullptr ? strip->getWorldBoundingBox() : zen::Rect{};
}

void HostPanels::clear()
{
    // Waiting callbacks are dropped without being called, and the nodes are left alone. m_nextId
    // keeps counting, so an answer scheduled earlier can't match a panel shown afterwards.
    if (!m_queue.empty()) {
        setPanelUp(false);
    }
    m_queue.clear();
    m_answered = false;
}

// --- the Java host's side -----------------------------------------------------------------------

namespace {

// Set only after registration succeeds; it is a copy, so the caller's pointer need not outlive the
// call.
std::string g_helperClass;

void answerToHost(int id, int choice)
{
    auto method = zen::jni::findStaticMethod(g_helperClass.c_str(), "panelAnswered", "(II)V");
    if (!method) {
        return;
    }
    method->env()->CallStaticVoidMethod(method->cls(), method->id(), static_cast<jint>(id),
                                        static_cast<jint>(choice));
    // A Java exception left pending would make most later JNI calls on this thread invalid.
    zen::jni::clearPendingException(method->env(), "panelAnswered");
}

PanelSpec::Style styleNamed(const std::string& name)
{
    if (name == "ad") {
        return PanelSpec::Style::Ad;
    }
    if (name == "share") {
        return PanelSpec::Style::Share;
    }
    return PanelSpec::Style::Dialog;
}

jint JNICALL nativeShowPanel(JNIEnv* env, jclass, jstring style, jstring title, jstring message,
                             jobjectArray buttons, jlong delayMillis, jint enterChoice, jint backChoice)
{
    PanelSpec spec;
    spec.style = styleNamed(zen::jni::toUtf8(env, style));
    spec.title = zen::jni::toUtf8(env, title);
    spec.message = zen::jni::toUtf8(env, message);
    // A null array counts as no buttons.
    jsize count = buttons != nullptr ? env->GetArrayLength(buttons) : 0;
    for (jsize i = 0; i < count; ++i) {
        auto text = static_cast<jstring>(env->GetObjectArrayElement(buttons, i));
        spec.buttons.push_back(zen::jni::toUtf8(env, text));
        // Each element creates a local reference that would otherwise last until the native method
        // returns.
        env->DeleteLocalRef(text);
    }
    // Milliseconds become seconds, 5000 giving 5.0, and a negative delay becomes 0, which shows
    // the buttons at once.
    spec.buttonDelay = std::max<jlong>(delayMillis, 0) / 1000.0;
    // An index outside the list becomes -1: with two buttons only 0 and 1 pass, so neither key can
    // report a button that doesn't exist.
    spec.enterChoice = enterChoice >= 0 && enterChoice < count ? enterChoice : -1;
    spec.backChoice = backChoice >= 0 && backChoice < count ? backChoice : -1;
    // The id the host hears back is the one it gets now.
    auto id = std::make_shared<int>(0);
    *id = HostPanels::instance().show(std::move(spec), [id](int choice) { answerToHost(*id, choice); });
    // The callback reads the id through the shared pointer. It is filled in by then, because
    // show() only queues and draws, and answers are delivered from the scheduler.
    return *id;
}

void JNICALL nativeSetBanner(JNIEnv* env, jclass, jboolean visible, jstring text)
{
    HostPanels::instance().setBanner(visible == JNI_TRUE, zen::jni::toUtf8(env, text));
}

// The host's panels speak the language the game speaks now.
jstring JNICALL nativeGameLanguage(JNIEnv* env, jclass)
{
    return zen::jni::newString(env, gameLanguage());
}

} // namespace

bool registerHostPanelNatives(const char* helperClass)
{
    JNIEnv* env = zen::jni::env();
    if (env == nullptr) {
        return false;
    }
    jclass cls = env->FindClass(helperClass);
    if (cls == nullptr) {
        // A failed FindClass leaves an exception pending, which has to be cleared before further
        // JNI use.
        zen::jni::clearPendingException(env, helperClass);
        zen::log("Java host: class %s not found; the host's panels stay hidden", helperClass);
        return false;
    }
    // Each signature has to match its function's parameters after the environment and class: the
    // first takes three strings, a string array, a long and two ints, and returns an int. A
    // mismatch with the Java declaration makes registration fail.
    JNINativeMethod methods[] = {
        {const_cast<char*>("nativeShowPanel"),
         const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;JII)I"),
         reinterpret_cast<void*>(&nativeShowPanel)},
        {const_cast<char*>("nativeSetBanner"), const_cast<char*>("(ZLjava/lang/String;)V"),
         reinterpret_cast<void*>(&nativeSetBanner)},
        {const_cast<char*>("nativeGameLanguage"), const_cast<char*>("()Ljava/lang/String;"),
         reinterpret_cast<void*>(&nativeGameLanguage)},
    };
    bool ok = env->RegisterNatives(cls, methods, 3) == JNI_OK;
    if (!ok && !zen::jni::clearPendingException(env, "RegisterNatives host panels")) {
        zen::log("Java host: could not register the panel methods on %s", helperClass);
    }
    env->DeleteLocalRef(cls);
    if (ok) {
        g_helperClass = helperClass;
    }
    return ok;
}

} // namespace desktop
