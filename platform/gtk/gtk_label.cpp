#include "platform/gtk/gtk_label.h"

#include <algorithm>
#include <cmath>

#include "platform/base/utf8.h"

namespace vellumo::gtk {

LabelImpl::LabelImpl(GtkFixed* parent, ui::Rect rect, const ui::LabelStyle& style, std::string text)
    : Placed(parent, gtk_drawing_area_new(), rect), style_(style), text_(std::move(text)) {
    // The labels' text grows with the screen's resolution, as the twips around it do.
    attrs_ = AttributesForFont(ChooseFont(style_.font, ScreenDpi()));
    signals_.Connect(widget_, "draw", G_CALLBACK(+[](GtkWidget* w, cairo_t* cr, gpointer self) {
                         static_cast<LabelImpl*>(self)->Draw(w, cr);
                         return gboolean(TRUE);
                     }),
                     this);
    Fit();
    Announce();
}

void LabelImpl::FitPending() {
    if (!fit_pending_)
        return;
    fit_pending_ = false;
    FitNow();
}

bool LabelImpl::SetLeft(ui::Twips left) {
    FitPending();
    return Placed::SetLeft(left);
}
bool LabelImpl::SetTop(ui::Twips top) {
    FitPending();
    return Placed::SetTop(top);
}
bool LabelImpl::SetHeight(ui::Twips height) {
    FitPending();
    return Placed::SetHeight(height);
}

bool LabelImpl::SetText(const std::string& utf8) {
    // Invalid UTF-8 would make Pango complain on every draw.
    text_ = MakeValidUtf8(utf8);
    Fit();
    Announce();
    gtk_widget_queue_draw(widget_);
    return true;
}

bool LabelImpl::SetWidth(ui::Twips width) {
    FitPending();
    if (!Placed::SetWidth(width))
        return false;
    Fit();
    return true;
}

bool LabelImpl::SetLabelledBy(ui::Label& caption) {
    auto* other = dynamic_cast<LabelImpl*>(&caption);
    if (!other || other == this)
        return false;
    AtkObject* value = gtk_widget_get_accessible(widget_);
    AtkObject* name = gtk_widget_get_accessible(other->widget_);
    atk_object_add_relationship(value, ATK_RELATION_LABELLED_BY, name);
    atk_object_add_relationship(name, ATK_RELATION_LABEL_FOR, value);
    return true;
}

void LabelImpl::Announce() {
    AtkObject* accessible = gtk_widget_get_accessible(widget_);
    atk_object_set_role(accessible, ATK_ROLE_LABEL);
    atk_object_set_name(accessible, text_.c_str());
}

GRef<PangoLayout> LabelImpl::NewLayout() const {
    GRef<PangoLayout> layout(gtk_widget_create_pango_layout(widget_, nullptr));
    pango_layout_set_text(layout.get(), text_.c_str(), static_cast<int>(text_.size()));
    pango_layout_set_attributes(layout.get(), attrs_.get());
    const bool wrap = style_.word_wrap;
    if (wrap) {
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        pango_layout_set_width(layout.get(), std::max(1, ScreenPixels(rect_.width)) * PANGO_SCALE);
    }
    switch (style_.alignment) {
    case ui::Alignment::Left:
        pango_layout_set_alignment(layout.get(), PANGO_ALIGN_LEFT);
        break;
    case ui::Alignment::Right:
        pango_layout_set_alignment(layout.get(), PANGO_ALIGN_RIGHT);
        break;
    case ui::Alignment::Center:
        pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
        break;
    }
    return layout;
}

void LabelImpl::Fit() {
    if (!style_.auto_size)
        return;
    GtkWidget* top = gtk_widget_get_toplevel(widget_);
    if (gtk_widget_is_toplevel(top) && gtk_widget_get_visible(top)) {
        fit_pending_ = false;
        FitNow();
    } else {
        fit_pending_ = true;
    }
}

void LabelImpl::FitNow() {
    int w = 0, h = 0;
    pango_layout_get_pixel_size(NewLayout().get(), &w, &h);
    if (!style_.word_wrap) {
        const ui::Twips nw = ScreenTwips(w);
        if (style_.alignment == ui::Alignment::Center)
            rect_.left += (rect_.width - nw) / 2;
        else if (style_.alignment == ui::Alignment::Right)
            rect_.left += rect_.width - nw;
        rect_.width = nw;
    }
    rect_.height = ScreenTwips(h);
    Move();
    gtk_widget_set_size_request(widget_, ScreenPixels(rect_.width), ScreenPixels(rect_.height));
}

void LabelImpl::Draw(GtkWidget* w, cairo_t* cr) const {
    const int width = gtk_widget_get_allocated_width(w);
    const int height = gtk_widget_get_allocated_height(w);
    if (!style_.transparent) {
        cairo_rectangle(cr, 0, 0, width, height);
        SetSourceOle(cr, 0x8000000F);
        cairo_fill(cr);
    }
    const GRef<PangoLayout> layout = NewLayout();
    if (!style_.word_wrap) {
        int tw = 0, th = 0;
        pango_layout_get_pixel_size(layout.get(), &tw, &th);
        double x = 0;
        if (style_.alignment == ui::Alignment::Center)
            x = (width - tw) / 2.0;
        else if (style_.alignment == ui::Alignment::Right)
            x = width - tw;
        cairo_move_to(cr, std::floor(x), 0);
    } else {
        cairo_move_to(cr, 0, 0);
    }
    SetSourceOle(cr, style_.fore_color);
    pango_cairo_show_layout(cr, layout.get());
}

} // namespace vellumo::gtk
