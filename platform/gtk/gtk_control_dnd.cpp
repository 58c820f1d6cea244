/*
 * Turns GTK's drag signals on one widget into the control's drag-and-drop notifications, and
 * carries the answers back to GTK as a drag status, a finished drop or the actions a new drag
 * offers. On the drop side each motion is reported and answered at once, a leave waits in an idle
 * source, and a drop cancels that leave and goes out either directly or once its text has arrived.
 * On the source side StartDrag asks the sink for data and effects, drag-begin records the context,
 * and drag-end forgets it and reports the outcome. Both sides share sink_, which may be null.
 */
#include "platform/gtk/gtk_control_dnd.h"

#include "platform/gtk/screen_units.h"

#include "platform/gtk/gtk_input.h"
#include "platform/gtk/handles.h"

namespace vellumo::gtk {

namespace {

// What the drop site registers for; narrowing to what the source and the container allow happens
// per drag, in ChosenAction.
constexpr GdkDragAction kAllActions =
    static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK);

using TargetList = Owned<GtkTargetList, gtk_target_list_unref>;
using EventRef = Owned<GdkEvent, gdk_event_free>;
using SelectionText = Owned<guchar, g_free>;

} // namespace

// Goes bit by bit because the two sets number their bits differently: GDK's copy and move are 2
// and 4, so 6 becomes 1 | 2 = 3. GDK actions without an effect code, such as ask, are dropped.
std::int32_t EffectsFromActions(GdkDragAction actions) {
    std::int32_t effects = kEffectNone;
    if ((actions & GDK_ACTION_COPY) != 0) {
        effects |= kEffectCopy;
    }
    if ((actions & GDK_ACTION_MOVE) != 0) {
        effects |= kEffectMove;
    }
    if ((actions & GDK_ACTION_LINK) != 0) {
        effects |= kEffectLink;
    }
    return effects;
}

// The reverse mapping, 3 back to 6. Bits a handler sets beyond the three effects are ignored, and
// 0 stays 0, which StartDrag takes as no drag.
GdkDragAction ActionsFromEffects(std::int32_t effects) {
    int actions = 0;
    if ((effects & kEffectCopy) != 0) {
        actions |= GDK_ACTION_COPY;
    }
    if ((effects & kEffectMove) != 0) {
        actions |= GDK_ACTION_MOVE;
    }
    if ((effects & kEffectLink) != 0) {
        actions |= GDK_ACTION_LINK;
    }
    return static_cast<GdkDragAction>(actions);
}

// Example: effects copy and move (3) with a source allowing copy and link leave only copy, so a
// suggested move is passed over and copy is returned.
GdkDragAction ChosenAction(std::int32_t effects, GdkDragAction allowed, GdkDragAction suggested) {
    const int wanted = ActionsFromEffects(effects) & allowed;
    // The test for 0 matters: without it an empty suggestion would always match and refuse a drop
    // that copy, move or link could still serve.
    if (suggested != 0 && (wanted & suggested) == suggested) {
        return suggested;
    }
    for (GdkDragAction action : {GDK_ACTION_COPY, GDK_ACTION_MOVE, GDK_ACTION_LINK}) {
        if ((wanted & action) != 0) {
            return action;
        }
    }
    return static_cast<GdkDragAction>(0);
}

ControlDragDrop::ControlDragDrop(GtkWidget* widget) : widget_(widget) {
    // The drop side's signals come only while the widget is a drop site (SetDropMode).
    signals_.Connect(widget_, "drag-motion", G_CALLBACK(&ControlDragDrop::OnDragMotion), this);
    signals_.Connect(widget_, "drag-leave", G_CALLBACK(&ControlDragDrop::OnDragLeave), this);
    signals_.Connect(widget_, "drag-drop", G_CALLBACK(&ControlDragDrop::OnDragDrop), this);
    signals_.Connect(widget_, "drag-data-received",
                     G_CALLBACK(&ControlDragDrop::OnDragDataReceived), this);
    // The source side's signals do not depend on the drop mode; they follow a drag begun in
    // StartDrag.
    signals_.Connect(widget_, "drag-begin", G_CALLBACK(&ControlDragDrop::OnDragBegin), this);
    signals_.Connect(widget_, "drag-data-get", G_CALLBACK(&ControlDragDrop::OnDragDataGet), this);
    signals_.Connect(widget_, "drag-failed", G_CALLBACK(&ControlDragDrop::OnDragFailed), this);
    signals_.Connect(widget_, "drag-end", G_CALLBACK(&ControlDragDrop::OnDragEnd), this);
}

// The waiting idle and the signal handlers hold a plain pointer to this object, and the widget
// outlives it, so both must be gone before the members are.
ControlDragDrop::~ControlDragDrop() {
    CancelLeave();
    signals_.DisconnectAll();
}

// Any value is stored, but GTK is told only when the mode crosses between manual and the rest:
// going from 0 to 2 changes nothing but the number.
void ControlDragDrop::SetDropMode(std::int32_t mode) {
    const bool was_manual = drop_mode_ == static_cast<std::int32_t>(DropMode::Manual);
    drop_mode_ = mode;
    const bool manual = mode == static_cast<std::int32_t>(DropMode::Manual);
    if (manual == was_manual) {
        return;
    }
    if (manual) {
        // No default handling: every answer to the drag is the container's.
        gtk_drag_dest_set(widget_, static_cast<GtkDestDefaults>(0), nullptr, 0, kAllActions);
        // Must follow gtk_drag_dest_set, which sets the site up with an empty target list;
        // OnDragDrop finds its target among these.
        gtk_drag_dest_add_text_targets(widget_);
    } else {
        gtk_drag_dest_unset(widget_);
        // A drag over the control at this moment ends for the sink without a leave, and the next
        // one seen starts again as an enter.
        over_ = false;
        CancelLeave();
    }
}

// Asks the pointer device itself, since the drag signals carry no button or modifier state. Both
// results are 0 while the widget has no window or the seat no pointer.
void ControlDragDrop::PointerState(std::int16_t& button, std::int16_t& shift) const {
    button = 0;
    shift = 0;
    GdkWindow* window = gtk_widget_get_window(widget_);
    if (window == nullptr) {
        return;
    }
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) {
        return;
    }
    GdkModifierType mask = static_cast<GdkModifierType>(0);
    gdk_window_get_device_position(window, pointer, nullptr, nullptr, &mask);
    button = ButtonsFromState(mask);
    shift = ShiftFromState(mask);
}

std::int32_t ControlDragDrop::SendDragOver(GdkDragContext* context, int x, int y,
                                           std::int16_t state) {
    last_x_ = x;
    last_y_ = y;
    // The container chooses among what the source allows.
    std::int32_t effect = EffectsFromActions(gdk_drag_context_get_actions(context));
    // Keeps what the source allows, not what the container answers, so a later leave reports the
    // full set again.
    last_effects_ = effect;
    // With no sink the answer is no effect, which ChosenAction turns into a refusal.
    if (sink_ == nullptr) {
        return kEffectNone;
    }
    std::int16_t button = 0;
    std::int16_t shift = 0;
    PointerState(button, shift);
    // GTK's widget coordinates become the control's units: at a scale of 2, x = 50 is reported as
    // 25.
    float fx = static_cast<float>(x / ControlScale());
    float fy = static_cast<float>(y / ControlScale());
    drop_data_.Clear();
    sink_->OnOLEDragOver(drop_data_, effect, button, shift, fx, fy, state);
    return effect;
}

// Runs from the idle or straight from OnDragMotion. GTK's leave signal has no coordinates, so the
// last position and effects stand in for them. The pending source is cleared first, so none is
// waiting while the sink's handler runs.
void ControlDragDrop::SendLeave() {
    pending_leave_.reset();
    if (sink_ == nullptr) {
        return;
    }
    std::int32_t effect = last_effects_;
    std::int16_t button = 0;
    std::int16_t shift = 0;
    PointerState(button, shift);
    float fx = static_cast<float>(last_x_ / ControlScale());
    float fy = static_cast<float>(last_y_ / ControlScale());
    // The states are 0 for enter, 2 for over and 1 for leave. Whatever the handler writes to the
    // effect is dropped, as no drag is left to answer.
    std::int16_t state = 1;
    drop_data_.Clear();
    sink_->OnOLEDragOver(drop_data_, effect, button, shift, fx, fy, state);
}

void ControlDragDrop::CancelLeave() {
    pending_leave_.reset();
}

// Reports the drop and closes the drag. A null text means none could be had; the sink is still
// told, with empty data.
void ControlDragDrop::SendDrop(GdkDragContext* context, int x, int y, guint time,
                               const char* text) {
    const GdkDragAction allowed = gdk_drag_context_get_actions(context);
    std::int32_t effect = EffectsFromActions(allowed);
    std::int16_t button = 0;
    std::int16_t shift = 0;
    PointerState(button, shift);
    float fx = static_cast<float>(x / ControlScale());
    float fy = static_cast<float>(y / ControlScale());
    drop_data_.Clear();
    if (text != nullptr) {
        drop_data_.SetText(text);
    }
    if (sink_ != nullptr) {
        sink_->OnOLEDragDrop(drop_data_, effect, button, shift, fx, fy);
    } else {
        effect = kEffectNone;
    }
    const GdkDragAction action =
        ChosenAction(effect, allowed, gdk_drag_context_get_suggested_action(context));
    // Every drop has to end here, or the source would go on waiting. An action of 0 reports
    // failure, and only a move asks the source to delete its data.
    gtk_drag_finish(context, action != 0, action == GDK_ACTION_MOVE, time);
    // The pointer now rests on the control without having moved onto it, and the drag
    // left it in its Over look: one move at the drop point hands it to the control's
    // hover watch, which puts the look back once the pointer leaves.
    if (sink_ != nullptr) {
        // Read again because buttons and modifiers can have changed while the drop handler ran.
        PointerState(button, shift);
        fx = static_cast<float>(x / ControlScale());
        fy = static_cast<float>(y / ControlScale());
        sink_->OnMouseMove(button, shift, fx, fy);
    }
}

gboolean ControlDragDrop::OnDragMotion(GtkWidget*, GdkDragContext* context, gint x, gint y,
                                       guint time, gpointer data) {
    auto* self = static_cast<ControlDragDrop*>(data);
    if (self->drop_mode_ != static_cast<std::int32_t>(DropMode::Manual)) {
        return FALSE;
    }
    if (self->pending_leave_) {
        // Back in before the leave went out: the leave goes first.
        self->CancelLeave();
        // OnDragLeave has already cleared over_, so the sink gets 1 here and then 0 for the new
        // enter, in that order.
        self->SendLeave();
    }
    const std::int16_t state = self->over_ ? 2 : 0;
    self->over_ = true;
    const std::int32_t effect = self->SendDragOver(context, x, y, state);
    // The site has no default handling, so each motion needs this answer; an action of 0 shows the
    // drag as refused.
    gdk_drag_status(context,
                    ChosenAction(effect, gdk_drag_context_get_actions(context),
                                 gdk_drag_context_get_suggested_action(context)),
                    time);
    // TRUE even when refused: the status carries the refusal, while the widget remains the site
    // under the pointer.
    return TRUE;
}

void ControlDragDrop::OnDragLeave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
    auto* self = static_cast<ControlDragDrop*>(data);
    // No leave is reported for a drag whose enter never was.
    if (!self->over_) {
        return;
    }
    self->over_ = false;
    // GTK leaves the drop site right before every drop; a drop that follows at once
    // takes this leave back.
    self->CancelLeave();
    // The high priority puts the leave ahead of events waiting at the default priority once the
    // main loop runs again.
    self->pending_leave_.Idle(
        +[](gpointer me) {
            static_cast<ControlDragDrop*>(me)->SendLeave();
            return gboolean(G_SOURCE_REMOVE);
        },
        self, G_PRIORITY_HIGH);
}

gboolean ControlDragDrop::OnDragDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                     guint time, gpointer data) {
    auto* self = static_cast<ControlDragDrop*>(data);
    if (self->drop_mode_ != static_cast<std::int32_t>(DropMode::Manual)) {
        return FALSE;
    }
    self->CancelLeave();
    self->over_ = false;
    const GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
    // No text format in common: the drop is still reported and finished, only without text.
    if (target == GDK_NONE) {
        self->SendDrop(context, x, y, time, nullptr);
    } else {
        // The drop goes out once the data is here.
        gtk_drag_get_data(widget, context, target, time);
    }
    return TRUE;
}

void ControlDragDrop::OnDragDataReceived(GtkWidget*, GdkDragContext* context, gint x, gint y,
                                         GtkSelectionData* selection, guint, guint time,
                                         gpointer data) {
    auto* self = static_cast<ControlDragDrop*>(data);
    // GTK hands over an allocated UTF-8 copy, or null if the data is not text. The holder frees it
    // after SendDrop, which has made its own string by then.
    const SelectionText text(gtk_selection_data_get_text(selection));
    self->SendDrop(context, x, y, time, reinterpret_cast<const char*>(text.get()));
}

void ControlDragDrop::StartDrag() {
    // One drag at a time: source_context_ is set from drag-begin until drag-end.
    if (sink_ == nullptr || source_context_ != nullptr) {
        return;
    }
    // Text from an earlier drag must not go out with this one. The handler may fill it now or
    // leave it until OnDragDataGet.
    source_data_.Clear();
    std::int32_t allowed = kEffectCopy | kEffectMove;
    sink_->OnOLEStartDrag(source_data_, allowed);
    const GdkDragAction actions = ActionsFromEffects(allowed);
    if (actions == 0) {
        return;
    }
    const TargetList targets(gtk_target_list_new(nullptr, 0));
    gtk_target_list_add_text_targets(targets.get(), 0);
    const EventRef event(gtk_get_current_event());
    // Reset before the drag begins, so that an earlier failure does not mark this one.
    source_failed_ = false;
    // With -1, -1 GTK takes the starting point from the event.
    gtk_drag_begin_with_coordinates(widget_, targets.get(), actions, GDK_BUTTON_PRIMARY,
                                    event.get(), -1, -1);
}

void ControlDragDrop::OnDragBegin(GtkWidget*, GdkDragContext* context, gpointer data) {
    auto* self = static_cast<ControlDragDrop*>(data);
    // Kept without a reference of its own, so it must be cleared in OnDragEnd.
    self->source_context_ = context;
    self->signals_.Connect(context, "action-changed", G_CALLBACK(&ControlDragDrop::OnActionChanged),
                           self);
}

void ControlDragDrop::OnDragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint,
                                    guint, gpointer data) {
    auto* self = static_cast<ControlDragDrop*>(data);
    std::int16_t format = GtkDataObject::kText;
    if (self->sink_ != nullptr) {
        // The sink is asked at every request, before the text is read, so it can supply the data
        // late. If there is still no text, the selection stays unset.
        self->sink_->OnOLESetData(self->source_data_, format);
    }
    if (const auto& text = self->source_data_.Text()) {
        gtk_selection_data_set_text(selection, text->c_str(), static_cast<gint>(text->size()));
    }
}

gboolean ControlDragDrop::OnDragFailed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer data) {
    static_cast<ControlDragDrop*>(data)->source_failed_ = true;
    return FALSE; // GTK shows the drag going back
}

void ControlDragDrop::OnDragEnd(GtkWidget*, GdkDragContext* context, gpointer data) {
    auto* self = static_cast<ControlDragDrop*>(data);
    // A failed drag may still have an action selected from the last target, so the failure flag,
    // set before drag-end comes, decides first.
    std::int32_t effect = self->source_failed_
                              ? kEffectNone
                              : EffectsFromActions(gdk_drag_context_get_selected_action(context));
    if (self->source_context_ != nullptr) {
        self->signals_.Disconnect(self->source_context_);
        // Cleared before the sink hears of the end, so its handler can start another drag without
        // StartDrag turning it away.
        self->source_context_ = nullptr;
    }
    if (self->sink_ != nullptr) {
        self->sink_->OnOLECompleteDrag(effect);
    }
}

// The target's answer changed. GTK draws the drag's cursor itself, so what the
// container writes back (DefaultCursors False: it shows a cursor of its own) is not
// applied.
void ControlDragDrop::OnActionChanged(GdkDragContext*, GdkDragAction action, gpointer data) {
    auto* self = static_cast<ControlDragDrop*>(data);
    if (self->sink_ == nullptr) {
        return;
    }
    // A target that refuses gives action 0, reported as kEffectNone.
    std::int32_t effect = EffectsFromActions(action);
    Boolean default_cursors = kTrue;
    self->sink_->OnOLEGiveFeedback(effect, default_cursors);
}

} // namespace vellumo::gtk
