// Edges, focus rectangles, fills and lines.
#include <climits>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>

#include "tests/gdi/gdi_fixture.h"

namespace vellumo::gdi::test {
namespace {

// Matches none of the colours named by the letters below, so a pixel that still has it was not
// drawn on.
constexpr COLORREF kMarker = RGB(1, 2, 3);

// Letters of the expected pictures.
COLORREF Letter(char c) {
    // A letter with no case of its own, '.' included, stands for the marker, so a mistyped letter
    // in a picture means "untouched" rather than an error. In this system colour table both 'H'
    // and 'W' are white.
    switch (c) {
    case 'L':
        return GetSysColor(COLOR_3DLIGHT);
    case 'H':
        return GetSysColor(COLOR_3DHIGHLIGHT);
    case 'S':
        return GetSysColor(COLOR_3DSHADOW);
    case 'K':
        return GetSysColor(COLOR_3DDKSHADOW);
    case 'A':
        return GetSysColor(COLOR_3DFACE);
    case 'F':
        return GetSysColor(COLOR_WINDOWFRAME);
    case 'W':
        return GetSysColor(COLOR_WINDOW);
    case 'X':
        return kBlack;
    case '#':
        return RGB(255, 0, 0);
    default:
        return kMarker;
    }
}

// Compares a surface against rows of letters; reports every wrong pixel once.
void ExpectPicture(const Surface& s, const std::vector<std::string>& rows,
                   const std::string& what) {
    // An ASSERT in a helper leaves only the helper, but that is enough to keep the loop from
    // indexing past the last row. Row lengths are not compared, so every row needs at least
    // width() letters.
    ASSERT_EQ(static_cast<int>(rows.size()), s.height()) << what;
    std::string got;
    bool same = true;
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) {
            const COLORREF want = Letter(rows[y][x]);
            const COLORREF have = s.At(x, y);
            if (want != have)
                same = false;
            // Stays '?' when the pixel has a colour that none of the letters stands for.
            char shown = '?';
            // Looks the letter up backwards and takes the first match. White is therefore printed
            // as 'H' even where the picture asks for 'W'; that affects only the printout, because
            // the comparison above uses colours.
            for (char c : std::string("LHSKAFWX#."))
                if (Letter(c) == have) {
                    shown = c;
                    break;
                }
            got += shown;
        }
        got += '\n';
    }
    // One check after both loops prints the whole picture in the same letters as the tables, so it
    // can be held against the expected rows.
    EXPECT_TRUE(same) << what << ": got\n" << got;
}

// One DrawEdge call on a 6 x 5 surface, with the pixels and the rectangle it must leave behind.
struct EdgeCase {
    const char* name;
    UINT edge;
    UINT flags;
    std::vector<std::string> picture; // 6 x 5, drawn with rect (0, 0, 6, 5)
    RECT after;                       // the rect afterwards
};

TEST(GdiDrawEdge, EdgeKindsAndFlags) {
    // Expected whenever the rectangle must not move: in the cases without BF_ADJUST, and in the
    // last case, where there is no edge to inset by.
    const RECT same{0, 0, 6, 5};
    // Right and bottom sides win the shared corners: EDGE_RAISED has 'K' at top right and bottom
    // left. BF_SOFT swaps the light and highlight colours, and BF_MONO wins when BF_FLAT is set
    // too. BF_ADJUST moves just the sides that were drawn, one pixel per ring: "mono raised
    // adjust" has two rings on four sides, so {0, 0, 6, 5} becomes {2, 2, 4, 3}, while "raised
    // top-left adjust" moves only left and top, giving {2, 2, 6, 5}.
    const EdgeCase cases[] = {
        {"EDGE_RAISED",
         EDGE_RAISED,
         BF_RECT,
         {"LLLLLK", "LHHHSK", "LH..SK", "LSSSSK", "KKKKKK"},
         same},
        {"EDGE_SUNKEN",
         EDGE_SUNKEN,
         BF_RECT,
         {"SSSSSH", "SKKKLH", "SK..LH", "SLLLLH", "HHHHHH"},
         same},
        {"EDGE_BUMP", EDGE_BUMP, BF_RECT, {"LLLLLK", "LKKKLK", "LK..LK", "LLLLLK", "KKKKKK"}, same},
        {"EDGE_ETCHED",
         EDGE_ETCHED,
         BF_RECT,
         {"SSSSSH", "SHHHSH", "SH..SH", "SSSSSH", "HHHHHH"},
         same},
        {"BDR_RAISEDINNER adjust",
         BDR_RAISEDINNER,
         BF_RECT | BF_ADJUST,
         {"HHHHHS", "H....S", "H....S", "H....S", "SSSSSS"},
         {1, 1, 5, 4}},
        {"BDR_SUNKENOUTER",
         BDR_SUNKENOUTER,
         BF_RECT,
         {"SSSSSH", "S....H", "S....H", "S....H", "HHHHHH"},
         same},
        {"default border",
         BDR_OUTER,
         BF_RECT | BF_ADJUST | BF_MONO,
         {"FFFFFF", "F....F", "F....F", "F....F", "FFFFFF"},
         {1, 1, 5, 4}},
        {"flat sunken outer",
         BDR_SUNKENOUTER,
         BF_RECT | BF_FLAT,
         {"SSSSSS", "S....S", "S....S", "S....S", "SSSSSS"},
         same},
        {"flat raised",
         EDGE_RAISED,
         BF_RECT | BF_FLAT,
         {"SSSSSS", "SAAAAS", "SA..AS", "SAAAAS", "SSSSSS"},
         same},
        {"mono raised adjust",
         EDGE_RAISED,
         BF_RECT | BF_MONO | BF_FLAT | BF_ADJUST,
         {"FFFFFF", "FWWWWF", "FW..WF", "FWWWWF", "FFFFFF"},
         {2, 2, 4, 3}},
        {"raised top-left adjust",
         EDGE_RAISED,
         BF_LEFT | BF_TOP | BF_ADJUST,
         {"LLLLLL", "LHHHHH", "LH....", "LH....", "LH...."},
         {2, 2, 6, 5}},
        {"sunken bottom-right adjust",
         EDGE_SUNKEN,
         BF_RIGHT | BF_BOTTOM | BF_ADJUST,
         {"....LH", "....LH", "....LH", "LLLLLH", "HHHHHH"},
         {0, 0, 4, 3}},
        {"raised middle",
         EDGE_RAISED,
         BF_RECT | BF_MIDDLE,
         {"LLLLLK", "LHHHSK", "LHAASK", "LSSSSK", "KKKKKK"},
         same},
        {"raised soft",
         EDGE_RAISED,
         BF_RECT | BF_SOFT,
         {"HHHHHK", "HLLLSK", "HL..SK", "HSSSSK", "KKKKKK"},
         same},
        {"no border bits",
         0,
         BF_RECT | BF_ADJUST,
         {"......", "......", "......", "......", "......"},
         same},
    };
    for (const EdgeCase& c : cases) {
        Surface s(6, 5);
        s.Fill(kMarker);
        // Fresh for each case, because BF_ADJUST writes the inset back through the pointer.
        RECT r{0, 0, 6, 5};
        // Success is expected even for edge 0, which draws nothing.
        EXPECT_NE(DrawEdge(s.dc(), &r, c.edge, c.flags), 0) << c.name;
        ExpectPicture(s, c.picture, c.name);
        EXPECT_EQ(r, c.after) << c.name;
    }
}

TEST(GdiDrawEdge, DefaultBorderThenFlatSunkenInTheInsetRect) {
    Surface s(6, 5);
    s.Fill(kMarker);
    RECT r{0, 0, 6, 5};
    // Insets r by one pixel to {1, 1, 5, 4}, so the next call draws its ring directly inside the
    // frame.
    DrawEdge(s.dc(), &r, BDR_OUTER, BF_RECT | BF_ADJUST | BF_MONO);
    // Without BF_ADJUST this call leaves r as the first one set it, which the last check relies
    // on.
    DrawEdge(s.dc(), &r, BDR_SUNKENOUTER, BF_RECT | BF_FLAT);
    ExpectPicture(s, {"FFFFFF", "FSSSSF", "FS..SF", "FSSSSF", "FFFFFF"}, "default + flat");
    EXPECT_EQ(r, (RECT{1, 1, 5, 4}));
}

TEST(GdiDrawEdge, RectanglesBeyondTheBitmapOrDegenerate) {
    struct Case {
        const char* name;
        RECT rect;
        std::vector<std::string> picture; // 6 x 5 bitmap, EDGE_RAISED | BF_RECT
    };
    // With {-1, -1, 7, 6} the outer ring falls on x = -1 and 6 and y = -1 and 5, all off the
    // bitmap, so the inner ring lands on the bitmap's border. A single pixel belongs to all four
    // sides and ends up 'K', since right and bottom win. Inverted rectangles are not normalised;
    // they draw nothing, yet the call still succeeds.
    const Case cases[] = {
        {"outer ring outside", {-1, -1, 7, 6}, {"HHHHHS", "H....S", "H....S", "H....S", "SSSSSS"}},
        {"one pixel", {2, 2, 3, 3}, {"......", "......", "..K...", "......", "......"}},
        {"empty", {3, 3, 3, 3}, {"......", "......", "......", "......", "......"}},
        {"inverted", {5, 4, 1, 1}, {"......", "......", "......", "......", "......"}},
        {"huge",
         {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
         {"......", "......", "......", "......", "......"}},
    };
    for (const Case& c : cases) {
        Surface s(6, 5);
        s.Fill(kMarker);
        // A copy, because DrawEdge takes a pointer it may write through and the cases are const.
        RECT r = c.rect;
        EXPECT_NE(DrawEdge(s.dc(), &r, EDGE_RAISED, BF_RECT), 0) << c.name;
        ExpectPicture(s, c.picture, c.name);
    }
}

TEST(GdiDrawEdge, AdjustSaturatesAtTheLimitsOfTheCoordinates) {
    Surface s(2, 2);
    // Two rings inset each side by two. Left and top would pass INT_MAX and must stay there, while
    // right and bottom can still move down to INT_MAX - 2.
    RECT high{INT_MAX, INT_MAX, INT_MAX, INT_MAX};
    EXPECT_NE(DrawEdge(s.dc(), &high, EDGE_RAISED, BF_RECT | BF_ADJUST), 0);
    EXPECT_EQ(high, (RECT{INT_MAX, INT_MAX, INT_MAX - 2, INT_MAX - 2}));
    // The mirror image: left and top have room to grow, right and bottom are held at INT_MIN.
    RECT low{INT_MIN, INT_MIN, INT_MIN, INT_MIN};
    EXPECT_NE(DrawEdge(s.dc(), &low, EDGE_RAISED, BF_RECT | BF_ADJUST), 0);
    EXPECT_EQ(low, (RECT{INT_MIN + 2, INT_MIN + 2, INT_MIN, INT_MIN}));
}

TEST(GdiDrawEdge, MonochromeBitmapTakesNearestBlackOrWhite) {
    Surface s(4, 3, true);
    // Starting from black means that the white pixels checked below must come from DrawEdge.
    s.Fill(kBlack);
    RECT r{0, 0, 4, 3};
    DrawEdge(s.dc(), &r, EDGE_RAISED, BF_RECT);
    // Light and highlight are white, shadow and dark shadow black.
    EXPECT_EQ(s.At(0, 0), kWhite);
    EXPECT_EQ(s.At(1, 1), kWhite);
    // The right column is drawn in the dark shadow colour, 105 in each channel, which is nearer to
    // black than to white.
    EXPECT_EQ(s.At(3, 2), kBlack);
    EXPECT_EQ(s.At(3, 0), kBlack);
}

TEST(GdiFocusRect, DotsOnEvenPixelsOfTheOutline) {
    Surface s(5, 4);
    s.Fill(kWhite);
    // The outline covers columns 0 and 4 and rows 0 and 3. A pixel on it is inverted when x + y is
    // even: (1, 3) is, with sum 4, and (0, 1) is not.
    RECT r{0, 0, 5, 4};
    EXPECT_NE(DrawFocusRect(s.dc(), &r), 0);
    // H: untouched white, X: inverted to black.
    ExpectPicture(s, {"XHXHX", "HHHHH", "XHHHX", "HXHXH"}, "focus");
}

TEST(GdiFocusRect, ThinRectanglesInvertEachPixelOnce) {
    struct Case {
        const char* name;
        RECT rect;
        std::vector<std::string> picture; // 5 x 4 white bitmap
    };
    // In a rectangle one pixel thick, opposite sides share their pixels, and inverting those twice
    // would cancel out and show nothing. The parity comes from surface coordinates, not from the
    // rectangle's corner: the column at x = 1 starting at y = 0 has its dots at y = 1 and 3.
    const Case cases[] = {
        {"one pixel", {2, 2, 3, 3}, {".....", ".....", "..X..", "....."}},
        {"one row", {0, 2, 5, 3}, {".....", ".....", "X.X.X", "....."}},
        {"one column", {1, 0, 2, 4}, {".....", ".X...", ".....", ".X..."}},
        {"clipped", {-1, -1, 4, 3}, {".....", "...X.", "X.X..", "....."}},
    };
    for (const Case& c : cases) {
        Surface s(5, 4);
        s.Fill(kWhite);
        RECT r = c.rect;
        DrawFocusRect(s.dc(), &r);
        // Copied so it can be rewritten: ExpectPicture reads '.' as the marker colour, but this
        // surface starts out white.
        std::vector<std::string> want = c.picture;
        // '.' means white here.
        for (auto& row : want)
            for (auto& ch : row)
                if (ch == '.')
                    ch = 'H';
        ExpectPicture(s, want, c.name);
    }
}

TEST(GdiFocusRect, DrawingTwiceRestoresThePixels) {
    // Full outline, one pixel, one row, one column, then rectangles whose outline misses the
    // surface or does not exist: overhanging on all sides, empty, inverted and huge.
    const RECT rects[] = {
        {0, 0, 5, 4},     {1, 1, 2, 2}, {0, 2, 5, 3}, {2, 0, 3, 4},
        {-3, -3, 10, 10}, {3, 3, 3, 3}, {4, 4, 1, 1}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}};
    for (bool mono : {false, true}) {
        for (const RECT& r : rects) {
            Surface s(5, 4, mono);
            // Gives neighbouring pixels different values, so a pixel restored wrongly shows up. In
            // colour all 20 pixels differ; in monochrome it is a checkerboard, with (0, 0) black
            // and (1, 0) white.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 5; ++x)
                    SetPixel(s.dc(), x, y,
                             mono ? ((x * 3 + y) % 2 ? kWhite : kBlack) : RGB(x * 40, y * 60, 7));
            const auto before = s.Pixels();
            DrawFocusRect(s.dc(), &r);
            // Without this check a DrawFocusRect that did nothing would pass. It is limited to the
            // full outline because several of the other rectangles rightly draw nothing.
            if (r.left == 0 && r.top == 0 && r.right == 5 && r.bottom == 4) {
                EXPECT_NE(s.Pixels(), before) << "first call draws";
            }
            DrawFocusRect(s.dc(), &r);
            EXPECT_EQ(s.Pixels(), before) << r.left << "," << r.top << "," << r.right << ","
                                          << r.bottom << (mono ? " mono" : " colour");
        }
    }
}

TEST(GdiFill, FillSolidClipsAndSkipsEmptyRects) {
    struct Case {
        const char* name;
        RECT rect;
        std::vector<std::string> picture; // 4 x 3
    };
    // Right and bottom are exclusive: {1, 1, 3, 2} fills x = 1 and 2 on row 1. For the huge
    // rectangle, right minus left does not fit in an int, so the edges have to be clipped before a
    // width is computed.
    const Case cases[] = {
        {"inside", {1, 1, 3, 2}, {"....", ".##.", "...."}},
        {"overhanging", {-5, 2, 10, 10}, {"....", "....", "####"}},
        {"empty", {2, 0, 2, 3}, {"....", "....", "...."}},
        {"inverted", {3, 2, 1, 0}, {"....", "....", "...."}},
        {"huge", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {"####", "####", "####"}},
    };
    for (const Case& c : cases) {
        Surface s(4, 3);
        s.Fill(kMarker);
        FillSolid(s.dc(), c.rect, RGB(255, 0, 0));
        ExpectPicture(s, c.picture, c.name);
    }
}

TEST(GdiLine, LinesIncludeBothEndsAndClip) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        std::vector<std::string> picture; // 5 x 3
    };
    // Unlike the rectangles, both end points are drawn, so a line from a point to itself is one
    // pixel, and 3 to 1 covers x = 1, 2 and 3. In "far ends" the distance between the ends
    // overflows an int.
    const Case cases[] = {
        {"horizontal", 0, 0, 4, 0, {"#####", ".....", "....."}},
        {"reversed", 3, 2, 1, 2, {".....", ".....", ".###."}},
        {"vertical", 1, 0, 1, 2, {".#...", ".#...", ".#..."}},
        {"point", 2, 1, 2, 1, {".....", "..#..", "....."}},
        {"diagonal", 0, 0, 2, 2, {"#....", ".#...", "..#.."}},
        {"clipped", -3, 1, 100, 1, {".....", "#####", "....."}},
        {"far ends", INT_MIN, 2, INT_MAX, 2, {".....", ".....", "#####"}},
        {"outside", -10, -10, -1, -1, {".....", ".....", "....."}},
    };
    for (const Case& c : cases) {
        Surface s(5, 3);
        s.Fill(kMarker);
        DrawLine(s.dc(), c.x1, c.y1, c.x2, c.y2, RGB(255, 0, 0));
        ExpectPicture(s, c.picture, c.name);
    }
}

TEST(GdiLine, ShallowLineHasOnePixelPerColumnAndMeetsBothEnds) {
    // The same slope falling, drawn backwards, and rising, so neither direction nor sign may open
    // a gap.
    for (auto [x1, y1, x2, y2] :
         {std::tuple{0, 0, 9, 3}, std::tuple{9, 3, 0, 0}, std::tuple{0, 3, 9, 0}}) {
        Surface s(10, 4);
        s.Fill(kMarker);
        DrawLine(s.dc(), x1, y1, x2, y2, kBlack);
        EXPECT_EQ(s.At(x1, y1), kBlack);
        EXPECT_EQ(s.At(x2, y2), kBlack);
        // Marks that there is no previous column yet, which skips the gap check for column 0.
        int last = -1;
        for (int x = 0; x < 10; ++x) {
            // The row is meaningful only when count is 1; it stays -1 in a column without a black
            // pixel.
            int count = 0, row = -1;
            for (int y = 0; y < 4; ++y)
                if (s.At(x, y) == kBlack) {
                    ++count;
                    row = y;
                }
            EXPECT_EQ(count, 1) << "column " << x;
            if (last >= 0) {
                // Neighbouring columns may differ by one row at most, so the pixels touch at least
                // diagonally.
                EXPECT_LE(std::abs(row - last), 1) << "gap at column " << x;
            }
            last = row;
        }
    }
}

} // namespace
} // namespace vellumo::gdi::test
