// The line that says where the link under the pointer leads, at the bottom of the page's
// place, over the page: it moves nothing, takes no pointer input, and leaves the status
// bar alone.

#include "platform/gtk/page_link_target.h"

#include "engine_functions.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/gtk/link_target.h"

namespace vellumo::gtk {

namespace {

// Turns the view's pointer signals into one overlay line. A changed hit target updates line_,
// motion updates pointer_, and leaving the view or starting a load clears line_. Update() then
// rebuilds what is on screen from line_, pointer_ and the overlay's other children. The handlers
// hold a plain pointer to this object, hence no copying.
class LinkTargetImpl final : public PageLinkTarget {
public:
    LinkTargetImpl(GtkWindowSystem::State& state, GtkWidget* view, GtkWidget* overlay)
        : state_(state), view_(view), overlay_(overlay) {
        Connect();
    }
    // The handlers must be gone before the members they use, so they are disconnected first.
    ~LinkTargetImpl() override { signals_.DisconnectAll(); }
    LinkTargetImpl(const LinkTargetImpl&) = delete;
    LinkTargetImpl& operator=(const LinkTargetImpl&) = delete;

private:
    void Connect() {
        signals_.Connect(
            view_, "mouse-target-changed",
            G_CALLBACK(+[](WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer self) {
                // The hit test also reports images, text and plain page. Those give a null uri
                // here and reach PointAt as empty text.
                const char* uri = hit && webkit_hit_test_result_context_is_link(hit)
                                      ? webkit_hit_test_result_get_link_uri(hit)
                                      : nullptr;
                auto* me = static_cast<LinkTargetImpl*>(self);
                if (me->line_.PointAt(uri ? uri : ""))
                    me->Update();
            }),
            this);
        // Where the pointer is, so that the line gets out of its way.
        signals_.Connect(view_, "motion-notify-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventMotion* e, gpointer self) {
                             static_cast<LinkTargetImpl*>(self)->PointerAt(e->x, e->y);
                             return gboolean(FALSE);
                         }),
                         this);
        signals_.Connect(view_, "leave-notify-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventCrossing* e, gpointer self) {
                             auto* me = static_cast<LinkTargetImpl*>(self);
                             // The pointer went into a child window of the view, so it is still
                             // over the page and the line stays.
                             if (e->detail == GDK_NOTIFY_INFERIOR)
                                 return gboolean(FALSE);
                             me->pointer_.reset();
                             if (me->line_.Clear())
                                 me->Update();
                             return gboolean(FALSE);
                         }),
                         this);
        // A page on its way: the links of the last one lead nowhere now.
        signals_.Connect(view_, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                             auto* me = static_cast<LinkTargetImpl*>(self);
                             // Only the start of a load clears the line. The later stages leave
                             // alone a link pointed at in the meantime.
                             if (event == WEBKIT_LOAD_STARTED && me->line_.Clear())
                                 me->Update();
                         }),
                         this);
    }

    // Event positions are relative to the view, while place_ and the covered boxes are relative to
    // the overlay, so the point is translated first. Fractions are cut off: 12.7, 30.2 goes in as
    // 12, 30. If GTK cannot translate, the last known pointer stays.
    void PointerAt(double x, double y) {
        int ox = 0, oy = 0;
        if (!gtk_widget_translate_coordinates(view_, overlay_, static_cast<int>(x),
                                              static_cast<int>(y), &ox, &oy))
            return;
        // Kept even while no line shows, because the next Update() hands it to Place.
        pointer_ = std::pair{ox, oy};
        // Only the line's own place matters: it moves aside when the pointer comes onto it.
        if (frame_ && gtk_widget_get_visible(frame_) && place_.Contains(ox, oy))
            Update();
    }

    // Makes the widgets once, and later calls return at once. Until then frame_ is null, which the
    // other methods test for.
    void Build() {
        if (frame_)
            return;
        label_ = gtk_label_new("");
        gtk_widget_set_name(label_, "link-target");
        atk_object_set_accessible_id(gtk_widget_get_accessible(label_), "link-target");
        gtk_label_set_single_line_mode(GTK_LABEL(label_), TRUE);
        // A long address loses its middle, so both its start and its end stay readable.
        gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_MIDDLE);
        gtk_label_set_max_width_chars(GTK_LABEL(label_), 100);
        gtk_label_set_xalign(GTK_LABEL(label_), 0);
        frame_ = gtk_event_box_new();
        state_.style(frame_, "vellumo-link-target");
        gtk_container_add(GTK_CONTAINER(frame_), label_);
        gtk_widget_set_valign(frame_, GTK_ALIGN_END);
        // Update() shows only the frame, so the label inside has to be made visible here.
        gtk_widget_show(label_);
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), frame_);
        // Without pass-through the line would take the pointer from the view, and PointerAt would
        // stop hearing of motion over it.
        gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay_), frame_, TRUE);
    }

    // The other children over the page, in the overlay's coordinates.
    std::vector<PixelBox> Covered() const {
        std::vector<PixelBox> boxes;
        const GListRef children(gtk_container_get_children(GTK_CONTAINER(overlay_)));
        for (GList* l = children.get(); l; l = l->next) {
            GtkWidget* child = GTK_WIDGET(l->data);
            // The view lies under everything and the line must not avoid itself, so neither
            // counts. An unmapped child is not on screen and covers nothing.
            if (child == view_ || child == frame_ || !gtk_widget_get_mapped(child))
                continue;
            int x = 0, y = 0;
            if (gtk_widget_translate_coordinates(child, overlay_, 0, 0, &x, &y))
                boxes.push_back({x, y, gtk_widget_get_allocated_width(child),
                                 gtk_widget_get_allocated_height(child)});
        }
        return boxes;
    }

    // Brings the frame in step with line_ and pointer_. Empty text hides it without building
    // anything.
    void Update() {
        if (line_.text().empty()) {
            if (frame_)
                gtk_widget_hide(frame_);
            return;
        }
        Build();
        gtk_label_set_text(GTK_LABEL(label_), line_.text().c_str());
        atk_object_set_name(gtk_widget_get_accessible(label_), line_.text().c_str());
        gtk_widget_show(frame_);
        GtkRequisition size{};
        // Measured after the new text is set, since the natural size depends on it.
        gtk_widget_get_preferred_size(frame_, nullptr, &size);
        const std::vector<PixelBox> covered = Covered();
        const std::optional<PixelBox> place = LinkTarget::Place(
            gtk_widget_get_allocated_width(overlay_), gtk_widget_get_allocated_height(overlay_),
            size.width, size.height, pointer_, covered);
        // No place was found for the line, so it is not shown at all. PointerAt skips a hidden
        // frame, so motion alone does not bring it back.
        if (!place) {
            gtk_widget_hide(frame_);
            return;
        }
        place_ = *place;
        // Alignment does the positioning, so only the side is taken from the place: x 0 puts the
        // frame at the start edge, and an x of 600 puts it at the end edge.
        gtk_widget_set_halign(frame_, place->x == 0 ? GTK_ALIGN_START : GTK_ALIGN_END);
    }

    GtkWindowSystem::State& state_;
    GtkWidget* view_;
    GtkWidget* overlay_;
    GtkWidget* frame_ = nullptr; // made when a link is first pointed at
    GtkWidget* label_ = nullptr;
    LinkTarget line_;
    // Where the line was last put. It means something only while frame_ is visible, which
    // PointerAt checks first.
    PixelBox place_;
    std::optional<std::pair<int, int>> pointer_; // in the overlay
    Signals signals_;                            // on the view
};

} // namespace

std::unique_ptr<PageLinkTarget> MakePageLinkTarget(GtkWindowSystem::State& state, GtkWidget* view,
                                                   GtkWidget* overlay) {
    return std::make_unique<LinkTargetImpl>(state, view, overlay);
}

} // namespace vellumo::gtk
