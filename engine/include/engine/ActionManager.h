// Advances every running action once per frame. Owned by the stage; nodes register with it when
// they run their first action.
#pragma once

#include <cstddef>
#include <vector>

namespace zen {

class Node;

class ActionManager {
public:
    // Steps the actions of every active node, in the order the nodes first ran an action.
    // Actions started during the step begin with the next frame.
    void update(double dt);

    [[nodiscard]] size_t targetCount() const { return m_targets.size(); }

private:
    friend class Node;

    void addTarget(Node* node);
    void removeTarget(Node* node);
    static void compact(Node* node);

    std::vector<Node*> m_targets;
    bool m_updating = false;
    bool m_targetsDirty = false;
};

} // namespace zen
