/*
 * Each control hands Placed a fresh GTK widget with its parent and rectangle, then connects signal
 * handlers that get the object itself back as their data, except in the status bar, whose drawing
 * needs no state. Drawing happens only in the "draw" handlers: setters store the new value and
 * queue a redraw, so several changes before the next frame cost one painting. The image keeps a
 * rendered surface between draws and shrinks its widget when its left part is cut off, which its
 * moves and resizes must then take into account.
 */
#pragma once
// The plain controls of a window: picture box (a container with a background), image,
// push button and status bar.

#include <functional>
#include <string>

#include "platform/gtk/gtk_internal.h"
#include "platform/gtk/mnemonic.h"

namespace vellumo::gtk {

// ---- picture box ----------------------------------------------------------------------

class PictureBoxImpl final : public Placed<ui::PictureBox> {
public:
    PictureBoxImpl(GtkFixed* parent, ui::Rect rect, std::uint32_t back)
        : Placed(parent, gtk_event_box_new(), rect), back_(back) {
        // An event box holds a single child, so controls placed in the box go into this container
        // instead, which fixed() hands out.
        fixed_ = NewFreeFixed();
        gtk_container_add(GTK_CONTAINER(widget_), fixed_);
        gtk_widget_show(fixed_);
        signals_.Connect(widget_, "draw", G_CALLBACK(+[](GtkWidget* w, cairo_t* cr, gpointer self) {
                             SetSourceOle(cr, static_cast<PictureBoxImpl*>(self)->back_);
                             cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(w),
                                             gtk_widget_get_allocated_height(w));
                             cairo_fill(cr);
                             // FALSE lets GTK carry on and draw the child container over the fill;
                             // TRUE would leave the box's contents unpainted.
                             return gboolean(FALSE);
                         }),
                         this);
    }
    bool SetBackColor(std::uint32_t ole) override {
        back_ = ole;
        gtk_widget_queue_draw(widget_);
        return true;
    }
    std::uint32_t BackColor() const override { return back_; }
    GtkFixed* fixed() const { return GTK_FIXED(fixed_); }

private:
    std::uint32_t back_;
    // Owned by widget_ through the container, so it is not released here and is valid only as long
    // as that widget.
    GtkWidget* fixed_ = nullptr;
};

// ---- image ----------------------------------------------------------------------------

class ImageImpl final : public Placed<ui::Image> {
public:
    // Decoration until it is given a name.
    ImageImpl(GtkFixed* parent, ui::Rect rect) : Placed(parent, NewDecorationArea(), rect) {
        signals_.Connect(widget_, "draw", G_CALLBACK(+[](GtkWidget* w, cairo_t* cr, gpointer self) {
                             static_cast<ImageImpl*>(self)->Draw(w, cr);
                             return gboolean(TRUE);
                         }),
                         this);
    }
    bool SetPicture(PictureRef picture) override {
        picture_ = std::move(picture);
        // Draw rebuilds the surface only when it is missing or its scale differs, so a new picture
        // at the same scale would otherwise show the old one's pixels.
        surface_.reset();
        gtk_widget_queue_draw(widget_);
        return true;
    }
    PictureRef Picture() const override { return picture_; }
    bool SetClipLeft(ui::Twips cut) override {
        if (!SaneSize(cut))
            return false;
        clip_left_ = cut;
        // Called for a cut of 0 too, which puts the widget back at its full width and its own left
        // edge.
        Clip();
        return true;
    }
    ui::Twips ClipLeft() const override { return clip_left_; }
    bool SetAccessibleName(const std::string& utf8) override {
        AtkObject* accessible = gtk_widget_get_accessible(widget_);
        atk_object_set_role(accessible, ATK_ROLE_IMAGE);
        atk_object_set_name(accessible, utf8.c_str());
        SetDecoration(widget_, utf8.empty());
        return true;
    }
    bool SetLeft(ui::Twips left) override {
        if (!Placed::SetLeft(left))
            return false;
        // Clip works from rect_, so it follows the base's move, and shifts the widget right again
        // by the cut.
        Clip();
        return true;
    }
    bool SetTop(ui::Twips top) override {
        if (!Placed::SetTop(top))
            return false;
        Clip();
        return true;
    }

private:
    // The widget covers only the part that shows, so that the part left out takes no
    // pointer either; the picture is drawn from the image's own left edge.
    int ClipPixels() const {
        // The difference of two converted edges, not the converted cut, so that rounding puts the
        // visible edge on the same pixel as anything else placed at that position. Were a pixel 15
        // twips, a left of 150 and a cut of 300 would give 30 - 10 = 20. The clamp needs a width
        // that is not negative; a cut beyond the width hides the whole image.
        const int left = ScreenPixels(rect_.left);
        return std::clamp(ScreenPixels(rect_.left + clip_left_) - left, 0,
                          ScreenPixels(rect_.width));
    }
    void Clip() {
        const int cut = ClipPixels();
        gtk_fixed_move(parent_, widget_, ScreenPixels(rect_.left) + cut, ScreenPixels(rect_.top));
        gtk_widget_set_size_request(widget_, ScreenPixels(rect_.width) - cut,
                                    ScreenPixels(rect_.height));
        gtk_widget_queue_draw(widget_);
    }
    void ApplySize() override {
        // The base knows nothing of the cut, so a clipped image is sized and placed by Clip
        // instead.
        if (clip_left_ > 0)
            Clip();
        else
            Placed::ApplySize();
    }

    // Stretched to the image's size from the picture's rendition for the device pixels it
    // covers there (the window's scale factor and the screen's resolution both count).
    void Draw(GtkWidget* w, cairo_t* cr) {
        if (!picture_ || picture_->Handle() == 0)
            return;
        const int cut = ClipPixels();
        const double sw = picture_->pixel_width(), sh = picture_->pixel_height();
        // The allocation lacks the cut part, so it is added back to get the whole image's width:
        // an image 200 wide with a cut of 50 has a widget of 150, and still stretches its picture
        // over 200.
        const double dw = gtk_widget_get_allocated_width(w) + cut,
                     dh = gtk_widget_get_allocated_height(w);
        if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
            return;
        const int factor = std::max(gtk_widget_get_scale_factor(w), 1);
        // The larger of the two ratios, so that the more stretched direction decides how fine a
        // rendition is asked for.
        const int wanted = DeviceScaleFor(std::max(dw / sw, dh / sh) * factor);
        // The rendition's own scale may differ from the wanted one; comparing it keeps the surface
        // while small size changes still lead to the same rendition.
        const int scale = picture_->ImageFor(wanted).scale;
        if (!surface_ || scale != surface_scale_) {
            surface_ = SurfaceFromPicture(*picture_, wanted);
            surface_scale_ = scale;
        }
        if (!surface_)
            return;
        // Before the scaling, so that the cut counts in widget pixels. The cut part then falls
        // left of the widget's edge, where nothing shows.
        cairo_translate(cr, -cut, 0);
        // The surface has sw * scale pixels across, so a picture 100 wide at scale 2, drawn 150
        // wide, is scaled by 150 / 200 = 0.75.
        cairo_scale(cr, dw / (sw * scale), dh / (sh * scale));
        cairo_set_source_surface(cr, surface_.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
    }

    PictureRef picture_;
    CairoSurface surface_; // of the picture's image at surface_scale_
    int surface_scale_ = 1;
    ui::Twips clip_left_ = 0;
};

// ---- push button ----------------------------------------------------------------------

class PushButtonImpl final : public Placed<ui::PushButton> {
public:
    PushButtonImpl(GtkWindowSystem::State& state, GtkFixed* parent, ui::Rect rect,
                   const std::string& caption)
        : Placed(parent, gtk_button_new_with_mnemonic(MnemonicFromCaption(caption).c_str()), rect),
          quitting_(state.quitting) {
        state.style(widget_, "vellumo-push");
        signals_.Connect(widget_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                             auto* me = static_cast<PushButtonImpl*>(self);
                             // Read at each click through the reference, so a quit begun after the
                             // button was made still silences it. A button without a handler
                             // ignores clicks.
                             if (!me->quitting_ && me->handler_)
                                 me->handler_();
                         }),
                         this);
    }
    void OnClick(std::function<void()> handler) override { handler_ = std::move(handler); }
    bool SetFocus() override {
        gtk_widget_grab_focus(widget_);
        // Tells whether the button became its window's focus widget, which can hold while the
        // window itself is inactive.
        return gtk_widget_is_focus(widget_);
    }

private:
    // Refers to the flag in the window system's state, which must outlive the button.
    const bool& quitting_;
    std::function<void()> handler_;
};

// ---- status bar -----------------------------------------------------------------------

class StatusBarImpl final : public Placed<ui::StatusBar> {
public:
    // It shows nothing but itself: decoration to screen readers.
    StatusBarImpl(GtkFixed* parent, ui::Rect rect) : Placed(parent, NewDecorationArea(), rect) {
        signals_.Connect(widget_, "draw", G_CALLBACK(+[](GtkWidget* w, cairo_t* cr, gpointer) {
                             const int width = gtk_widget_get_allocated_width(w);
                             const int height = gtk_widget_get_allocated_height(w);
                             SetSourceOle(cr, 0x8000000F);
                             cairo_paint(cr);
                             // A sunken panel across the bar, as status bars look.
                             cairo_set_line_width(cr, 1.0);
                             SetSourceOle(cr, 0x80000010);
                             // Half pixels centre a line of width 1 on a pixel: at 2.5 it fills
                             // the one from 2 to 3, where a whole number would smear it over two.
                             // In a bar 100 wide the right edge, at 97.5, likewise leaves two
                             // pixels free outside it.
                             cairo_move_to(cr, 2.5, height - 2.5);
                             cairo_line_to(cr, 2.5, 2.5);
                             cairo_line_to(cr, width - 2.5, 2.5);
                             cairo_stroke(cr);
                             // The left and top edges are stroked already; a stroke clears the
                             // path, so the right and bottom edges get this colour alone.
                             SetSourceOle(cr, 0x80000014);
                             cairo_move_to(cr, width - 2.5, 2.5);
                             cairo_line_to(cr, width - 2.5, height - 2.5);
                             cairo_line_to(cr, 2.5, height - 2.5);
                             cairo_stroke(cr);
                             return gboolean(TRUE);
                         }),
                         nullptr);
    }
};

} // namespace vellumo::gtk
