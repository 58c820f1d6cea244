/*
 * Decides in one pass which entries of a context menu stay, then drops a separator left at the
 * end.
 */
#include "platform/gtk/context_menu_policy.h"

#include <cstddef>
#include <optional>

namespace vellumo::gtk {

bool ContextMenuPolicy::Offers(MenuAction action) const {
    switch (action) {
    case MenuAction::Copy:
    case MenuAction::CopyLink:
    case MenuAction::SelectAll:
    case MenuAction::Back:
    case MenuAction::Forward:
    case MenuAction::Reload:
        return true;
    case MenuAction::Inspect:
        return inspector_;
    case MenuAction::Other:
        return false;
    }
    // Reached only by a value outside the enum, which is not offered.
    return false;
}

ContextMenuPolicy::Pruned ContextMenuPolicy::Prune(const std::vector<MenuEntry>& menu) const {
    Pruned pruned;
    pruned.keep.assign(menu.size(), false);
    bool last_kept_separator = true; // no separator at the top
    std::optional<std::size_t> trailing;
    for (std::size_t i = 0; i < menu.size(); ++i) {
        const bool separator = menu[i].separator;
        if (separator ? last_kept_separator : !Offers(menu[i].action))
            continue;
        pruned.keep[i] = true;
        last_kept_separator = separator;
        // For Copy, separator, Other, separator, the second separator is skipped and the first is
        // cleared after the loop, leaving Copy. Clearing one is enough, since two kept separators
        // are never neighbours.
        trailing = separator ? std::optional<std::size_t>(i) : std::nullopt;
    }
    if (trailing)
        pruned.keep[*trailing] = false; // nor at the bottom
    for (const bool kept : pruned.keep)
        pruned.show = pruned.show || kept;
    return pruned;
}

} // namespace vellumo::gtk
