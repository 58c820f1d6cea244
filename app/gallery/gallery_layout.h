#pragma once
// Where the gallery puts its buttons and how each one is set up. Fixed, so that the
// window test can find every button from the --layout listing.

#include <cstdint>
#include <string>
#include <vector>

namespace vellumo::gallery {

inline constexpr int kWindowWidth = 720;
inline constexpr int kWindowHeight = 360;
inline constexpr char kWindowTitle[] = "ButtonEx gallery";

enum class Kind {
    Framed,    // caption only, for one Appearance x BorderStyle pair
    Toggle,    // Style 1
    Disabled,  // Enabled False, with a picture
    Skinned,   // Appearance 2 with skins of its own
    Highlight, // HighlightPicture True: a silhouette while over or pressed
    RightToLeft,
    Picture,    // picture and caption, framed
    DragSource, // starts a drag when moved with the left button held
    DropTarget, // OLEDropMode 1: takes drops
};

struct Placement {
    std::string name;
    Kind kind = Kind::Framed;
    std::string caption;
    std::int32_t appearance = 1;
    std::int32_t border_style = 1;
    // Client pixels of the window.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Every button, in creation order.
std::vector<Placement> GalleryLayout();

// One line per button, "name x y width height", after a "window width height" line.
std::string LayoutListing(const std::vector<Placement>& layout);

// The made-up pictures, 0xAARRGGBB rows, with pure blue (0x0000FF) as the see-through
// colour of the default TransparentColor.
std::vector<std::uint32_t> GemPicture(int size);
// A skin of the given size: a rounded pill in fill over pure blue corners.
std::vector<std::uint32_t> SkinPicture(int width, int height, std::uint32_t fill,
                                       std::uint32_t rim);

inline constexpr std::uint32_t kSeeThrough = 0xFF0000FF;

} // namespace vellumo::gallery
