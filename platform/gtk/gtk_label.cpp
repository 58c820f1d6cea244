/*
 * Shows one label as a custom GtkDrawingArea that LabelImpl paints with Pango. Measuring and
 * painting each take a fresh layout from NewLayout, so the box and the drawn text follow the same
 * text, font and style. Changes that affect the extent go through Fit, which measures at once in a
 * visible toplevel and otherwise leaves the work to FitPending, so code that relies on the box has
 * to settle that first. A non-empty link_ adds mouse, keyboard, focus and cursor handling; a
 * click, Enter and the accessible's action all end in OpenLink.
 */
#include "platform/gtk/gtk_label.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

#include "platform/base/utf8.h"

// The label's drawing area, and its accessible: a label, or a link with one action,
// "click", that opens it.
extern "C" {
typedef struct {
    GtkDrawingArea parent;
} VellumoLabelArea;
typedef struct {
    GtkDrawingAreaClass parent_class;
} VellumoLabelAreaClass;
typedef struct {
    GtkWidgetAccessible parent;
} VellumoLabelAccessible;
typedef struct {
    GtkWidgetAccessibleClass parent_class;
} VellumoLabelAccessibleClass;
}

static void vellumo_label_accessible_action_init(AtkActionIface* iface);
// A GObject type has its interfaces for all its instances, so plain labels implement AtkAction
// too; the number of actions tells the two kinds apart.
G_DEFINE_TYPE_WITH_CODE(VellumoLabelAccessible, vellumo_label_accessible,
                        GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION,
                                              vellumo_label_accessible_action_init))
G_DEFINE_TYPE(VellumoLabelArea, vellumo_label_area, GTK_TYPE_DRAWING_AREA)

static const char kLabelKey[] = "vellumo-label";

// The accessible can outlive its widget, and GTK then returns null for it, so callers have to
// check the result. The pointer is borrowed from the widget's data.
static vellumo::gtk::LabelImpl* vellumo_label_of(AtkAction* action) {
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    return widget ? static_cast<vellumo::gtk::LabelImpl*>(
                        g_object_get_data(G_OBJECT(widget), kLabelKey))
                  : nullptr;
}
// Worked out from the present link, so SetLink adds or removes the action without touching the
// accessible's type.
static gint vellumo_label_accessible_n_actions(AtkAction* action) {
    vellumo::gtk::LabelImpl* label = vellumo_label_of(action);
    return label && !label->Link().empty() ? 1 : 0;
}
// No test for an empty link is needed here: OpenLink returns false for it.
static gboolean vellumo_label_accessible_do_action(AtkAction* action, gint i) {
    vellumo::gtk::LabelImpl* label = vellumo_label_of(action);
    return i == 0 && label && label->OpenLink();
}
// ATK callers do not free the returned string, so these two functions hand out literals.
static const gchar* vellumo_label_accessible_action_name(AtkAction* action, gint i) {
    return i == 0 && vellumo_label_accessible_n_actions(action) ? "click" : nullptr;
}
static const gchar* vellumo_label_accessible_action_description(AtkAction* action, gint i) {
    return i == 0 && vellumo_label_accessible_n_actions(action) ? "Opens the link" : nullptr;
}
static void vellumo_label_accessible_action_init(AtkActionIface* iface) {
    iface->do_action = vellumo_label_accessible_do_action;
    iface->get_n_actions = vellumo_label_accessible_n_actions;
    iface->get_name = vellumo_label_accessible_action_name;
    iface->get_description = vellumo_label_accessible_action_description;
}
// G_DEFINE_TYPE refers to these functions by name, so they have to exist even with nothing to set
// up.
static void vellumo_label_accessible_class_init(VellumoLabelAccessibleClass*) {}
static void vellumo_label_accessible_init(VellumoLabelAccessible*) {}
static void vellumo_label_area_class_init(VellumoLabelAreaClass* klass) {
    // Makes gtk_widget_get_accessible create our accessible for this widget; with the inherited
    // type the link would have no action.
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass),
                                         vellumo_label_accessible_get_type());
}
static void vellumo_label_area_init(VellumoLabelArea*) {}

namespace vellumo::gtk {

LabelImpl::LabelImpl(GtkFixed* parent, ui::Rect rect, const ui::LabelStyle& style, std::string text)
    : Placed(parent, GTK_WIDGET(g_object_new(vellumo_label_area_get_type(), nullptr)), rect),
      style_(style), text_(std::move(text)) {
    // Set before Announce creates the accessible, whose action functions find the label under this
    // key.
    g_object_set_data(G_OBJECT(widget_), kLabelKey, this);
    // The labels' text grows with the screen's resolution, as the twips around it do.
    attrs_ = AttributesForFont(ChooseFont(style_.font, ScreenDpi()));
    // Returning TRUE ends the signal's emission, so no default drawing follows.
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
    // Cleared first, so a call that comes back here during the fit finds nothing pending.
    fit_pending_ = false;
    FitNow();
}

// A late fit may shift the left edge, so it has to happen before the new position is stored. Take
// a right-aligned label at 1000, 2000 wide, with text of 600: set to 500 before the fit, it would
// end up at 1900.
bool LabelImpl::SetLeft(ui::Twips left) {
    FitPending();
    return Placed::SetLeft(left);
}
bool LabelImpl::SetTop(ui::Twips top) {
    FitPending();
    return Placed::SetTop(top);
}
// FitNow overwrites the height, so a fit still pending would later undo the value given here.
bool LabelImpl::SetHeight(ui::Twips height) {
    FitPending();
    return Placed::SetHeight(height);
}

// A fit pending for the old text need not run first: fitting keeps the left edge, the centre or
// the right edge, so measuring just the newest text ends in the same place.
bool LabelImpl::SetText(const std::string& utf8) {
    // Invalid UTF-8 would make Pango complain on every draw.
    text_ = MakeValidUtf8(utf8);
    Fit();
    Announce();
    gtk_widget_queue_draw(widget_);
    return true;
}

// With auto-size and no word wrap the given width does not last: Fit takes the text's width again
// and places it within the new box by the alignment. With word wrap the width stays and the height
// follows.
bool LabelImpl::SetWidth(ui::Twips width) {
    FitPending();
    if (!Placed::SetWidth(width))
        return false;
    Fit();
    return true;
}

// Fails for a label of another implementation and for the label itself.
bool LabelImpl::SetLabelledBy(ui::Label& caption) {
    auto* other = dynamic_cast<LabelImpl*>(&caption);
    if (!other || other == this)
        return false;
    AtkObject* value = gtk_widget_get_accessible(widget_);
    AtkObject* name = gtk_widget_get_accessible(other->widget_);
    // ATK records a relationship on one object only, so both directions are added.
    atk_object_add_relationship(value, ATK_RELATION_LABELLED_BY, name);
    atk_object_add_relationship(name, ATK_RELATION_LABEL_FOR, value);
    return true;
}

// Reads text_ and link_, so it has to run after either changes. The role is set each time because
// a label can become a link and turn back.
void LabelImpl::Announce() {
    AtkObject* accessible = gtk_widget_get_accessible(widget_);
    atk_object_set_role(accessible, link_.empty() ? ATK_ROLE_LABEL : ATK_ROLE_LINK);
    atk_object_set_name(accessible, text_.c_str());
}

bool LabelImpl::SetStyle(const ui::LabelStyle& style) {
    // The pending fit belongs to the old alignment, which decides the edge that stays put. It also
    // must not remain pending if the new style turns auto-size off, because FitPending does not
    // look at the style again.
    FitPending();
    style_ = style;
    attrs_ = AttributesForFont(ChooseFont(style_.font, ScreenDpi()));
    Fit();
    gtk_widget_queue_draw(widget_);
    return true;
}

// An empty uri makes it a plain label again. link_ is set first because the calls below read it.
bool LabelImpl::SetLink(const std::string& uri) {
    link_ = uri;
    // A press made on the former link must not open the new one when the button comes up.
    pressed_ = false;
    if (!link_.empty())
        ConnectLinkInput();
    gtk_widget_set_can_focus(widget_, !link_.empty());
    ApplyCursor();
    Announce();
    gtk_widget_queue_draw(widget_);
    return true;
}

// Runs its body once, at the first link, so labels that never have one ask for no input. The
// handlers stay connected after the link is cleared, which is why they test link_ themselves.
void LabelImpl::ConnectLinkInput() {
    if (link_input_)
        return;
    link_input_ = true;
    // A drawing area does not receive these events unless it asks for them.
    gtk_widget_add_events(widget_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_KEY_PRESS_MASK | GDK_FOCUS_CHANGE_MASK);
    signals_.Connect(widget_, "button-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) {
                         auto* me = static_cast<LabelImpl*>(self);
                         if (me->link_.empty() || e->button != GDK_BUTTON_PRIMARY)
                             return gboolean(FALSE);
                         // A double click sends press, release, press, GDK_2BUTTON_PRESS, release.
                         // The fourth event sets this back to false, so the link opens at the
                         // first release and not again at the second.
                         me->pressed_ = e->type == GDK_BUTTON_PRESS;
                         return gboolean(TRUE);
                     }),
                     this);
    // A click is a press and a release on the link.
    signals_.Connect(widget_, "button-release-event",
                     G_CALLBACK(+[](GtkWidget* w, GdkEventButton* e, gpointer self) {
                         auto* me = static_cast<LabelImpl*>(self);
                         if (me->link_.empty() || e->button != GDK_BUTTON_PRIMARY)
                             return gboolean(FALSE);
                         // The pressed widget also gets the release when the pointer has left it,
                         // with coordinates below zero or beyond its size.
                         const bool over = e->x >= 0 && e->y >= 0 &&
                                           e->x < gtk_widget_get_allocated_width(w) &&
                                           e->y < gtk_widget_get_allocated_height(w);
                         // The exchange comes first in the condition, so the press is forgotten
                         // even when the release falls outside.
                         if (std::exchange(me->pressed_, false) && over)
                             me->OpenLink();
                         return gboolean(TRUE);
                     }),
                     this);
    signals_.Connect(widget_, "key-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventKey* e, gpointer self) {
                         auto* me = static_cast<LabelImpl*>(self);
                         const bool enter = e->keyval == GDK_KEY_Return ||
                                            e->keyval == GDK_KEY_KP_Enter ||
                                            e->keyval == GDK_KEY_ISO_Enter;
                         // Enter with Ctrl, Alt or Shift is passed on, so that the window can
                         // treat it as a shortcut.
                         if (me->link_.empty() || !enter ||
                             (e->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK)))
                             return gboolean(FALSE);
                         me->OpenLink();
                         return gboolean(TRUE);
                     }),
                     this);
    // The focus ring follows the focus.
    for (const char* signal : {"focus-in-event", "focus-out-event"})
        signals_.ConnectSwapped(widget_, signal, G_CALLBACK(+[](gpointer self) {
                                    gtk_widget_queue_draw(static_cast<LabelImpl*>(self)->widget_);
                                    return gboolean(FALSE);
                                }),
                                this);
    // A link set before the widget has a GdkWindow gets no cursor from SetLink; this applies it
    // once the window exists.
    signals_.ConnectSwapped(
        widget_, "realize",
        G_CALLBACK(+[](gpointer self) { static_cast<LabelImpl*>(self)->ApplyCursor(); }), this);
}

void LabelImpl::ApplyCursor() {
    GdkWindow* window = gtk_widget_get_window(widget_);
    if (!window || !gtk_widget_get_realized(widget_))
        return;
    GRef<GdkCursor> cursor;
    if (!link_.empty())
        cursor.reset(gdk_cursor_new_from_name(gdk_window_get_display(window), "pointer"));
    // A null cursor, for a plain label or a theme without this one, lets the parent window's
    // cursor show. GDK takes its own reference, so ours may go.
    gdk_window_set_cursor(window, cursor.get());
}

bool LabelImpl::OpenLink() {
    if (link_.empty())
        return false;
    // For a widget outside any window this is just the topmost ancestor, hence the type check
    // below.
    GtkWidget* top = gtk_widget_get_toplevel(widget_);
    GError* error = nullptr;
    // The desktop's own handler for the scheme (the mail program, the web browser).
    if (!gtk_show_uri_on_window(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, link_.c_str(),
                                gtk_get_current_event_time(), &error)) {
        std::cerr << "vellumo-reader: cannot open " << link_ << ": "
                  << (error ? error->message : "no application for it") << "\n";
        g_clear_error(&error);
        return false;
    }
    // True means that the desktop accepted the request, not that the target has opened.
    return true;
}

GRef<PangoLayout> LabelImpl::NewLayout() const {
    GRef<PangoLayout> layout(gtk_widget_create_pango_layout(widget_, nullptr));
    pango_layout_set_text(layout.get(), text_.c_str(), static_cast<int>(text_.size()));
    pango_layout_set_attributes(layout.get(), attrs_.get());
    const bool wrap = style_.word_wrap;
    if (wrap) {
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        // Pango counts in units of 1/1024 pixel: 200 pixels become 204800. A negative width would
        // switch wrapping off, so the minimum is one pixel.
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

// In a window not yet shown only the flag is set; GtkWindowImpl::Show settles it before the window
// appears.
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
        // The shift needs the old width, so left changes before width does. With left 1000, width
        // 2000 and text of 600, a centred label moves to 1700 and a right-aligned one to 2400.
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
    // Without a layout width Pango aligns the lines only with each other, so the block is placed
    // in the box by hand. In 100 pixels, centred text of 41 gives 29.5, floored to a whole pixel,
    // 29; text of 120 starts at -10 and is cut equally at both sides.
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
    // A link that the keyboard reached: a dotted ring on its edges.
    if (!link_.empty() && gtk_widget_has_visible_focus(w)) {
        cairo_new_path(cr);
        SetSourceOle(cr, 0x80000008);
        // Every second pixel gets a dot: a width of 7 has them at 0, 2, 4 and 6. Dots that
        // coincide at the corners are still painted, as cairo's default winding rule does not
        // cancel overlaps.
        for (int x = 0; x < width; x += 2) {
            cairo_rectangle(cr, x, 0, 1, 1);
            cairo_rectangle(cr, x, height - 1, 1, 1);
        }
        for (int y = 0; y < height; y += 2) {
            cairo_rectangle(cr, 0, y, 1, 1);
            cairo_rectangle(cr, width - 1, y, 1, 1);
        }
        cairo_fill(cr);
    }
}

} // namespace vellumo::gtk
