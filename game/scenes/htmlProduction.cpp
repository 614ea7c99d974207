/*
 * Builds the house-ad page's web view, places it from the scales and margins in ApplicationConfig,
 * and leaves it hidden. Under the FixedWidth policy, or with no stage view, the placement is
 * skipped and the rectangle stays as create() left it.
 */
#include "scenes/htmlProduction.h"

#include "app/ApplicationConfig.h"

#include "engine/Log.h"
#include "engine/Stage.h"
#include "engine/View.h"

#include <cmath>

// True means this call made the view; false covers both one that already exists and a failed
// creation.
bool htmlProduction::createView()
{
    if (m_view) {
        return false;
    }
    m_view = zen::WebView::create(zen::Stage::instance());
    if (!m_view) {
        return false;
    }
    const zen::View* glview = zen::Stage::instance().getView();
    if (glview != nullptr && glview->getResolutionPolicy() != zen::ResolutionPolicy::FixedWidth) {
        const ApplicationConfig* config = ApplicationConfig::getInstance();
        float designHeight = glview->getDesignResolution().height;
        // The top margin as the view keeps it (the launch handed it over with the design size).
        float h_mergin = glview->getTopMargin();
        float add_y, t, b, side;
        if (config->m_dpi_scale_y > config->m_dpi_scale_x) {
            add_y = (config->m_dpi_scale_y - config->m_dpi_scale_x) * designHeight * 0.5f;
            t = h_mergin;
            b = 0.0f;
            side = 0.0f;
        } else {
            add_y = 0.0f;
            t = config->m_safe_top;
            b = config->m_safe_bottom;
            // Half of what a 320-unit column leaves free: a 750 pixel frame at scale 2 gives (750
            // - 640) / 2 = 55. A narrower frame would go negative, hence the clamp to 0.
            side = std::round((config->m_frame_width - config->m_dpi_scale * 320.0f) * 0.5f);
            if (side <= 0.0f) {
                side = 0.0f;
            }
        }
        zen::log("t = %f, b = %f, add_y = %f", t, b, add_y);
        m_view->setRect(static_cast<int>(side), static_cast<int>(add_y + t), static_cast<int>(side),
                        static_cast<int>(add_y + (config->m_dpi_scale * kBottomBand + b) - t));
    }
    m_view->setVisibility(false);
    return true;
}
