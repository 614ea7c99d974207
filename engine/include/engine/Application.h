// The application object: what the platform calls at launch and around the background.
#pragma once

namespace zen {

class Stage;

// Bits per channel of the rendering context the application asks for.
struct ContextAttributes {
    int red = 8;
    int green = 8;
    int blue = 8;
    int alpha = 8;
    int depth = 24;
    int stencil = 8;
    int multisamplingCount = 0;
};

class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The one live application, or null.
    [[nodiscard]] static Application* getInstance();

    // Called before the rendering surface exists; set the attributes here.
    virtual void initContextAttributes() {}
    // Called once the surface exists. False aborts the start.
    virtual bool onLaunch() = 0;
    virtual void onEnterBackground() {}
    virtual void onEnterForeground() {}

    // The stage the application runs on: the platform installs itself there and runs its
    // frames. Not owned; set before the platform runs the application.
    void setStage(Stage* stage) { m_stage = stage; }
    [[nodiscard]] Stage* getStage() const { return m_stage; }

    void setContextAttributes(const ContextAttributes& attributes) { m_attributes = attributes; }
    [[nodiscard]] const ContextAttributes& getContextAttributes() const { return m_attributes; }

private:
    ContextAttributes m_attributes;
    Stage* m_stage = nullptr;
};

} // namespace zen
