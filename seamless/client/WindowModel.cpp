/*
 * Edits the window table by one message at a time and returns what that edit changed, so that a
 * caller need act on the difference alone. apply() picks its branch by the type the message holds;
 * a type without a branch gives empty changes. An id can stand in the table, the arrival list and
 * the server's order, and remove() takes it out of all three and clears a focus that named it.
 * stacking() merges the two lists afresh at each call.
 */
#include "WindowModel.h"

#include <algorithm>
#include <unordered_set>

namespace jem::seamless {

WindowModel::Changes WindowModel::apply(const Message& message) {
    Changes changes;
    if (const auto* update = std::get_if<WindowUpdate>(&message)) {
        auto found = windows_.find(update->id);
        if (found == windows_.end()) {
            // The limit is tested for unknown ids only, so a full table still takes updates of the
            // windows it has.
            if (windows_.size() >= kMaxLocalWindows) {
                changes.refused = true; // bounded: further windows are not shown
                return changes;
            }
            // Icons for unknown ids are ignored below, so a window's first update has to come
            // before its icon.
            windows_[update->id] = {*update, std::nullopt};
            arrival_.push_back(update->id);
            changes.added.push_back(update->id);
        } else if (!(found->second.info == *update)) {
            // Only `info` is replaced; the icon and its further sizes outlive an update.
            found->second.info = *update;
            changes.updated.push_back(update->id);
        }
    } else if (const auto* gone = std::get_if<WindowGone>(&message)) {
        remove(gone->id, changes);
    } else if (const auto* stacking = std::get_if<Stacking>(&message)) {
        const std::unordered_set<uint32_t> listed(stacking->ids.begin(), stacking->ids.end());
        // Collected first, because remove() erases from the map this loop walks.
        std::vector<uint32_t> unlisted;
        for (const auto& [id, window] : windows_)
            if (!listed.count(id))
                unlisted.push_back(id);
        for (uint32_t id : unlisted)
            remove(id, changes);
        // The removals above have already shortened order_: with 1, 2, 3 known and in order, a
        // message of 1, 3 removes 2 and leaves `stacking` false.
        if (order_ != stacking->ids) {
            // Ids without a window stay in here; stacking() passes over them until their window
            // arrives.
            order_ = stacking->ids;
            changes.stacking = true;
        }
    } else if (const auto* focus = std::get_if<Focus>(&message)) {
        if (focus_ != focus->id) {
            focus_ = focus->id;
            changes.focus = true;
        }
    } else if (const auto* icon = std::get_if<WindowIcon>(&message)) {
        auto found = windows_.find(icon->id);
        if (found != windows_.end()) {
            found->second.icon = *icon;
            found->second.moreSizes.clear();
            changes.icons.push_back(icon->id);
        }
    } else if (const auto* size = std::get_if<WindowIconSize>(&message)) {
        // Only beside an icon; a size it has already is replaced, further sizes are dropped.
        auto found = windows_.find(size->id);
        if (found == windows_.end() || !found->second.icon)
            return changes;
        Window& w = found->second;
        auto same = [size](const auto& i) { return i.width == size->width && i.height == size->height; };
        if (same(*w.icon)) {
            w.icon->pixels = size->pixels;
        } else if (auto it = std::find_if(w.moreSizes.begin(), w.moreSizes.end(), same); it != w.moreSizes.end()) {
            *it = *size;
        } else if (w.moreSizes.size() + 1 < kMaxIconSizes) {
            // The 1 added in the test counts the main icon, so both together stay within
            // kMaxIconSizes.
            w.moreSizes.push_back(*size);
        } else {
            return changes;
        }
        changes.icons.push_back(size->id);
    }
    return changes;
}

void WindowModel::remove(uint32_t id, Changes& changes) {
    if (!windows_.erase(id))
        return;
    std::erase(arrival_, id);
    std::erase(order_, id);
    changes.removed.push_back(id);
    if (focus_ == id) {
        focus_ = 0;
        changes.focus = true;
    }
}

const WindowModel::Window* WindowModel::find(uint32_t id) const {
    const auto found = windows_.find(id);
    return found == windows_.end() ? nullptr : &found->second;
}

// Unlisted windows come first: arrivals 1, 2, 3, 4 with the order 2, 1 give 4, 3, 2, 1. An id the
// server lists twice keeps its upper place.
std::vector<uint32_t> WindowModel::stacking() const {
    std::vector<uint32_t> result;
    std::unordered_set<uint32_t> listed;
    const std::unordered_set<uint32_t> ordered(order_.begin(), order_.end());
    // Windows the server has not placed in its order yet are the newest: on top.
    for (auto it = arrival_.rbegin(); it != arrival_.rend(); ++it)
        if (!ordered.count(*it) && listed.insert(*it).second)
            result.push_back(*it);
    for (uint32_t id : order_)
        if (windows_.count(id) && listed.insert(id).second)
            result.push_back(id);
    return result;
}

} // namespace jem::seamless
