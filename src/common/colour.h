#pragma once

/// The three colours of the quota bar, the tray's quota lamp and the status labels, and the
/// thresholds of the quota's use that choose between them.
namespace Palette {

/// Green (0,128,0), yellow (255,255,0), red (255,0,0).
enum class Colour { Green, Yellow, Red };

/// From this percentage of the quota used on: red.
inline constexpr int RedFrom = 85;
/// From this percentage of the quota used on: yellow (below `RedFrom`).
inline constexpr int YellowFrom = 65;

/// The colour of the quota's use: `RedFrom` and up red, `YellowFrom` and up yellow, else green.
constexpr Colour quotaColour(int position) {
    if (position >= RedFrom)
        return Colour::Red;
    if (position >= YellowFrom)
        return Colour::Yellow;
    return Colour::Green;
}

} // namespace Palette
