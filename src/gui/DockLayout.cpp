// The docking arithmetic of DockLayout.h.
#include "gui/DockLayout.h"

#include <algorithm>

namespace zanvo::gui {

// Works in two passes over the items. The first cuts each docked child's strip off the shrinking
// `free` rectangle in list order, so an earlier item gets the whole edge and a later one only what
// remains. The second gives every filling item that same remainder, so several of them overlap.
// Hidden items keep the zero rectangle they start with, at their own index.
std::vector<TRect> DockLayout(const TRect& client, const std::vector<TDockItem>& items) {
    std::vector<TRect> result(items.size());
    TRect free = client;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TDockItem& item = items[i];
        if (!item.Visible) continue;
        if (item.Dock == TDock::Fill) continue;
        if (item.Dock == TDock::None) {
            result[i] = item.Bounds;
            continue;
        }
        const int m = item.Margin;
        // The room this item may take, margins included, never negative.
        const int freeWidth = std::max(0, free.Width()), freeHeight = std::max(0, free.Height());
        TRect r;
        switch (item.Dock) {
        case TDock::Left: {
            // With 100 free, Size 30 and margin 5, `take` is 40: the child spans 5 to 35 and the
            // next starts at 40.
            const int take = std::min(freeWidth, item.Size + 2 * m);
            r = {free.Left + m, free.Top + m, free.Left + take - m, free.Bottom - m};
            free.Left += take;
            break;
        }
        case TDock::Right: {
            const int take = std::min(freeWidth, item.Size + 2 * m);
            r = {free.Right - take + m, free.Top + m, free.Right - m, free.Bottom - m};
            free.Right -= take;
            break;
        }
        case TDock::Top: {
            const int take = std::min(freeHeight, item.Size + 2 * m);
            r = {free.Left + m, free.Top + m, free.Right - m, free.Top + take - m};
            free.Top += take;
            break;
        }
        case TDock::Bottom: {
            const int take = std::min(freeHeight, item.Size + 2 * m);
            r = {free.Left + m, free.Bottom - take + m, free.Right - m, free.Bottom - m};
            free.Bottom -= take;
            break;
        }
        case TDock::Fill:
        case TDock::None:
            break;
        }
        // A strip narrower than its two margins would turn inside out: `take` 6 with margin 5
        // gives 5 to 1, raised here to an empty 5 to 5.
        r.Right = std::max(r.Left, r.Right);
        r.Bottom = std::max(r.Top, r.Bottom);
        result[i] = r;
    }
    // Filling items share what the sides left, wherever they stand in the order.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TDockItem& item = items[i];
        if (!item.Visible || item.Dock != TDock::Fill) continue;
        const int m = item.Margin;
        TRect r{free.Left + m, free.Top + m, free.Right - m, free.Bottom - m};
        r.Right = std::max(r.Left, r.Right);
        r.Bottom = std::max(r.Top, r.Bottom);
        result[i] = r;
    }
    return result;
}

int ClampSplitterSize(int wanted, int available, int minimumBefore, int minimumAfter) {
    // The first minimum is applied last, so it wins: minimums 100 and 80 with 150 available give
    // at most 70, raised to 100.
    int size = std::min(wanted, available - minimumAfter);
    return std::max(size, minimumBefore);
}

} // namespace zanvo::gui
