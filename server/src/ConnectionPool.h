// The connections of a store: each call leases one, waiting while all are out (until its
// deadline) unless the pool may open another, and gives it back when its session ends. The pool
// owns them for the store's lifetime.
//
// Every request leases a connection, from as many threads as there are clients, so a lease that
// finds one idle takes no lock: each connection has a slot with a flag that a lease claims, and a
// thread looks first at the slot it took last time, which is usually free again. The mutex is
// for making connections and for waiting while every one is out.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zsrv {

template <class Connection> class ConnectionPool {
public:
    // The most connections one pool holds; a pool asked for more makes no more than this.
    static constexpr size_t kCapacity = 256;

    ConnectionPool() : m_slots(new Slot[kCapacity]) {}
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // False (and the connection closed) once the pool is full.
    bool add(std::unique_ptr<Connection> connection)
    {
        std::lock_guard lock(m_mutex);
        if (m_all.size() >= kCapacity) {
            return false;
        }
        publish(std::move(connection), false);
        m_returned.notify_one();
        return true;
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
        m_most = std::min(most, kCapacity);
        m_make = std::move(make);
    }

    // An idle connection, waited for until `deadline`; it comes back to the pool when the
    // pointer goes. Null when none came free in time.
    template <class Session>
    std::unique_ptr<Session, std::function<void(Session*)>>
    lease(std::chrono::steady_clock::time_point deadline)
    {
        using Lease = std::unique_ptr<Session, std::function<void(Session*)>>;
        auto leased = [this](size_t slot) {
            return Lease(m_slots[slot].connection, [this, slot](Session*) { giveBack(slot); });
        };
        if (auto slot = claimIdle()) {
            return leased(*slot);
        }
        std::unique_lock lock(m_mutex);
        if (m_make && m_all.size() + m_making < m_most) {
            ++m_making;
            lock.unlock();
            std::unique_ptr<Connection> made = m_make(deadline);
            lock.lock();
            --m_making;
            if (made) {
                return leased(publish(std::move(made), true));
            }
        }
        // Counted before the slots are looked at again, so that a connection given back after
        // that look finds this lease waiting and wakes it.
        m_waiting.fetch_add(1);
        std::optional<size_t> slot;
        auto claimed = [&] { return (slot = claimIdle()).has_value(); };
        if (deadline == std::chrono::steady_clock::time_point::max()) {
            m_returned.wait(lock, claimed);
        } else {
            m_returned.wait_until(lock, deadline, claimed);
        }
        m_waiting.fetch_sub(1);
        if (!slot) {
            return Lease(nullptr, [](Session*) {});
        }
        return leased(*slot);
    }

    // Runs `fn` on every connection that is idle, each claimed for the call as a lease claims it
    // and given back after; a connection that is out is passed over.
    template <class Fn> void forEachIdle(Fn fn)
    {
        const size_t count = m_count.load(std::memory_order_acquire);
        for (size_t slot = 0; slot < count; ++slot) {
            bool idle = false;
            if (!m_slots[slot].busy.load() && m_slots[slot].busy.compare_exchange_strong(idle, true)) {
                fn(*m_slots[slot].connection);
                giveBack(slot);
            }
        }
    }

private:
    // One a cache line, so that threads that each keep to their own slot do not share lines.
    struct alignas(64) Slot {
        Connection* connection = nullptr;
        std::atomic<bool> busy{true};
    };

    // The slot this thread leased last, where its next lease looks first. Every thread starts at
    // the first, so that calls one after another keep to one connection, as they did when the
    // pool handed out the one given back last: after an outage of the database the connection
    // that failed, and knows it, is the one the next call reconnects, not one of the others.
    static size_t& lastSlot()
    {
        thread_local size_t last = 0;
        return last;
    }

    // An idle connection's slot, claimed; nothing when all are out.
    std::optional<size_t> claimIdle()
    {
        const size_t count = m_count.load(std::memory_order_acquire);
        if (count == 0) {
            return std::nullopt;
        }
        size_t& last = lastSlot();
        const size_t first = last % count;
        for (size_t i = 0; i < count; ++i) {
            const size_t slot = (first + i) % count;
            bool idle = false;
            // Sequentially consistent, like the waiting count's update before a wait and the
            // store of a give-back before its read of that count: either the lease sees the
            // connection idle or the give-back sees the lease waiting.
            if (!m_slots[slot].busy.load() &&
                m_slots[slot].busy.compare_exchange_strong(idle, true)) {
                last = slot;
                return slot;
            }
        }
        return std::nullopt;
    }

    // Under the mutex: gives the connection a slot, leased or idle.
    size_t publish(std::unique_ptr<Connection> connection, bool leased)
    {
        const size_t slot = m_all.size();
        m_slots[slot].connection = connection.get();
        m_slots[slot].busy.store(leased);
        m_all.push_back(std::move(connection));
        m_count.store(m_all.size(), std::memory_order_release);
        return slot;
    }

    void giveBack(size_t slot)
    {
        m_slots[slot].busy.store(false);
        if (m_waiting.load() > 0) {
            // Taken so that a lease between its look at the slots and its wait cannot miss this.
            {
                std::lock_guard lock(m_mutex);
            }
            m_returned.notify_one();
        }
    }

    std::unique_ptr<Slot[]> m_slots;
    std::atomic<size_t> m_count{0}; // slots with a connection, all below m_all's size
    std::atomic<size_t> m_waiting{0};
    std::mutex m_mutex; // guards the fields below
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<Connection>> m_all;
    size_t m_most = 0;
    size_t m_making = 0; // being made by leases, outside the lock
    Make m_make;
};

} // namespace zsrv
