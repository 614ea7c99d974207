// Advances every running action once per frame. Owned by the stage; nodes register with it when
// they run their first action.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zen {

class Node;

class ActionManager {
public:
    // Opens the next frame; the stage calls it first thing in every frame. An action run from
    // then on until the next call (from an input or reply handler, an update, or a callback of
    // any action) belongs to this frame and first advances in the next one.
    void beginFrame() { ++m_frame; }
    [[nodiscard]] uint64_t currentFrame() const { return m_frame; }

    // Steps the actions of every active node (with `only` set, of those in its tree), in the order
    // the nodes first ran an action, except those run during the current frame.
    void update(double dt, const Node* only = nullptr);

    [[nodiscard]] size_t targetCount() const { return m_targets.size(); }

private:
    friend class Node;

    void addTarget(Node* node);
    void removeTarget(Node* node);
    static void compact(Node* node);

    std::vector<Node*> m_targets;
    uint64_t m_frame = 0;
    bool m_updating = false;
    bool m_targetsDirty = false;
};

} // namespace zen
