#pragma once
// Drag and drop of a control's widget, as the control's drag-and-drop notifications:
// the drop side (drag over with its enter/over/leave state, drop) while the control's
// drop mode is manual, and the source side (start, data requested, feedback, completed)
// for a drag that the control starts with OLEDrag.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/control_host.h"
#include "platform/gtk/handles.h"

namespace vellumo::gtk {

// The data a drag carries between controls and other programs: text. The control
// passes it through; the container reads and writes it.
class GtkDataObject final : public DataObject {
public:
    // The one data format: text (as the control's containers number it).
    static constexpr std::int16_t kText = 1;

    void SetText(std::string utf8) { text_ = std::move(utf8); }
    // The text, once known: on the source side once the container has set it, on the
    // drop side at the drop (while the drag is only over the control it is not read).
    const std::optional<std::string>& Text() const { return text_; }
    void Clear() { text_.reset(); }

private:
    std::optional<std::string> text_;
};

// The control's drop modes: none (drops are refused) and manual (the control sees the
// drag over it and the drop). Any other value refuses drops, as none does.
enum class DropMode : std::int32_t { None = 0, Manual = 1 };

// Effect codes of the drag-and-drop notifications, as a set of bits.
inline constexpr std::int32_t kEffectNone = 0;
inline constexpr std::int32_t kEffectCopy = 1;
inline constexpr std::int32_t kEffectMove = 2;
inline constexpr std::int32_t kEffectLink = 4;

// The effects of a set of GDK actions, and back.
std::int32_t EffectsFromActions(GdkDragAction actions);
GdkDragAction ActionsFromEffects(std::int32_t effects);
// The one action a target answers with: the suggested one when the effects the
// container left include it, else copy, move, link in that order among the effects
// allowed; 0 (refused) when none is left.
GdkDragAction ChosenAction(std::int32_t effects, GdkDragAction allowed, GdkDragAction suggested);

class ControlDragDrop {
public:
    // Connects to widget, which must outlive this object.
    explicit ControlDragDrop(GtkWidget* widget);
    ~ControlDragDrop();
    ControlDragDrop(const ControlDragDrop&) = delete;
    ControlDragDrop& operator=(const ControlDragDrop&) = delete;

    void SetSink(ControlNotifications* sink) { sink_ = sink; }
    void SetDropMode(std::int32_t mode);
    std::int32_t drop_mode() const { return drop_mode_; }
    // Starts a drag with the control as its source, from the pointer event being
    // handled (a press or a move with the left button held). Nothing starts when the
    // container's start-drag handler leaves no allowed effect.
    void StartDrag();

private:
    // The pointer's buttons and modifiers now, as the notifications' Button and Shift.
    void PointerState(std::int16_t& button, std::int16_t& shift) const;
    // The effects the container leaves for a drag over the control.
    std::int32_t SendDragOver(GdkDragContext* context, int x, int y, std::int16_t state);
    void SendLeave();
    void CancelLeave();
    void SendDrop(GdkDragContext* context, int x, int y, guint time, const char* text);

    static gboolean OnDragMotion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                 gpointer data);
    static void OnDragLeave(GtkWidget*, GdkDragContext* context, guint time, gpointer data);
    static gboolean OnDragDrop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                               gpointer data);
    static void OnDragDataReceived(GtkWidget*, GdkDragContext* context, gint x, gint y,
                                   GtkSelectionData* selection, guint info, guint time,
                                   gpointer data);
    static void OnDragBegin(GtkWidget*, GdkDragContext* context, gpointer data);
    static void OnDragDataGet(GtkWidget*, GdkDragContext* context, GtkSelectionData* selection,
                              guint info, guint time, gpointer data);
    static gboolean OnDragFailed(GtkWidget*, GdkDragContext* context, GtkDragResult result,
                                 gpointer data);
    static void OnDragEnd(GtkWidget*, GdkDragContext* context, gpointer data);
    static void OnActionChanged(GdkDragContext* context, GdkDragAction action, gpointer data);

    GtkWidget* widget_;
    ControlNotifications* sink_ = nullptr;
    std::int32_t drop_mode_ = 0;

    // Drop side: whether a drag is over the control, where it was last, and the leave
    // that GTK sends before every drop, held back until it is known not to be one.
    bool over_ = false;
    std::int32_t last_effects_ = kEffectNone;
    int last_x_ = 0;
    int last_y_ = 0;
    Source pending_leave_;
    GtkDataObject drop_data_;

    // Source side.
    GtkDataObject source_data_;
    GdkDragContext* source_context_ = nullptr;
    bool source_failed_ = false;
    Signals signals_; // on the widget and the drag it started
};

} // namespace vellumo::gtk
