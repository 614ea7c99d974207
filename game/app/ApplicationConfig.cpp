/*
 * Derives the layout offsets from the aspect kind and the measured screen, and caches them for the
 * scenes.
 */
#include "app/ApplicationConfig.h"

const zen::Size ApplicationConfig::basic_designResolutionSize[3] = {{320, 568}, {320, 640}, {320, 658}};

void ApplicationConfig::SetDpiScale(float dpi, float dpiX, float dpiY)
{
    m_dpi_scale = dpi;
    m_dpi_scale_x = dpiX;
    m_dpi_scale_y = dpiY;
}

// Set the safe top, frame width and screen scale first: the offsets are computed here and don't
// follow later changes.
void ApplicationConfig::SetAspectKind(AspectKind kind)
{
    m_aspect_kind = kind;
    m_cppy = CalcCppy(kind);
    m_notch_adjust_y = calciPhoneXAdjsutY(kind);
}

float ApplicationConfig::CalcCppy(AspectKind kind) const
{
    if (kind == ASPECT_NOTCH) {
        return basic_designResolutionSize[2].height - basic_designResolutionSize[1].height;
    }
    return 0.0f;
}

float ApplicationConfig::calciPhoneXAdjsutY(AspectKind kind) const
{
    if (kind != ASPECT_NOTCH || m_screen_scale <= 0.0f || m_frame_width <= 0.0f) {
        return 0.0f;
    }
    // Lower the scene by the top inset, in design units, less the offset the layout already adds.
    float unitsPerPixel = basic_designResolutionSize[1].width / (m_frame_width / m_screen_scale);
    // With a top inset of 44, frame width 375 and scale 1, 44 * 320 / 375 is about 37.5; less the
    // 18 from CalcCppy, the scene moves by about -19.5.
    return -(m_safe_top * unitsPerPixel - CalcCppy(kind));
}

void ApplicationConfig::Init()
{
    zen::Size design = m_design_size;
    *this = ApplicationConfig();
    m_design_size = design;
}
