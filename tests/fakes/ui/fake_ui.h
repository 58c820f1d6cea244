#pragma once
// An in-memory window system for unit tests: windows and controls that keep their
// values, refuse what the real ones refuse (negative sizes), can be told to fail, and
// write every call that matters into one shared log so that tests can check order.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/resource/package.h"
#include "platform/ui.h"
#include "tests/fakes/host/memory_host.h"

namespace vellumo::fake {

// One log for all fakes of a test: lines such as "frmmain.SetCaption(My Book)".
class CallLog {
public:
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    const std::vector<std::string>& lines() const { return lines_; }
    void Clear() { lines_.clear(); }
    // Index of the first line equal to text at or after from; npos when absent.
    std::size_t Find(const std::string& text, std::size_t from = 0) const;
    // Index of the first line starting with prefix at or after from; npos when absent.
    std::size_t FindPrefix(const std::string& prefix, std::size_t from = 0) const;
    bool Contains(const std::string& text) const { return Find(text) != npos; }
    std::size_t CountPrefix(const std::string& prefix) const;
    std::string Dump() const;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    std::vector<std::string> lines_;
};

// Shared behaviour of the fake controls: a name, a place, and setters that can be made
// to fail by name ("SetWidth", "SetX2", ...) to exercise callers that ignore failures.
class FakeControlState {
public:
    FakeControlState(CallLog& log, std::string name, ui::Rect rect)
        : log_(log), name_(std::move(name)), rect_(rect) {}
    virtual ~FakeControlState() = default;
    const std::string& name() const { return name_; }
    void FailSetter(const std::string& setter) { failing_.insert(setter); }
    void HealSetter(const std::string& setter) { failing_.erase(setter); }

protected:
    bool Fails(const std::string& setter) const { return failing_.count(setter) != 0; }
    void Log(const std::string& what) { log_.Add(name_ + "." + what); }

    CallLog& log_;
    std::string name_;
    ui::Rect rect_;
    bool visible_ = true;
    std::set<std::string> failing_;
};

std::string FormatTwips(ui::Twips value);

// Implements the placement part of ui::Control for any control kind.
template <class Base> class FakeControl : public Base, public FakeControlState {
public:
    FakeControl(CallLog& log, std::string name, ui::Rect rect)
        : FakeControlState(log, std::move(name), rect) {}

    bool SetVisible(bool visible) override {
        Log(std::string("SetVisible(") + (visible ? "true" : "false") + ")");
        if (Fails("SetVisible"))
            return false;
        visible_ = visible;
        return true;
    }
    bool Visible() const override { return visible_; }
    ui::Twips Left() const override { return rect_.left; }
    ui::Twips Top() const override { return rect_.top; }
    ui::Twips Width() const override { return rect_.width; }
    ui::Twips Height() const override { return rect_.height; }
    bool SetLeft(ui::Twips left) override { return Set("SetLeft", rect_.left, left, false); }
    bool SetTop(ui::Twips top) override { return Set("SetTop", rect_.top, top, false); }
    bool SetWidth(ui::Twips width) override { return Set("SetWidth", rect_.width, width, true); }
    bool SetHeight(ui::Twips height) override {
        return Set("SetHeight", rect_.height, height, true);
    }
    // Test-side placement that bypasses logging and failure (docking, the platform).
    void Place(ui::Rect rect) { rect_ = rect; }

private:
    bool Set(const char* setter, ui::Twips& field, ui::Twips value, bool size) {
        Log(std::string(setter) + "(" + FormatTwips(value) + ")");
        if (Fails(setter) || (size && value < 0))
            return false;
        field = value;
        return true;
    }
};

class FakePictureBox : public FakeControl<ui::PictureBox> {
public:
    FakePictureBox(CallLog& log, std::string name, ui::Rect rect, bool dock_top,
                   std::uint32_t back_color, FakePictureBox* parent)
        : FakeControl(log, std::move(name), rect), dock_top_(dock_top), back_color_(back_color),
          parent_(parent) {}
    bool SetBackColor(std::uint32_t ole) override;
    std::uint32_t BackColor() const override { return back_color_; }
    bool dock_top() const { return dock_top_; }
    FakePictureBox* parent() const { return parent_; }

private:
    bool dock_top_;
    std::uint32_t back_color_;
    FakePictureBox* parent_;
};

class FakeLine : public FakeControl<ui::Line> {
public:
    FakeLine(CallLog& log, std::string name, ui::Twips x1, ui::Twips y1, ui::Twips x2, ui::Twips y2,
             std::uint32_t color, ui::LineStyle style, FakePictureBox* parent)
        : FakeControl(log, std::move(name), {}), x1_(x1), y1_(y1), x2_(x2), y2_(y2), color_(color),
          style_(style), parent_(parent) {}
    ui::Twips X1() const override { return x1_; }
    ui::Twips Y1() const override { return y1_; }
    ui::Twips X2() const override { return x2_; }
    ui::Twips Y2() const override { return y2_; }
    bool SetX2(ui::Twips x2) override;
    std::uint32_t color() const { return color_; }
    ui::LineStyle style() const { return style_; }
    FakePictureBox* parent() const { return parent_; }

private:
    ui::Twips x1_, y1_, x2_, y2_;
    std::uint32_t color_;
    ui::LineStyle style_;
    FakePictureBox* parent_;
};

class FakeImage : public FakeControl<ui::Image> {
public:
    FakeImage(CallLog& log, std::string name, ui::Rect rect, FakePictureBox* parent)
        : FakeControl(log, std::move(name), rect), parent_(parent) {}
    bool SetPicture(PictureRef picture) override;
    PictureRef Picture() const override { return picture_; }
    bool SetClipLeft(ui::Twips cut) override;
    ui::Twips ClipLeft() const override { return clip_left_; }
    bool SetAccessibleName(const std::string& utf8) override;
    const std::string& accessible_name() const { return accessible_name_; }
    FakePictureBox* parent() const { return parent_; }

private:
    PictureRef picture_;
    ui::Twips clip_left_ = 0;
    std::string accessible_name_;
    FakePictureBox* parent_;
};

class FakeLabel : public FakeControl<ui::Label> {
public:
    FakeLabel(CallLog& log, std::string name, ui::Rect rect, ui::LabelStyle style, std::string text,
              FakePictureBox* parent)
        : FakeControl(log, std::move(name), rect), style_(std::move(style)), text_(std::move(text)),
          parent_(parent) {}
    bool SetText(const std::string& utf8) override;
    std::string Text() const override { return text_; }
    bool SetLabelledBy(ui::Label& caption) override {
        labelled_by_ = &caption;
        return true;
    }
    ui::Label* labelled_by() const { return labelled_by_; }
    bool SetStyle(const ui::LabelStyle& style) override;
    bool SetLink(const std::string& uri) override;
    std::string Link() const override { return link_; }
    const ui::LabelStyle& style() const { return style_; }
    FakePictureBox* parent() const { return parent_; }

private:
    ui::LabelStyle style_;
    std::string text_;
    std::string link_;
    ui::Label* labelled_by_ = nullptr;
    FakePictureBox* parent_;
};

class FakePushButton : public FakeControl<ui::PushButton> {
public:
    FakePushButton(CallLog& log, std::string name, ui::Rect rect, std::string caption,
                   FakePictureBox* parent)
        : FakeControl(log, std::move(name), rect), caption_(std::move(caption)), parent_(parent) {}
    void OnClick(std::function<void()> handler) override { handler_ = std::move(handler); }
    bool SetFocus() override;
    bool focused() const { return focused_; }
    // What the user's click (or its access key) does.
    void Click();
    const std::string& caption() const { return caption_; }
    FakePictureBox* parent() const { return parent_; }

private:
    std::string caption_;
    std::function<void()> handler_;
    bool focused_ = false;
    FakePictureBox* parent_;
};

class FakeStatusBar : public FakeControl<ui::StatusBar> {
public:
    FakeStatusBar(CallLog& log, std::string name, ui::Twips height)
        : FakeControl(log, std::move(name), {0, 0, 0, height}) {}
};

// A browser in memory, one group of ui::Browser after another. Operations by name
// ("Navigate", "GoBack", "GoForward", "Refresh", "Stop", "SetFocus", "ShowPrint",
// "ShowFind", "ShowBookSearch") can each be told to fail with FailSetter.
class FakeBrowser : public FakeControl<ui::Browser> {
public:
    FakeBrowser(CallLog& log, std::string name, ui::Rect rect)
        : FakeControl(log, std::move(name), rect) {}

    // ui::BrowserNavigation
    bool Navigate(const std::string& url) override;
    bool GoBack() override { return Op("GoBack"); }
    bool GoForward() override { return Op("GoForward"); }
    bool Refresh() override { return Op("Refresh"); }
    bool Stop() override { return Op("Stop"); }
    // The last URL that was accepted; an empty URL is refused, as no engine loads it.
    const std::string& url() const { return url_; }

    // ui::BrowserPage
    bool SetFocus() override { return Op("SetFocus"); }
    bool SetCaretBrowsing(bool on) override;
    bool caret_browsing() const { return caret_browsing_; }
    bool SetZoom(double factor) override;
    double Zoom() const override { return zoom_; }
    bool ShowPrint() override;
    bool ScrollTo(ui::PageEnd end) override {
        return Op(end == ui::PageEnd::Top ? "ScrollTo(top)" : "ScrollTo(bottom)");
    }

    // ui::BrowserFind
    bool ShowFind() override;
    bool FindOpen() const override { return find_open_; }
    bool CloseFind() override;
    bool FindNext(bool forward) override;

    // ui::BrowserBookSearch
    bool ShowBookSearch() override;

    // ui::BrowserNotices
    bool ShowNotice(const std::string& utf8) override;
    bool ShowOffer(const std::string& text, const std::string& button,
                   std::function<void()> accept) override;
    bool HideOffer() override;
    bool OfferShown() const override { return offer_shown_; }
    // The user presses the offer's button.
    void AcceptOffer();
    const std::string& offer_text() const { return offer_text_; }

    // ui::BrowserReadingState
    ui::PageInfo CurrentPage() const override { return page_; }
    void OnViewChanged(std::function<void(ui::ViewChange)> handler) override {
        view_changed_ = std::move(handler);
    }
    bool NavigateAt(const std::string& url, double scroll_y) override;
    // Test side: the browser now shows page, and says so.
    void Show(const ui::PageInfo& page, ui::ViewChange change);

private:
    bool Op(const std::string& op);
    std::string url_;
    bool find_open_ = false;
    bool caret_browsing_ = false;
    double zoom_ = 1.0;
    ui::PageInfo page_;
    std::function<void(ui::ViewChange)> view_changed_;
    bool offer_shown_ = false;
    std::string offer_text_;
    std::function<void()> accept_;
};

// The reading state of a fake book: what the store holds, and how it behaves.
struct FakeStateData {
    StateValues values;
    std::string load_problem; // Load answers this problem (and no values)
    std::string save_problem; // Save fails with this problem
    int saves = 0;
};

// A timer the test ticks by hand.
class FakeTimer : public Timer {
public:
    void SetInterval(int milliseconds) override { interval_ = milliseconds; }
    int Interval() const override { return interval_; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool Enabled() const override { return enabled_; }
    void OnTick(std::function<void()> handler) override { handler_ = std::move(handler); }
    // Runs the handler once when enabled.
    void Tick() {
        if (enabled_ && handler_)
            handler_();
    }

private:
    int interval_ = 0;
    bool enabled_ = false;
    std::function<void()> handler_;
};

class FakeWindowSystem;

class FakeWindow : public ui::Window {
public:
    FakeWindow(FakeWindowSystem& system, std::string name, ui::WindowSpec spec,
               ui::WindowEvents& events);
    ~FakeWindow() override;

    void SetCaption(const std::string& utf8) override;
    std::string Caption() const override { return caption_; }
    void SetIcon(PictureRef icon) override;
    ui::Twips ScaleWidth() const override { return scale_width_; }
    ui::Twips ScaleHeight() const override { return scale_height_; }
    ui::Twips Width() const override { return width_; }
    ui::Twips Height() const override { return height_; }
    ui::WindowState State() const override { return state_; }
    bool SetFullScreen(bool on) override;
    bool FullScreen() const override { return full_screen_; }
    void Show() override;
    void ShowModal(ui::Window& owner) override;
    void Hide() override;
    bool IsVisible() const override { return visible_; }

    ui::PictureBox& AddPictureBox(const std::string& name, ui::PictureBox* parent, ui::Rect rect,
                                  bool dock_top, std::uint32_t back_color) override;
    ui::Line& AddLine(const std::string& name, ui::PictureBox* parent, ui::Twips x1, ui::Twips y1,
                      ui::Twips x2, ui::Twips y2, std::uint32_t color,
                      ui::LineStyle style) override;
    ui::Image& AddImage(const std::string& name, ui::PictureBox* parent, ui::Rect rect) override;
    ui::Label& AddLabel(const std::string& name, ui::PictureBox* parent, ui::Rect rect,
                        const ui::LabelStyle& style, const std::string& text) override;
    ui::PushButton& AddPushButton(const std::string& name, ui::PictureBox* parent, ui::Rect rect,
                                  const std::string& caption) override;
    ui::StatusBar& AddStatusBar(const std::string& name, ui::Twips height) override;
    ui::Browser& AddBrowser(const std::string& name, ui::Rect rect) override;
    ControlHost& AddControlHost(const std::string& name, ui::PictureBox* parent,
                                ui::Rect rect) override;

    // Test side. The platform resizes the window: sets its outer and inner size and
    // state, lays out the docked strips and raises Resize.
    void ResizeTo(ui::Twips outer_width, ui::Twips outer_height, ui::Twips inner_width,
                  ui::Twips inner_height, ui::WindowState state = ui::WindowState::Normal);
    // The user closes the window: Unload runs (unless the program has quit).
    void Close();
    // A key that no control took reaches the window's handler; its answer.
    bool PressKey(const ui::KeyChord& key);
    // What ShowModal does while the window is up (e.g. press Close); without one the
    // window is hidden at once, as if the user dismissed it.
    void OnModal(std::function<void(FakeWindow&)> action) { on_modal_ = std::move(action); }

    const std::string& name() const { return name_; }
    const ui::WindowSpec& spec() const { return spec_; }
    PictureRef icon() const { return icon_; }
    ui::Window* owner() const { return owner_; }
    int show_count() const { return show_count_; }
    // The control of that name and kind; throws std::out_of_range when there is none.
    template <class T> T& Get(const std::string& name) const {
        auto it = controls_.find(name);
        if (it == controls_.end())
            throw std::out_of_range("no control " + name);
        auto* typed = dynamic_cast<T*>(it->second.get());
        if (!typed)
            throw std::out_of_range("control " + name + " has another kind");
        return *typed;
    }
    bool Has(const std::string& name) const { return controls_.count(name) != 0; }
    // The in-memory host added under that name, with its parent and design rect.
    fakes::MemoryControlHost& Host(const std::string& name) const;
    FakePictureBox* HostParent(const std::string& name) const;
    ui::Rect HostRect(const std::string& name) const;
    // Control names in creation order.
    const std::vector<std::string>& control_order() const { return order_; }

private:
    template <class T, class... Args> T& Add(const std::string& name, Args&&... args);
    FakePictureBox* Parent(ui::PictureBox* parent) const;
    void Dock();

    FakeWindowSystem& system_;
    std::string name_;
    ui::WindowSpec spec_;
    ui::WindowEvents& events_;
    std::string caption_;
    PictureRef icon_;
    ui::Twips width_, height_, scale_width_, scale_height_;
    ui::WindowState state_ = ui::WindowState::Normal;
    bool full_screen_ = false;
    bool visible_ = false;
    int show_count_ = 0;
    ui::Window* owner_ = nullptr;
    std::function<void(FakeWindow&)> on_modal_;
    std::map<std::string, std::unique_ptr<FakeControlState>> controls_;
    std::vector<std::string> order_;
    struct HostEntry {
        std::unique_ptr<fakes::MemoryControlHost> host;
        FakePictureBox* parent;
        ui::Rect rect;
    };
    std::map<std::string, HostEntry> hosts_;
};

struct MessageBoxCall {
    std::string text;
    std::string title;
    ui::MessageIcon icon;
};

class FakeWindowSystem : public ui::WindowSystem {
public:
    FakeWindowSystem();
    ~FakeWindowSystem() override;

    std::string ExecutableDirectory() const override { return directory_; }
    std::string ExecutableBaseName() const override { return base_name_; }
    const ResourcePackage& Package() const override;
    PictureRef LoadPicture(Bytes bytes, bool dib) override;
    PictureRef ReaderPicture(const std::string& name) override;
    std::unique_ptr<ui::Window> CreateWindow(const std::string& name, const ui::WindowSpec& spec,
                                             ui::WindowEvents& events) override;
    void MessageBox(const std::string& text, const std::string& title,
                    ui::MessageIcon icon) override;
    void Run() override;
    void Quit() override;
    std::unique_ptr<StateStore> OpenReadingState() override;
    std::unique_ptr<Timer> CreateTimer() override;

    // Test side.
    // The book's stored reading state; null (the default) means none can be kept.
    void SetStateData(std::shared_ptr<FakeStateData> data) { state_ = std::move(data); }
    int state_opens() const { return state_opens_; }
    // Ticks every live timer once.
    void TickTimers();
    CallLog& log() { return log_; }
    void SetExecutable(std::string directory, std::string base_name) {
        directory_ = std::move(directory);
        base_name_ = std::move(base_name);
    }
    // The package is parsed from .res bytes kept by the fake; none: Package() throws.
    void SetPackage(std::vector<std::uint8_t> res);
    void ClearPackage();
    // LoadPicture's answer: by default any non-empty byte run decodes to a 1 x 1 picture.
    void SetPictureDecoder(std::function<PictureRef(Bytes, bool)> decoder) {
        decoder_ = std::move(decoder);
    }
    // ReaderPicture knows these names (the reader's artwork); others yield null.
    void SetReaderPictureNames(std::set<std::string> names) { reader_names_ = std::move(names); }
    // What Run does while the loop runs (the user's actions); Run returns afterwards.
    void OnRun(std::function<void()> action) { on_run_ = std::move(action); }

    const std::vector<MessageBoxCall>& message_boxes() const { return message_boxes_; }
    bool quit() const { return quit_; }
    int run_count() const { return run_count_; }
    // Live windows by name (the last one created under a name).
    FakeWindow* window(const std::string& name) const;
    // Pictures handed out by ReaderPicture, by name.
    PictureRef reader_picture(const std::string& name) const;

private:
    friend class FakeWindow;
    void Register(FakeWindow& window);
    void Unregister(FakeWindow& window);

    CallLog log_;
    std::string directory_ = "C:\\Books";
    std::string base_name_ = "Book";
    std::vector<std::uint8_t> res_;
    std::unique_ptr<BookImage> image_;
    std::function<PictureRef(Bytes, bool)> decoder_;
    std::set<std::string> reader_names_;
    std::map<std::string, PictureRef> reader_pictures_;
    std::function<void()> on_run_;
    std::vector<MessageBoxCall> message_boxes_;
    std::map<std::string, FakeWindow*> windows_;
    bool quit_ = false;
    int run_count_ = 0;
    std::shared_ptr<FakeStateData> state_;
    int state_opens_ = 0;
    std::vector<std::weak_ptr<FakeTimer>> timers_;
};

} // namespace vellumo::fake
