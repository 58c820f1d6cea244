/*
 * Draws a straight line in a widget just large enough for it. The two end points are the real
 * state and rect_ is derived from them: setters change the ends, then Reshape renews the box, the
 * position and the requested size. Draw turns the same ends into pixels relative to the widget.
 */
#include "platform/gtk/gtk_line.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vellumo::gtk {

namespace {

// The ends may come in any order: (300, 100) and (100, 400) give left 100, top 100, width 200,
// height 300. The slope is lost here, so the ends are kept as well.
ui::Rect Box(ui::Twips x1, ui::Twips y1, ui::Twips x2, ui::Twips y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::fabs(x2 - x1), std::fabs(y2 - y1)};
}

} // namespace

LineImpl::LineImpl(GtkFixed* parent, ui::Twips x1, ui::Twips y1, ui::Twips x2, ui::Twips y2,
                   std::uint32_t color, ui::LineStyle style)
    : Placed(parent, NewDecorationArea(), Box(x1, y1, x2, y2)), x1_(x1), y1_(y1), x2_(x2), y2_(y2),
      color_(color), style_(style) {
    // Virtual calls in the base constructor do not reach this class's ApplySize.
    ApplySize();
    signals_.Connect(widget_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer self) {
                         static_cast<LineImpl*>(self)->Draw(cr);
                         return gboolean(TRUE);
                     }),
                     this);
}

bool LineImpl::SetX2(ui::Twips x2) {
    if (!SanePos(x2))
        return false;
    x2_ = x2;
    Reshape();
    return true;
}

bool LineImpl::SetLeft(ui::Twips left) {
    if (!SanePos(left))
        return false;
    // Both ends shift alike, which keeps the slope: ends 300 and 100 with left 500 become 700 and
    // 500.
    const ui::Twips d = left - std::min(x1_, x2_);
    x1_ += d;
    x2_ += d;
    Reshape();
    return true;
}

bool LineImpl::SetTop(ui::Twips top) {
    if (!SanePos(top))
        return false;
    const ui::Twips d = top - std::min(y1_, y2_);
    y1_ += d;
    y2_ += d;
    Reshape();
    return true;
}

// The left end stays and the right one moves, whichever it is: ends 300 and 100 with width 50
// become 150 and 100.
bool LineImpl::SetWidth(ui::Twips width) {
    if (!SaneSize(width))
        return false;
    (x2_ >= x1_ ? x2_ : x1_) = std::min(x1_, x2_) + width;
    Reshape();
    return true;
}

bool LineImpl::SetHeight(ui::Twips height) {
    if (!SaneSize(height))
        return false;
    (y2_ >= y1_ ? y2_ : y1_) = std::min(y1_, y2_) + height;
    Reshape();
    return true;
}

void LineImpl::Reshape() {
    rect_ = Box(x1_, y1_, x2_, y2_);
    Move();
    ApplySize();
}

// One pixel more than the span, so that a horizontal or vertical line has room.
void LineImpl::ApplySize() {
    // The ends are rounded singly, as in Draw; rounding the span could differ by a pixel.
    const int w = std::abs(ScreenPixels(x2_) - ScreenPixels(x1_)) + 1;
    const int h = std::abs(ScreenPixels(y2_) - ScreenPixels(y1_)) + 1;
    gtk_widget_set_size_request(widget_, w, h);
    gtk_widget_queue_draw(widget_);
}

void LineImpl::Draw(cairo_t* cr) const {
    const int ox = std::min(ScreenPixels(x1_), ScreenPixels(x2_));
    const int oy = std::min(ScreenPixels(y1_), ScreenPixels(y2_));
    const int ax = ScreenPixels(x1_) - ox, ay = ScreenPixels(y1_) - oy;
    const int bx = ScreenPixels(x2_) - ox, by = ScreenPixels(y2_) - oy;
    SetSourceOle(cr, color_);
    if (style_ == ui::LineStyle::Dotted) {
        // Pixel by pixel, every other one from the first end: stroked dashes this short
        // would take their caps into the gaps and draw a solid line.
        const int steps = std::max(std::abs(bx - ax), std::abs(by - ay));
        for (int i = 0; i <= steps; i += 2) {
            const double t = steps ? static_cast<double>(i) / steps : 0.0;
            cairo_rectangle(cr, std::round(ax + (bx - ax) * t), std::round(ay + (by - ay) * t), 1,
                            1);
        }
        cairo_fill(cr);
        return;
    }
    cairo_set_line_width(cr, 1.0);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Square caps take the line through both end pixels.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    // Pixel centres: on whole coordinates the stroke would straddle two pixel rows.
    cairo_move_to(cr, ax + 0.5, ay + 0.5);
    cairo_line_to(cr, bx + 0.5, by + 0.5);
    cairo_stroke(cr);
}

} // namespace vellumo::gtk
