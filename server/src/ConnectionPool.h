// The connections of a store: each call leases one, waiting while all are out (until its
// deadline) unless the pool may open another, and gives it back when its session ends. The pool
// owns them for the store's lifetime.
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

    // The connections made so far; for set-up, before the first lease.
    [[nodiscard]] const std::vector<std::unique_ptr<Connection>>& all() const { return m_all; }

    // Up to `most` connections in all: while every one is out, a lease makes another with `make`
    // (given the lease's deadline; null when it cannot) instead of waiting, so that a pool opens
    // only as many as are used at once.
    using Make = std::function<std::unique_ptr<Connection>(std::chrono::steady_clock::time_point deadline)>;
    void growUpTo(size_t most, Make make)
    {
        std::lock_guard lock(m_mutex);
        m_most = most;
        m_make = std::move(make);
    }

    // An idle connection, waited for until `deadline`; it comes back to the pool when the
    // pointer goes. Null when none came free in time.
    template <class Session>
    std::unique_ptr<Session, std::function<void(Session*)>> lease(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(m_mutex);
        if (m_idle.empty() && m_make && m_all.size() + m_making < m_most) {
            ++m_making;
            lock.unlock();
            std::unique_ptr<Connection> made = m_make(deadline);
            lock.lock();
            --m_making;
            if (made) {
                Connection* c = made.get();
                m_all.push_back(std::move(made));
                return {c, [this](Session* back) { giveBack(static_cast<Connection*>(back)); }};
            }
        }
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

    std::mutex m_mutex; // guards the fields below
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<Connection>> m_all;
    std::vector<Connection*> m_idle;
    size_t m_most = 0;
    size_t m_making = 0; // being made by leases, outside the lock
    Make m_make;
};

} // namespace zsrv
