// Per-frame callbacks: node updates and timers. Owned by the stage.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zen {

class Node;

class Scheduler {
public:
    using Callback = std::function<void(float)>;

    // Runs every due callback once, in the order they were scheduled. Callbacks of paused or
    // stopped nodes wait, and with `only` set those of nodes outside its tree too (callbacks of
    // no node still run). Callbacks added during the run start with the next frame.
    void update(float dt, const Node* only = nullptr);

    // Callbacks that belong to no node (the key must be unique among them).
    void schedule(Callback fn, const std::string& key, float interval = 0.0f, bool once = false);
    void unschedule(const std::string& key);
    [[nodiscard]] bool isScheduled(const std::string& key) const;

    [[nodiscard]] size_t entryCount() const { return m_entries.size(); }

private:
    friend class Node;

    struct Entry {
        Node* target = nullptr;
        std::string key;
        Callback fn;
        float interval = 0.0f;
        float elapsed = 0.0f;
        bool once = false;
        bool dead = false;
    };

    void add(Node* target, Callback fn, const std::string& key, float interval, bool once);
    void remove(Node* target, const std::string& key);
    void removeAll(Node* target);
    [[nodiscard]] bool has(const Node* target, const std::string& key) const;
    // Removes the node's callbacks and hands them back, with their time so far; adopt takes
    // them in another scheduler.
    [[nodiscard]] std::vector<Entry> takeAll(Node* target);
    void adopt(std::vector<Entry> entries);
    void compact();

    std::vector<Entry> m_entries;
    bool m_updating = false;
    bool m_dirty = false;
};

} // namespace zen
