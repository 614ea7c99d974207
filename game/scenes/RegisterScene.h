// The player chooses the name their times carry in the online ranking: a field of at most 8
// characters, the entry button that registers the name with the ranking service while the
// request's status stays up at least 1.2 s, and a button to the privacy policy. Always ends at
// the title.
#pragma once

#include "ranking/BaseWebAPI.h"
#include "resources/TextureLoadHelper.h"

#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/TextField.h"

#include <memory>
#include <string>

class RegisterScene : public zen::ColorLayer, public zen::TextFieldDelegate {
public:
    enum Tag : int {
        TAG_BG = 0,
        TAG_ENTRY = 4,
        TAG_PRIVACY = 5,
        TAG_NAME = 6,
        TAG_DIM = 7,
        TAG_LOADING = 8,
        TAG_STATUS = 9,
    };

    enum Step : int {
        STEP_ENTER = 0,    // waiting for the enter transition to finish
        STEP_KEYBOARD = 1, // opens the keyboard
        STEP_INPUT = 2,    // waiting for the entry button
        STEP_REQUEST = 3,  // starts the registration
        STEP_WAIT = 4,     // the registration runs
        STEP_LEAVING = 5,
    };

    static constexpr int kNameLength = 8;
    // The status of the request stays up at least this long.
    static constexpr float kMinimumDisplay = 1.2f;

    // A scene holding one new RegisterScene at the scene-root position.
    [[nodiscard]] static zen::Ptr<zen::Scene> scene();
    [[nodiscard]] static zen::Ptr<RegisterScene> create();

    RegisterScene();
    ~RegisterScene() override;

    // To the title, once.
    void replaceScene();

    [[nodiscard]] int getStep() const { return m_step; }
    [[nodiscard]] const std::string& getName() const { return m_name; }
    [[nodiscard]] zen::TextField* getNameField() const;

    // TextFieldDelegate: nothing to do on any of them.
    void editBoxEditingDidBegin(zen::TextField*) override {}
    void editBoxEditingDidEnd(zen::TextField*) override {}
    void editBoxTextChanged(zen::TextField*, const std::string&) override {}
    void editBoxReturn(zen::TextField*) override {}

private:
    static std::unique_ptr<BaseWebAPI> makeRequest(const std::string& name);
    bool init();
    void updateGame(float dt);
    void onTouchesBegan(const std::vector<zen::Touch*>& touches);

    TextureLoadHelper m_texture_loader;
    int m_step = STEP_ENTER;
    std::string m_name;
    bool m_leaving = false;
    float m_timer = 0.0f;
    std::unique_ptr<BaseWebAPI> m_request;
};
