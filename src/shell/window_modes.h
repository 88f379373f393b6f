#pragma once

namespace shell {

// The main window's two sizes, in twips. Only the top edge and the heights change; the left
// edge and the width never do.
struct SizeMode {
    int top;        // outer top edge of the window, from the top of the screen
    int height;     // outer height of the window, title bar and border included
    int tabHeight;  // SSTab1
    int fileHeight; // File1 and File2
};

inline constexpr SizeMode normalMode{1500, 5950, 5055, 2750};
inline constexpr SizeMode expandedMode{5, 8250, 7400, 5100};

// Outer minus client height of the window: the title bar and the borders.
inline constexpr int frameHeightTwips = 5950 - 5565;

// 15 twips make one pixel at 96 dots per inch; halves round up.
constexpr int twipsToPixels(int twips) {
    return (twips * 2 + 15) / 30;
}

} // namespace shell
