// What the launch measured about the screen: frame size, insets, aspect kind, design size and
// the dpi scales. Written during launch only; every scene reads it to place its elements.
#pragma once

#include "app/Singleton.h"

#include "engine/Math.h"

class ApplicationConfig : public Singleton<ApplicationConfig> {
public:
    enum AspectKind {
        ASPECT_STANDARD = 0,
        ASPECT_LONG = 1,
        ASPECT_NOTCH = 2,
    };

    // Index 0: the design size of kind 0; index 1: the width of kind 1; 2 - 1 in height: the top
    // offset of kind 2.
    static const zen::Size basic_designResolutionSize[3];

    ApplicationConfig() = default;
    ~ApplicationConfig() override = default;

    void SetDpiScale(float dpi, float dpiX, float dpiY);
    void SetRetinaDisplay(bool on) { m_retina_display = on; }
    void SetSuperRetinaDisplay(bool on) { m_super_retina_display = on; }
    void SetIsiPhone(bool on) { m_is_iphone = on; }
    void SetIsiPhoneX(bool on) { m_is_iphonex = on; }
    void SetIsiPad(bool on) { m_is_ipad = on; }

    void SetAspectKind(AspectKind kind);
    [[nodiscard]] float CalcCppy(AspectKind kind) const;
    [[nodiscard]] float calciPhoneXAdjsutY(AspectKind kind) const;

    // Everything back to its initial value except the design size.
    void Init();

    // y of an element whose distance from the top of the 640-unit layout is d.
    [[nodiscard]] float LayoutY(float d) const { return 640.0f + m_cppy - d; }
    // Where a scene's root layer stands.
    [[nodiscard]] zen::Vec2 SceneRootPosition() const
    {
        return m_aspect_kind == ASPECT_NOTCH ? zen::Vec2{0.0f, m_notch_adjust_y} : zen::Vec2{0.0f, 0.0f};
    }

    float m_dpi_scale = 0.0f;
    float m_dpi_scale_x = 0.0f;
    float m_dpi_scale_y = 0.0f;
    bool m_retina_display = false;
    bool m_super_retina_display = false;
    float m_frame_width = 0.0f;
    float m_frame_height = 0.0f;
    float m_screen_scale = 0.0f;
    bool m_is_iphone = false;
    bool m_is_ipad = false;
    bool m_is_iphonex = false;
    float m_safe_top = 0.0f;
    float m_safe_bottom = 0.0f;
    float m_safe_left = 0.0f;
    float m_safe_right = 0.0f;
    float m_aspect = 1.77f;
    AspectKind m_aspect_kind = ASPECT_STANDARD;
    float m_cppy = 0.0f;
    zen::Size m_design_size;
    float m_notch_adjust_y = 0.0f;
};
