// The connections of a store: each call leases one, waiting while all are out (until its
// deadline), and gives it back when its session ends. The pool owns them for the store's lifetime.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zsrv {

template <class Connection> class ConnectionPool {
public:
    void add(std::unique_ptr<Connection> connection)
    {
        std::lock_guard lock(m_mutex);
        m_idle.push_back(connection.get());
        m_all.push_back(std::move(connection));
    }

    [[nodiscard]] const std::vector<std::unique_ptr<Connection>>& all() const { return m_all; }

    // An idle connection, waited for until `deadline`; it comes back to the pool when the
    // pointer goes. Null when none came free in time.
    template <class Session>
    std::unique_ptr<Session, std::function<void(Session*)>> lease(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(m_mutex);
        auto idle = [this] { return !m_idle.empty(); };
        if (deadline == std::chrono::steady_clock::time_point::max()) {
            m_returned.wait(lock, idle);
        } else if (!m_returned.wait_until(lock, deadline, idle)) {
            return {nullptr, [](Session*) {}};
        }
        Connection* c = m_idle.back();
        m_idle.pop_back();
        return {c, [this](Session* back) { giveBack(static_cast<Connection*>(back)); }};
    }

private:
    void giveBack(Connection* connection)
    {
        {
            std::lock_guard lock(m_mutex);
            m_idle.push_back(connection);
        }
        m_returned.notify_one();
    }

    std::mutex m_mutex; // guards m_idle
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<Connection>> m_all;
    std::vector<Connection*> m_idle;
};

} // namespace zsrv
