#pragma once
// The page's context menu offers only what works in the reader: copying, selecting all,
// and going back, forward or reloading (and the inspector where it is built in). The
// separators left stand only between kept entries; a menu with nothing left is not shown.

#include <vector>

namespace vellumo::gtk {

// The engine's stock actions that the reader tells apart; Other is every other one.
enum class MenuAction { Copy, CopyLink, SelectAll, Back, Forward, Reload, Inspect, Other };

struct MenuEntry {
    bool separator = false;
    MenuAction action = MenuAction::Other; // of an entry that is no separator
};

class ContextMenuPolicy {
public:
    // inspector: the engine's inspector is built in, and Inspect works.
    explicit ContextMenuPolicy(bool inspector) : inspector_(inspector) {}

    struct Pruned {
        std::vector<bool> keep; // one flag per entry of the menu, in its order
        bool show = false;      // anything is kept
    };
    Pruned Prune(const std::vector<MenuEntry>& menu) const;

private:
    bool Offers(MenuAction action) const;
    bool inspector_;
};

} // namespace vellumo::gtk
