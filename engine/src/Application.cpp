/*
 * Keeps a global pointer to the most recently constructed application; destroying an older one
 * leaves it in place.
 */
#include "engine/Application.h"

namespace zen {

namespace {

Application* g_application = nullptr;

} // namespace

Application::Application()
{
    g_application = this;
}

Application::~Application()
{
    if (g_application == this) {
        g_application = nullptr;
    }
}

Application* Application::getInstance()
{
    return g_application;
}

} // namespace zen
