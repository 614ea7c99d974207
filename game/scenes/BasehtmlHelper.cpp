/*
 * Owns at most one web view, made by the derived class's createView on the first create and reused
 * by later ones, which only load a new address. After destroy the holder is empty and create may
 * build a view again.
 */
#include "scenes/BasehtmlHelper.h"

#include "platform/CommonDispatcher.h"

BasehtmlHelper::~BasehtmlHelper()
{
    destroy();
}

bool BasehtmlHelper::create(const std::string& url)
{
    if (!m_view) {
        if (!createView()) {
            return false;
        }
        // Set once per view, before its first page loads.
        if (m_view) {
            // A tap on a link of a house ad opens it outside the game.
            m_view->setLinkHandler([](const std::string& link) { CommonDispatcher::getInstance()->UrlOpen(link.c_str()); });
        }
    }
    load(url);
    return true;
}

void BasehtmlHelper::load(const std::string& url)
{
    if (m_view) {
        m_view->loadUrl(url);
    }
}

bool BasehtmlHelper::isLoadSuccess() const
{
    return m_view && m_view->isLoadSuccess();
}

bool BasehtmlHelper::isLoadFinish() const
{
    return !m_view || m_view->isLoadFinish();
}

void BasehtmlHelper::setVisible(bool visible)
{
    if (m_view) {
        m_view->setVisibility(visible);
    }
}

bool BasehtmlHelper::isVisible() const
{
    return m_view && m_view->getVisibility();
}

void BasehtmlHelper::destroy()
{
    if (m_view) {
        m_view->destroy();
        m_view.reset();
    }
}
