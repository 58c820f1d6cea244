#pragma once
// The window's line: solid or dotted, between two end points, one pixel wide.

#include <cstdint>

#include "platform/gtk/gtk_internal.h"

namespace vellumo::gtk {

// Placed in the box its end points span; moving or sizing it moves or stretches them.
// Decoration to screen readers.
class LineImpl final : public Placed<ui::Line> {
public:
    LineImpl(GtkFixed* parent, ui::Twips x1, ui::Twips y1, ui::Twips x2, ui::Twips y2,
             std::uint32_t color, ui::LineStyle style);
    ui::Twips X1() const override { return x1_; }
    ui::Twips Y1() const override { return y1_; }
    ui::Twips X2() const override { return x2_; }
    ui::Twips Y2() const override { return y2_; }
    bool SetX2(ui::Twips x2) override;
    bool SetLeft(ui::Twips left) override;
    bool SetTop(ui::Twips top) override;
    bool SetWidth(ui::Twips width) override;
    bool SetHeight(ui::Twips height) override;

private:
    void Reshape();
    void ApplySize() override;
    void Draw(cairo_t* cr) const;

    ui::Twips x1_, y1_, x2_, y2_;
    std::uint32_t color_;
    ui::LineStyle style_;
};

} // namespace vellumo::gtk
