// The docking layout of the window layer, as plain arithmetic so it is tested without a window.
//
// A container lays its children out in creation order. Each child docked to a side takes its size
// (width for left and right, height for top and bottom) from that side of the space still free;
// children that fill share what the docked ones leave, wherever they stand in the order; a child that is not
// docked keeps its own rectangle. Margins are kept around every docked child, and a size never goes below
// zero.
#pragma once

#include <vector>

namespace zanvo::gui {

enum class TDock { None, Left, Top, Right, Bottom, Fill };

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

struct TDockItem {
    TDock Dock = TDock::None;
    int Size = 0;   // width (left, right) or height (top, bottom), already in device pixels
    int Margin = 0; // kept free on every side of the item
    bool Visible = true;
    TRect Bounds; // the item's own rectangle when not docked
};

// The rectangle of each item, in the order given; hidden items get an empty rectangle and take no
// space. `client` is the container's free area after its own inner margins.
std::vector<TRect> DockLayout(const TRect& client, const std::vector<TDockItem>& items);

// The size a splitter may give the control before it: at least `minimumBefore`, and small enough
// to leave `minimumAfter` to the space after the splitter. `available` is the room both share
// (the splitter's own width excluded). A container too small for both minimums keeps the first.
int ClampSplitterSize(int wanted, int available, int minimumBefore, int minimumAfter);

} // namespace zanvo::gui
