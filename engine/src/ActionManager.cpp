/*
 * Advances the actions of each listed node once per update. A node stores its own index in the
 * list as m_actionSlot, with -1 for unlisted. While an update runs, removals only blank entries
 * and set a dirty flag, so indices stay valid; the gaps are closed afterwards.
 */
#include "engine/ActionManager.h"

#include "engine/Action.h"
#include "engine/Node.h"

#include <algorithm>

namespace zen {

// The node must be unlisted, and since the list holds raw pointers it must be removed before it is
// freed.
void ActionManager::addTarget(Node* node)
{
    node->m_actionSlot = static_cast<int>(m_targets.size());
    m_targets.push_back(node);
}

void ActionManager::removeTarget(Node* node)
{
    int slot = node->m_actionSlot;
    if (slot < 0) {
        return;
    }
    node->m_actionSlot = -1;
    m_targets[static_cast<size_t>(slot)] = nullptr;
    if (m_updating) {
        m_targetsDirty = true;
        return;
    }
    m_targets.erase(m_targets.begin() + slot);
    // Later nodes moved down by one: removing slot 1 of three puts the third node in slot 1.
    for (size_t i = static_cast<size_t>(slot); i < m_targets.size(); ++i) {
        if (m_targets[i] != nullptr) {
            m_targets[i]->m_actionSlot = static_cast<int>(i);
        }
    }
}

// Does nothing while update() walks this node's actions, as erasing would shift the indices it
// uses.
void ActionManager::compact(Node* node)
{
    if (node->m_actionsLocked || !node->m_actionsDirty) {
        return;
    }
    auto& actions = node->m_actions;
    actions.erase(std::remove(actions.begin(), actions.end(), nullptr), actions.end());
    node->m_actionsDirty = false;
}

void ActionManager::update(double dt, const Node* only)
{
    m_updating = true;
    // Targets added during the loop (by callbacks) wait for the next frame.
    size_t count = m_targets.size();
    for (size_t i = 0; i < count; ++i) {
        Node* node = m_targets[i];
        if (node == nullptr || !node->isActive() || (only != nullptr && !node->isInTree(only))) {
            continue;
        }
        // A callback may remove the node from its parent, which could free it mid-step.
        Ptr<Node> hold(node);
        node->m_actionsLocked = true;
        size_t n = node->m_actions.size();
        for (size_t k = 0; k < n && node->isActive(); ++k) {
            Action* action = node->m_actions[k].get();
            // An action started in the current frame gets its first dt in a later one.
            if (action == nullptr || action->m_startFrame == m_frame) {
                continue;
            }
            Ptr<Action> holdAction(action);
            action->advance(dt);
            // The callback may have removed the action or changed the list, so the slot is cleared
            // only if it still holds this action.
            if (action->isDone() && k < node->m_actions.size() && node->m_actions[k].get() == action) {
                action->stop();
                node->m_actions[k] = nullptr;
                node->m_actionsDirty = true;
            }
        }
        node->m_actionsLocked = false;
        compact(node);
        if (node->m_actions.empty()) {
            removeTarget(node);
        }
    }
    m_updating = false;
    if (m_targetsDirty) {
        m_targets.erase(std::remove(m_targets.begin(), m_targets.end(), nullptr), m_targets.end());
        for (size_t i = 0; i < m_targets.size(); ++i) {
            m_targets[i]->m_actionSlot = static_cast<int>(i);
        }
        m_targetsDirty = false;
    }
}

} // namespace zen
