// What every service dispatcher shares: it owns the one installed implementation of its interface.
#pragma once

#include <memory>

template <typename Interface> class ServiceDispatcher {
public:
    virtual ~ServiceDispatcher() = default;

    // Takes ownership of `service` and installs it, deleting the one installed before. Null
    // uninstalls; installing the one already installed changes nothing.
    void SetInterface(Interface* service)
    {
        if (service != m_interface.get()) {
            m_interface.reset(service);
        }
    }

    [[nodiscard]] bool HasInterface() const { return m_interface != nullptr; }

protected:
    ServiceDispatcher() = default;
    ServiceDispatcher(const ServiceDispatcher&) = delete;
    ServiceDispatcher& operator=(const ServiceDispatcher&) = delete;

    std::unique_ptr<Interface> m_interface;
};
