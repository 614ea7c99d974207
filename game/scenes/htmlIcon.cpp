/*
 * Creates the web view for the icon strip, places it at the bottom of the screen above the safe
 * area and leaves it hidden. The result is true only when this call made the view; false means
 * that one existed already or that none could be created.
 */
#include "scenes/htmlIcon.h"

#include "app/ApplicationConfig.h"

#include "engine/Log.h"
#include "engine/Stage.h"
#include "engine/View.h"

bool htmlIcon::createView()
{
    if (m_view) {
        return false;
    }
    m_view = zen::WebView::create(zen::Stage::instance());
    if (!m_view) {
        return false;
    }
    m_view->setScroll(false);
    const zen::View* glview = zen::Stage::instance().getView();
    if (glview != nullptr && glview->getResolutionPolicy() != zen::ResolutionPolicy::FixedWidth) {
        const ApplicationConfig* config = ApplicationConfig::getInstance();
        float w = config->m_frame_width;
        float h = config->m_frame_height;
        float s = config->m_screen_scale;
        float b = config->m_safe_bottom;
        float html_scale;
        // Screens taller than 1:2 scale by width, other long ones by height. At exactly h = 2w
        // both formulas give the same value, so the strip does not jump in size at the border.
        if (config->m_aspect_kind == ApplicationConfig::ASPECT_LONG && (h / s) / (w / s) > 2.0f) {
            html_scale = (w / s) / kBaseSize[0];
            zen::log("1:2 width html_scale = %f", html_scale);
        } else if (config->m_aspect_kind == ApplicationConfig::ASPECT_LONG) {
            html_scale = (h / s) / (kBaseSize[0] * 2.0f);
            zen::log("1:2 height html_scale = %f", html_scale);
        } else {
            html_scale = (h / s) / kBaseSize[1];
            zen::log("9:16 height html_scale = %f", html_scale);
        }
        float top = h / s - kStripHeight * html_scale - b;
        zen::log("l = %f, t = %f, r = %f, b = %f", 0.0, top, 0.0, b);
        m_view->setRect(0, static_cast<int>(top), 0, static_cast<int>(b));
    }
    m_view->setVisibility(false);
    return true;
}
