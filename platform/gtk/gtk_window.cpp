// Top-level windows on GTK 3. Children sit in free-sized fixed containers, placed in
// pixels from their twips; the controls themselves are gtk_controls.h, gtk_line.h,
// gtk_label.h, the browser and the control host.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "platform/control_host.h"
#include "platform/error.h"
#include "platform/gtk/close_through_dialogs.h"
#include "platform/gtk/gtk_control_host.h"
#include "platform/gtk/gtk_controls.h"
#include "platform/gtk/gtk_input.h"
#include "platform/gtk/gtk_internal.h"
#include "platform/gtk/gtk_label.h"
#include "platform/gtk/gtk_line.h"

namespace vellumo::gtk {

// ---- window ---------------------------------------------------------------------------

class GtkWindowImpl final : public ui::Window {
public:
    GtkWindowImpl(GtkWindowSystem::State& state, const std::string& name,
                  const ui::WindowSpec& spec, ui::WindowEvents& events)
        : state_(state), spec_(spec), events_(events) {
        own_window_ = GRef<GtkWidget>::Sink(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        window_ = own_window_.get();
        gtk_widget_set_name(window_, name.c_str());
        gtk_window_set_role(GTK_WINDOW(window_), name.c_str());
        content_ = NewFreeFixed();
        gtk_container_add(GTK_CONTAINER(window_), content_);
        gtk_widget_show(content_);

        // The designed outer size becomes the inner size: the frame is not known before
        // the window is mapped, and every control then fits.
        const bool remembered = spec.inner_width > 0 && spec.inner_height > 0;
        gtk_window_set_default_size(
            GTK_WINDOW(window_),
            std::max(1, ScreenPixels(remembered ? spec.inner_width : spec.width)),
            std::max(1, ScreenPixels(remembered ? spec.inner_height : spec.height)));
        gtk_window_set_resizable(GTK_WINDOW(window_), spec.sizable);
        // A window with a fixed dialog border is a dialog to screen readers too.
        if (!spec.sizable)
            atk_object_set_role(gtk_widget_get_accessible(window_), ATK_ROLE_DIALOG);
        if (!spec.control_box) {
            gtk_window_set_deletable(GTK_WINDOW(window_), FALSE);
            gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
            // Window managers offer minimise and maximise boxes on a non-deletable dialog
            // too; the Motif hints ask for a title bar alone, and for moving and closing
            // only. Some (openbox) keep the boxes all the same: see RestoreFromIconic.
            signals_.Connect(
                window_, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                    GdkWindow* gdk = gtk_widget_get_window(w);
                    gdk_window_set_decorations(
                        gdk, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE));
                    gdk_window_set_functions(
                        gdk, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
                }),
                nullptr);
        }
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), !spec.show_in_taskbar);
        switch (spec.start_position) {
        case ui::StartPosition::Manual:
            gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_NONE);
            break;
        case ui::StartPosition::CenterOwner:
            gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER_ON_PARENT);
            break;
        case ui::StartPosition::CenterScreen:
            gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
            break;
        }
        state_value_ = spec.initial_state;

        signals_.Connect(content_, "draw",
                         G_CALLBACK(+[](GtkWidget* w, cairo_t* cr, gpointer self) {
                             SetSourceOle(cr, static_cast<GtkWindowImpl*>(self)->spec_.back_color);
                             cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(w),
                                             gtk_widget_get_allocated_height(w));
                             cairo_fill(cr);
                             return gboolean(FALSE);
                         }),
                         this);
        signals_.Connect(content_, "size-allocate",
                         G_CALLBACK(+[](GtkWidget*, GdkRectangle* a, gpointer self) {
                             static_cast<GtkWindowImpl*>(self)->Allocated(a->width, a->height);
                         }),
                         this);
        signals_.Connect(window_, "window-state-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer self) {
                             static_cast<GtkWindowImpl*>(self)->StateChanged(e->new_window_state);
                             return gboolean(FALSE);
                         }),
                         this);
        signals_.Connect(window_, "map", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             // Every showing lays the window out again.
                             auto* me = static_cast<GtkWindowImpl*>(self);
                             if (me->allocated_ && !me->layout_idle_)
                                 me->NotifyResize();
                         }),
                         this);
        // After the focused widget: a key reaches the window's shortcuts only when neither
        // the focused control nor the page's script took it (the web view hands back
        // what the page left, and it comes here then).
        signals_.ConnectAfter(window_, "key-press-event",
                              G_CALLBACK(+[](GtkWidget* w, GdkEventKey* e, gpointer self) {
                                  const std::optional<ui::KeyChord> chord = ChordFromKey(*e);
                                  if (!chord || PageHandsOver(GTK_WINDOW(w), *chord))
                                      return gboolean(FALSE);
                                  return gboolean(static_cast<GtkWindowImpl*>(self)->Chord(*chord));
                              }),
                              this);
        // The mouse's back and forward buttons, wherever no control took them.
        signals_.Connect(window_, "button-press-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) {
                             if (e->type != GDK_BUTTON_PRESS)
                                 return gboolean(FALSE);
                             const std::optional<ui::KeyChord> chord =
                                 ChordFromButton(e->button, static_cast<GdkModifierType>(e->state));
                             return gboolean(chord &&
                                             static_cast<GtkWindowImpl*>(self)->Chord(*chord));
                         }),
                         this);
        signals_.Connect(window_, "delete-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                             static_cast<GtkWindowImpl*>(self)->Closed();
                             return gboolean(TRUE);
                         }),
                         this);
        state_.windows.push_back(this);
        name_ = name;
    }

    ~GtkWindowImpl() override {
        std::erase(state_.windows, this);
        signals_.DisconnectAll();
        layout_idle_.reset();
        restore_idle_.reset();
        QuitModalLoop();
        // Hosts and controls let go of their widgets first; then the window takes every
        // widget with it.
        hosts_.clear();
        controls_.clear();
        gtk_widget_destroy(window_);
    }

    void SetCaption(const std::string& utf8) override {
        caption_ = utf8;
        gtk_window_set_title(GTK_WINDOW(window_), utf8.c_str());
    }
    std::string Caption() const override { return caption_; }
    void SetIcon(PictureRef icon) override {
        GRef<GdkPixbuf> pixbuf = icon ? PixbufFromPicture(*icon) : GRef<GdkPixbuf>{};
        gtk_window_set_icon(GTK_WINDOW(window_), pixbuf.get());
    }

    ui::Twips ScaleWidth() const override {
        if (state_value_ == ui::WindowState::Minimized)
            return 0;
        return allocated_ ? ScreenTwips(inner_w_) : spec_.width;
    }
    ui::Twips ScaleHeight() const override {
        if (state_value_ == ui::WindowState::Minimized)
            return 0;
        return allocated_ ? ScreenTwips(inner_h_) : spec_.height;
    }
    ui::Twips Width() const override {
        GdkWindow* gdk = gtk_widget_get_window(window_);
        if (gdk && gtk_widget_get_mapped(window_)) {
            GdkRectangle frame;
            gdk_window_get_frame_extents(gdk, &frame);
            return ScreenTwips(frame.width);
        }
        return allocated_ ? ScreenTwips(inner_w_) : spec_.width;
    }
    ui::Twips Height() const override {
        GdkWindow* gdk = gtk_widget_get_window(window_);
        if (gdk && gtk_widget_get_mapped(window_)) {
            GdkRectangle frame;
            gdk_window_get_frame_extents(gdk, &frame);
            return ScreenTwips(frame.height);
        }
        return allocated_ ? ScreenTwips(inner_h_) : spec_.height;
    }
    ui::WindowState State() const override { return state_value_; }
    bool SetFullScreen(bool on) override {
        if (state_.quitting)
            return false;
        if (on)
            gtk_window_fullscreen(GTK_WINDOW(window_));
        else
            gtk_window_unfullscreen(GTK_WINDOW(window_));
        // The window manager answers later; until then the window is what was asked.
        full_screen_ = on;
        return true;
    }
    bool FullScreen() const override { return full_screen_; }

    void Show() override {
        if (state_.quitting)
            return;
        if (!shown_once_) {
            if (spec_.initial_state == ui::WindowState::Maximized)
                gtk_window_maximize(GTK_WINDOW(window_));
            else if (spec_.initial_state == ui::WindowState::Minimized)
                gtk_window_iconify(GTK_WINDOW(window_));
            if (spec_.start_position == ui::StartPosition::CenterOwner)
                CentreOnOwner();
        }
        shown_once_ = true;
        shown_ = true;
        reported_.reset();
        for (LabelImpl* label : labels_)
            label->FitPending();
        gtk_widget_show(window_);
        gtk_window_present(GTK_WINDOW(window_));
    }

    void ShowModal(ui::Window& owner) override {
        if (state_.quitting || modal_loop_)
            return;
        if (auto* o = dynamic_cast<GtkWindowImpl*>(&owner); o && o != this)
            gtk_window_set_transient_for(GTK_WINDOW(window_), GTK_WINDOW(o->window_));
        gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
        // The owner waits for this window and is not closed under it.
        HoldsOwnerOpen(window_);
        Show();
        const GMainLoopRef loop(g_main_loop_new(nullptr, FALSE));
        modal_loop_ = loop.get();
        state_.modal_loops.push_back(modal_loop_);
        g_main_loop_run(modal_loop_);
        std::erase(state_.modal_loops, modal_loop_);
        modal_loop_ = nullptr;
        if (!state_.quitting)
            gtk_window_set_modal(GTK_WINDOW(window_), FALSE);
    }

    void Hide() override {
        shown_ = false;
        gtk_widget_hide(window_);
        QuitModalLoop();
    }
    bool IsVisible() const override { return gtk_widget_get_visible(window_); }

    ui::PictureBox& AddPictureBox(const std::string& name, ui::PictureBox* parent, ui::Rect rect,
                                  bool dock_top, std::uint32_t back_color) override {
        if (dock_top) {
            rect.left = 0;
            rect.top = DockedTopHeight();
            rect.width = ScaleWidth();
        }
        auto box = std::make_unique<PictureBoxImpl>(Container(parent), rect, back_color);
        gtk_widget_set_name(box->widget(), name.c_str());
        atk_object_set_accessible_id(gtk_widget_get_accessible(box->widget()), name.c_str());
        auto& ref = *box;
        if (dock_top)
            docked_top_.push_back(&ref);
        controls_.push_back(std::move(box));
        return ref;
    }
    ui::Line& AddLine(const std::string& name, ui::PictureBox* parent, ui::Twips x1, ui::Twips y1,
                      ui::Twips x2, ui::Twips y2, std::uint32_t color,
                      ui::LineStyle style) override {
        return Keep(std::make_unique<LineImpl>(Container(parent), x1, y1, x2, y2, color, style),
                    name);
    }
    ui::Image& AddImage(const std::string& name, ui::PictureBox* parent, ui::Rect rect) override {
        return Keep(std::make_unique<ImageImpl>(Container(parent), rect), name);
    }
    ui::Label& AddLabel(const std::string& name, ui::PictureBox* parent, ui::Rect rect,
                        const ui::LabelStyle& style, const std::string& text) override {
        auto& label = Keep(std::make_unique<LabelImpl>(Container(parent), rect, style, text), name);
        labels_.push_back(&label);
        return label;
    }
    ui::PushButton& AddPushButton(const std::string& name, ui::PictureBox* parent, ui::Rect rect,
                                  const std::string& caption) override {
        return Keep(std::make_unique<PushButtonImpl>(state_, Container(parent), rect, caption),
                    name);
    }
    ui::StatusBar& AddStatusBar(const std::string& name, ui::Twips height) override {
        if (!SaneSize(height))
            height = 0;
        const ui::Rect rect{0, ScaleHeight() - height, ScaleWidth(), height};
        auto& bar = Keep(std::make_unique<StatusBarImpl>(GTK_FIXED(content_), rect), name);
        docked_bottom_.push_back(&bar);
        return bar;
    }
    ui::Browser& AddBrowser(const std::string& name, ui::Rect rect) override {
        auto browser = MakeBrowser(state_, GTK_FIXED(content_), rect);
        auto& ref = *browser;
        (void)name;
        controls_.push_back(std::move(browser));
        return ref;
    }
    ControlHost& AddControlHost(const std::string& name, ui::PictureBox* parent,
                                ui::Rect rect) override {
        return MakeHost(name, Container(parent), rect);
    }

    GtkWidget* gtk_window() const { return window_; }
    const std::string& name() const { return name_; }
    // Whether the window is laid out for its present size.
    bool LaidOut() const {
        return allocated_ && !layout_idle_ && reported_ &&
               *reported_ == std::pair<ui::Twips, ui::Twips>{ScaleWidth(), ScaleHeight()};
    }

    // Alt and an arrow or Home in the page reach the window through the page's script
    // (the browser), never from here, so that they do not run twice.
    static bool PageHandsOver(GtkWindow* window, const ui::KeyChord& chord) {
        GtkWidget* focus = gtk_window_get_focus(window);
        return focus && IsWebView(focus) && chord.alt && !chord.ctrl &&
               (chord.key == ui::Key::Left || chord.key == ui::Key::Right ||
                chord.key == ui::Key::Home);
    }

    // A chord that nothing in the window took: the window's own handler decides.
    bool Chord(const ui::KeyChord& chord) {
        if (state_.quitting || !shown_)
            return false;
        return events_.KeyDown(chord);
    }

    void HideSilently() {
        shown_ = false;
        gtk_widget_hide(window_);
    }

private:
    template <typename T> T& Keep(std::unique_ptr<T> control, const std::string& name) {
        gtk_widget_set_name(control->widget(), name.c_str());
        atk_object_set_accessible_id(gtk_widget_get_accessible(control->widget()), name.c_str());
        T& ref = *control;
        controls_.push_back(std::move(control));
        return ref;
    }

    ControlHost& MakeHost(const std::string& name, GtkFixed* container, ui::Rect rect) {
        auto host = MakeGtkControlHost(container, rect.left, rect.top, rect.width, rect.height);
        if (!host)
            throw Error(ErrorCode::Failed, "cannot create the control host " + name);
        gtk_widget_set_name(host->widget(), name.c_str());
        atk_object_set_accessible_id(gtk_widget_get_accessible(host->widget()), name.c_str());
        ControlHost& ref = *host;
        hosts_.push_back(std::move(host));
        return ref;
    }

    // Window managers place dialogs by their own rules unless given an explicit position,
    // so the centre over the owner's frame is computed here.
    void CentreOnOwner() {
        GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(window_));
        GdkWindow* owner_gdk = owner ? gtk_widget_get_window(GTK_WIDGET(owner)) : nullptr;
        if (!owner_gdk)
            return;
        GdkRectangle frame;
        gdk_window_get_frame_extents(owner_gdk, &frame);
        int w = 0, h = 0;
        gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
        gtk_window_move(GTK_WINDOW(window_), frame.x + (frame.width - w) / 2,
                        frame.y + (frame.height - h) / 2);
    }

    GtkFixed* Container(ui::PictureBox* parent) const {
        if (!parent)
            return GTK_FIXED(content_);
        auto* box = dynamic_cast<PictureBoxImpl*>(parent);
        if (!box)
            throw Error(ErrorCode::InvalidValue, "the parent belongs to no window of this system");
        return box->fixed();
    }

    ui::Twips DockedTopHeight() const {
        ui::Twips h = 0;
        for (auto* box : docked_top_)
            h += box->Height();
        return h;
    }

    void Allocated(int w, int h) {
        if (allocated_ && w == inner_w_ && h == inner_h_)
            return;
        allocated_ = true;
        inner_w_ = w;
        inner_h_ = h;
        WatchFrameLayout();
        // Sizes set during an allocation would be lost for this frame; the layout runs
        // right after it instead, once per burst of allocations: at the end of the frame's
        // own layout, which GTK then runs again with the new sizes before drawing the
        // frame, or failing a frame, in an idle.
        if (!layout_idle_)
            layout_idle_.Idle(
                +[](gpointer self) {
                    auto* me = static_cast<GtkWindowImpl*>(self);
                    me->layout_idle_.reset();
                    me->Layout();
                    return gboolean(G_SOURCE_REMOVE);
                },
                this, G_PRIORITY_HIGH_IDLE);
    }

    // The frame clock's layout step: ours comes after GTK's own allocations.
    void WatchFrameLayout() {
        if (frame_clock_)
            return;
        GdkFrameClock* clock = gtk_widget_get_frame_clock(window_);
        if (!clock)
            return;
        frame_clock_ = GRef<GdkFrameClock>::Borrow(clock);
        signals_.ConnectAfter(clock, "layout", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                                  auto* me = static_cast<GtkWindowImpl*>(self);
                                  if (!me->layout_idle_)
                                      return;
                                  me->layout_idle_.reset();
                                  me->Layout();
                              }),
                              this);
    }

    void Layout() {
        // Docked strips follow the inner area before anyone looks at the layout.
        for (auto* box : docked_top_)
            box->SetWidth(ScreenTwips(inner_w_));
        for (auto* bar : docked_bottom_) {
            bar->SetWidth(ScreenTwips(inner_w_));
            bar->SetTop(ScreenTwips(inner_h_) - bar->Height());
        }
        NotifyResize();
    }

    void NotifyResize() {
        if (!shown_ || state_.quitting)
            return;
        const std::pair<ui::Twips, ui::Twips> now{ScaleWidth(), ScaleHeight()};
        if (reported_ && *reported_ == now)
            return;
        reported_ = now;
        events_.Resize();
    }

    void StateChanged(GdkWindowState s) {
        const ui::WindowState before = state_value_;
        full_screen_ = (s & GDK_WINDOW_STATE_FULLSCREEN) != 0;
        if (s & GDK_WINDOW_STATE_ICONIFIED)
            state_value_ = ui::WindowState::Minimized;
        else if (s & GDK_WINDOW_STATE_MAXIMIZED)
            state_value_ = ui::WindowState::Maximized;
        else
            state_value_ = ui::WindowState::Normal;
        if (before != state_value_)
            NotifyResize();
        if ((s & GDK_WINDOW_STATE_ICONIFIED) && modal_loop_ && !restore_idle_)
            restore_idle_.Idle(
                +[](gpointer self) {
                    auto* me = static_cast<GtkWindowImpl*>(self);
                    me->restore_idle_.reset();
                    me->RestoreFromIconic();
                    return gboolean(G_SOURCE_REMOVE);
                },
                this);
    }

    // A modal window that the window manager minimised anyway (openbox does, and takes
    // its owner along) comes straight back with its owner: with no taskbar nothing else
    // would bring them back, and the owner waits for the modal window.
    void RestoreFromIconic() {
        if (!modal_loop_ || state_.quitting)
            return;
        if (GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(window_)))
            gtk_window_deiconify(owner);
        gtk_window_deiconify(GTK_WINDOW(window_));
        gtk_window_present(GTK_WINDOW(window_));
    }

    void Closed() {
        if (state_.quitting)
            return;
        events_.Unload();
        // The close is never cancelled: a window whose Unload did not end the program goes
        // out of sight.
        if (!state_.quitting)
            Hide();
    }

    void QuitModalLoop() {
        if (modal_loop_)
            g_main_loop_quit(modal_loop_);
    }

    GtkWindowSystem::State& state_;
    std::string name_;
    ui::WindowSpec spec_;
    ui::WindowEvents& events_;
    GRef<GtkWidget> own_window_;
    GtkWidget* window_ = nullptr;
    GtkWidget* content_ = nullptr;
    std::string caption_;
    ui::WindowState state_value_ = ui::WindowState::Normal;
    bool shown_ = false;
    bool shown_once_ = false;
    bool full_screen_ = false;
    bool allocated_ = false;
    int inner_w_ = 0;
    int inner_h_ = 0;
    std::optional<std::pair<ui::Twips, ui::Twips>> reported_;
    GMainLoop* modal_loop_ = nullptr;
    Source layout_idle_;
    GRef<GdkFrameClock> frame_clock_; // of the realised window
    Source restore_idle_;
    std::vector<PictureBoxImpl*> docked_top_;
    std::vector<ui::StatusBar*> docked_bottom_;
    std::vector<LabelImpl*> labels_;
    std::vector<std::unique_ptr<ControlHost>> hosts_;
    std::vector<std::unique_ptr<ui::Control>> controls_;
    Signals signals_; // on the window, its content and its frame clock
};

std::unique_ptr<ui::Window> MakeWindow(GtkWindowSystem::State& state, const std::string& name,
                                       const ui::WindowSpec& spec, ui::WindowEvents& events) {
    return std::make_unique<GtkWindowImpl>(state, name, spec, events);
}

bool WindowLaidOut(GtkWindowSystem::State& state, GtkWidget* toplevel) {
    for (GtkWindowImpl* w : state.windows) {
        if (w->gtk_window() == toplevel)
            return w->LaidOut();
    }
    return true;
}

ui::Window* FindWindow(GtkWindowSystem::State& state, const std::string& name) {
    for (GtkWindowImpl* w : state.windows) {
        if (w->name() == name)
            return w;
    }
    return nullptr;
}

bool DeliverChord(GtkWindowSystem::State& state, GtkWidget* toplevel, const ui::KeyChord& chord) {
    for (GtkWindowImpl* w : state.windows) {
        if (w->gtk_window() == toplevel)
            return w->Chord(chord);
    }
    return false;
}

void HideAllWindows(GtkWindowSystem::State& state) {
    for (GtkWindowImpl* w : state.windows)
        w->HideSilently();
}

} // namespace vellumo::gtk
