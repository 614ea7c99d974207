/*
 * Runs timed callbacks once per update, in list order, either for a node or, with a null target,
 * for no node. Entries are matched by target and key together. Removal only marks an entry dead,
 * and compact() erases dead ones outside update(), so indices stay valid while callbacks add or
 * remove entries. A node's m_scheduleCount follows its live entries, so code that adds, ends or
 * moves an entry must adjust it.
 */
#include "engine/Scheduler.h"

#include "engine/Node.h"
#include "engine/Ref.h"

#include <algorithm>

namespace zen {

void Scheduler::schedule(Callback fn, const std::string& key, float interval, bool once)
{
    add(nullptr, std::move(fn), key, interval, once);
}

void Scheduler::unschedule(const std::string& key)
{
    remove(nullptr, key);
}

bool Scheduler::isScheduled(const std::string& key) const
{
    return has(nullptr, key);
}

void Scheduler::add(Node* target, Callback fn, const std::string& key, float interval, bool once)
{
    for (Entry& e : m_entries) {
        if (!e.dead && e.target == target && e.key == key) {
            // Replacing in place keeps the callback's turn in the frame.
            e.fn = std::move(fn);
            e.interval = interval;
            e.elapsed = 0.0f;
            e.once = once;
            return;
        }
    }
    m_entries.push_back(Entry{target, key, std::move(fn), interval, 0.0f, once, false});
    if (target != nullptr) {
        ++target->m_scheduleCount;
    }
}

void Scheduler::remove(Node* target, const std::string& key)
{
    for (Entry& e : m_entries) {
        if (!e.dead && e.target == target && e.key == key) {
            e.dead = true;
            m_dirty = true;
            if (target != nullptr) {
                --target->m_scheduleCount;
            }
            break;
        }
    }
    if (!m_updating) {
        compact();
    }
}

void Scheduler::removeAll(Node* target)
{
    for (Entry& e : m_entries) {
        if (!e.dead && e.target == target) {
            e.dead = true;
            m_dirty = true;
        }
    }
    target->m_scheduleCount = 0;
    if (!m_updating) {
        compact();
    }
}

// Copies the node's live entries with their elapsed time before removeAll() marks them dead, so
// that adopt() can let the timers go on from where they stood.
std::vector<Scheduler::Entry> Scheduler::takeAll(Node* target)
{
    std::vector<Entry> taken;
    for (Entry& e : m_entries) {
        if (!e.dead && e.target == target) {
            taken.push_back(e);
        }
    }
    removeAll(target);
    return taken;
}

void Scheduler::adopt(std::vector<Entry> entries)
{
    for (Entry& e : entries) {
        // Entries passed in need a node as target; removeAll() had set its count to zero, and this
        // builds it up again.
        e.target->m_scheduleCount += 1;
        m_entries.push_back(std::move(e));
    }
}

bool Scheduler::has(const Node* target, const std::string& key) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry& e) { return !e.dead && e.target == target && e.key == key; });
}

void Scheduler::compact()
{
    if (!m_dirty) {
        return;
    }
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.dead; }),
                    m_entries.end());
    m_dirty = false;
}

void Scheduler::update(float dt, const Node* only)
{
    m_updating = true;
    // Entries added by a callback land past this count and first run in the next update.
    size_t count = m_entries.size();
    for (size_t i = 0; i < count; ++i) {
        Entry& e = m_entries[i];
        if (e.dead || (e.target != nullptr && (!e.target->isActive() || (only != nullptr && !e.target->isInTree(only))))) {
            continue;
        }
        float elapsed = dt;
        if (e.interval > 0.0f) {
            e.elapsed += dt;
            // A little slack so that an interval of n frames fires on the n-th frame.
            if (e.elapsed + 1e-5f < e.interval) {
                continue;
            }
            // The callback gets the whole time waited and the surplus is not carried over: with an
            // interval of 0.5 and steps of 0.3 it fires on the second step with 0.6, then counts
            // from 0 again.
            elapsed = e.elapsed;
            e.elapsed = 0.0f;
        }
        bool once = e.once;
        Node* target = e.target;
        if (once) {
            // Marked dead before the call, so the callback can schedule the same key again: add()
            // skips dead entries and appends a new one.
            e.dead = true;
            m_dirty = true;
            if (target != nullptr) {
                --target->m_scheduleCount;
            }
        }
        // The callback may schedule more (growing the vector) or destroy its node.
        Ptr<Node> hold(target);
        // A repeating callback runs from a copy, as it may replace its own entry's function
        // through add().
        Callback fn = once ? std::move(m_entries[i].fn) : m_entries[i].fn;
        fn(elapsed);
    }
    m_updating = false;
    compact();
}

} // namespace zen
