/*
 * Stands in for a real window system in tests: windows, controls, pictures, timers and saved state
 * live in memory, and a test drives them and reads back what happened. Controls and the system
 * write to one shared log, so the order of calls across windows can be checked. A setter logs its
 * call first, then asks Fails, and changes its stored value only on success, so a refused call
 * shows in the log but not in the state. Windows register with the system by name when built and
 * leave when destroyed. Nothing loops or waits: Run, ShowModal, Click and TickTimers call their
 * handlers directly and return.
 */
#include "tests/fakes/ui/fake_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "platform/base/bytes.h"
#include "platform/error.h"

namespace vellumo::fake {

// Matches whole lines only. Passing the previous hit plus one as from checks that one call came
// after another; a from past the end gives npos.
std::size_t CallLog::Find(const std::string& text, std::size_t from) const {
    for (std::size_t i = from; i < lines_.size(); ++i)
        if (lines_[i] == text)
            return i;
    return npos;
}

std::size_t CallLog::FindPrefix(const std::string& prefix, std::size_t from) const {
    // rfind with position 0 tests only the start of the line, so "LoadPicture(" finds
    // "LoadPicture(dib, 4 bytes)" but not a line with that text further in. An empty prefix
    // matches any line.
    for (std::size_t i = from; i < lines_.size(); ++i)
        if (lines_[i].rfind(prefix, 0) == 0)
            return i;
    return npos;
}

std::size_t CallLog::CountPrefix(const std::string& prefix) const {
    std::size_t n = 0;
    for (const auto& line : lines_)
        if (line.rfind(prefix, 0) == 0)
            ++n;
    return n;
}

std::string CallLog::Dump() const {
    std::string out;
    for (const auto& line : lines_)
        out += "  " + line + "\n";
    return out;
}

std::string FormatTwips(ui::Twips value) {
    // Default stream formatting keeps log lines short: 120 prints as "120", not "120.000000". It
    // also keeps six significant digits, so larger or finer values are rounded in the log.
    std::ostringstream s;
    s << value;
    return s.str();
}

bool FakePictureBox::SetBackColor(std::uint32_t ole) {
    std::ostringstream s;
    // The colour is logged in lower-case hex without padding: 255 becomes "SetBackColor(0xff)".
    s << "SetBackColor(0x" << std::hex << ole << ")";
    Log(s.str());
    if (Fails("SetBackColor"))
        return false;
    back_color_ = ole;
    return true;
}

bool FakeLine::SetX2(ui::Twips x2) {
    Log("SetX2(" + FormatTwips(x2) + ")");
    if (Fails("SetX2"))
        return false;
    x2_ = x2;
    return true;
}

bool FakeImage::SetPicture(PictureRef picture) {
    Log(picture ? "SetPicture(picture)" : "SetPicture(null)");
    if (Fails("SetPicture"))
        return false;
    picture_ = std::move(picture);
    return true;
}

bool FakeImage::SetClipLeft(ui::Twips cut) {
    Log("SetClipLeft(" + FormatTwips(cut) + ")");
    // Written as a negated comparison so that NaN is refused along with negative cuts; zero is
    // accepted.
    if (Fails("SetClipLeft") || !(cut >= 0))
        return false;
    clip_left_ = cut;
    return true;
}

bool FakeImage::SetAccessibleName(const std::string& utf8) {
    Log("SetAccessibleName(" + utf8 + ")");
    if (Fails("SetAccessibleName"))
        return false;
    accessible_name_ = utf8;
    return true;
}

bool FakeLabel::SetStyle(const ui::LabelStyle& style) {
    // Only the face and the underline reach the log. Other style changes have to be checked on the
    // stored style.
    Log("SetStyle(" + style.font.face + (style.font.underline ? ", underlined" : "") + ")");
    if (Fails("SetStyle"))
        return false;
    style_ = style;
    return true;
}

bool FakeLabel::SetLink(const std::string& uri) {
    Log("SetLink(" + uri + ")");
    if (Fails("SetLink"))
        return false;
    link_ = uri;
    return true;
}

bool FakePushButton::SetFocus() {
    Log("SetFocus");
    if (Fails("SetFocus"))
        return false;
    focused_ = true;
    return true;
}

bool FakeLabel::SetText(const std::string& utf8) {
    Log("SetText(" + utf8 + ")");
    if (Fails("SetText"))
        return false;
    text_ = utf8;
    return true;
}

void FakePushButton::Click() {
    Log("Click");
    // The handler runs inside this call, after the log line, so whatever it logs follows "Click".
    // A button without a handler only logs.
    if (handler_)
        handler_();
}

bool FakeBrowser::Navigate(const std::string& url) {
    Log("Navigate(" + url + ")");
    // An empty address is refused after being logged, and the previous url_ stays.
    if (Fails("Navigate") || url.empty())
        return false;
    url_ = url;
    return true;
}

bool FakeBrowser::ShowFind() {
    if (!Op("ShowFind"))
        return false;
    find_open_ = true;
    return true;
}

bool FakeBrowser::ShowBookSearch() {
    if (!Op("ShowBookSearch"))
        return false;
    // Shares its flag with ShowFind, so CloseFind closes whichever of the two was opened.
    find_open_ = true;
    return true;
}

bool FakeBrowser::ShowPrint() {
    return Op("ShowPrint");
}

bool FakeBrowser::CloseFind() {
    // Closing succeeds only while a search is open, so a second CloseFind in a row is logged and
    // returns false.
    if (!Op("CloseFind") || !find_open_)
        return false;
    find_open_ = false;
    return true;
}

bool FakeBrowser::FindNext(bool forward) {
    // The direction picks the name that is logged and tested for failure, so the two directions
    // can fail separately. Success also marks the search as open, even if ShowFind was never
    // called.
    if (!Op(forward ? "FindNext" : "FindPrevious"))
        return false;
    find_open_ = true;
    return true;
}

bool FakeBrowser::SetCaretBrowsing(bool on) {
    Log(std::string("SetCaretBrowsing(") + (on ? "true" : "false") + ")");
    if (Fails("SetCaretBrowsing"))
        return false;
    caret_browsing_ = on;
    return true;
}

bool FakeBrowser::SetZoom(double factor) {
    char text[32];
    // %g drops trailing zeros, so 1.25 logs as "SetZoom(1.25)" and 1.0 as "SetZoom(1)". Its
    // longest output still fits the buffer.
    std::snprintf(text, sizeof text, "SetZoom(%g)", factor);
    Log(text);
    // Refuses zero, negative and NaN factors; the negated form is what catches NaN.
    if (Fails("SetZoom") || !(factor > 0))
        return false;
    zoom_ = factor;
    return true;
}

bool FakeBrowser::ShowNotice(const std::string& utf8) {
    return Op("ShowNotice(" + utf8 + ")");
}

bool FakeBrowser::NavigateAt(const std::string& url, double scroll_y) {
    char y[32];
    std::snprintf(y, sizeof y, "%g", scroll_y);
    // The scroll position is kept only in the log line; the stored state is the address alone, as
    // with Navigate.
    Log("NavigateAt(" + url + ", " + y + ")");
    if (Fails("NavigateAt") || url.empty())
        return false;
    url_ = url;
    return true;
}

bool FakeBrowser::ShowOffer(const std::string& text, const std::string& button,
                            std::function<void()> accept) {
    // The text and callback are replaced only on success, so a refused offer leaves the one before
    // it in place.
    if (!Op("ShowOffer(" + text + " | " + button + ")"))
        return false;
    offer_shown_ = true;
    offer_text_ = text;
    accept_ = std::move(accept);
    return true;
}

bool FakeBrowser::HideOffer() {
    if (!Op("HideOffer") || !offer_shown_)
        return false;
    // The text and callback stay stored; AcceptOffer tests offer_shown_, so a hidden offer can't
    // be accepted.
    offer_shown_ = false;
    return true;
}

void FakeBrowser::Show(const ui::PageInfo& page, ui::ViewChange change) {
    // The page is stored before the callback runs, so a handler that asks the browser for its page
    // gets the new one.
    page_ = page;
    if (view_changed_)
        view_changed_(change);
}

void FakeBrowser::AcceptOffer() {
    if (!offer_shown_)
        return;
    // Cleared before the callback, so an offer shown from inside it stays shown. The callback is
    // copied for the same reason: ShowOffer would otherwise replace accept_ while it is running.
    offer_shown_ = false;
    if (auto accept = accept_)
        accept();
}

// Passes the same text to the log and to Fails, so for calls such as ShowNotice that text includes
// the argument.
bool FakeBrowser::Op(const std::string& op) {
    Log(op);
    return !Fails(op);
}

// The inner size starts equal to the outer size from the spec, with no frame taken off, until
// ResizeTo gives the two separately.
FakeWindow::FakeWindow(FakeWindowSystem& system, std::string name, ui::WindowSpec spec,
                       ui::WindowEvents& events)
    : system_(system), name_(std::move(name)), spec_(spec), events_(events), width_(spec.width),
      height_(spec.height), scale_width_(spec.width), scale_height_(spec.height),
      state_(spec.initial_state) {
    system_.Register(*this);
}

FakeWindow::~FakeWindow() {
    system_.Unregister(*this);
}

void FakeWindow::SetCaption(const std::string& utf8) {
    system_.log_.Add(name_ + ".SetCaption(" + utf8 + ")");
    caption_ = utf8;
}

void FakeWindow::SetIcon(PictureRef icon) {
    system_.log_.Add(name_ + (icon ? ".SetIcon(picture)" : ".SetIcon(null)"));
    icon_ = std::move(icon);
}

void FakeWindow::Show() {
    system_.log_.Add(name_ + ".Show");
    visible_ = true;
    ++show_count_;
    // Docking comes before the event so that a Resize handler sees the bars already in place.
    // After Quit the window still shows, but no event is sent.
    Dock();
    if (!system_.quit_)
        events_.Resize();
}

// Runs no nested loop: on_modal_ plays the user and must leave the window hidden, through Hide or
// Close, before it returns. Without it the window is hidden at once. A window still visible
// afterwards throws, because a real modal call would hang there. Unlike Show, this neither docks
// nor sends Resize.
void FakeWindow::ShowModal(ui::Window& owner) {
    system_.log_.Add(name_ + ".ShowModal");
    owner_ = &owner;
    visible_ = true;
    ++show_count_;
    if (on_modal_)
        on_modal_(*this);
    else
        Hide();
    if (visible_)
        throw std::logic_error(name_ + " is still shown: a real modal loop would not return");
    system_.log_.Add(name_ + ".ShowModal returned");
}

void FakeWindow::Hide() {
    system_.log_.Add(name_ + ".Hide");
    visible_ = false;
}

template <class T, class... Args> T& FakeWindow::Add(const std::string& name, Args&&... args) {
    if (controls_.count(name))
        throw std::logic_error("control " + name + " added twice to " + name_);
    auto control = std::make_unique<T>(system_.log_, name, std::forward<Args>(args)...);
    // Taken before the pointer is moved into the map. The control itself stays where it is on the
    // heap, so the reference holds for as long as the map keeps the entry.
    T& ref = *control;
    controls_.emplace(name, std::move(control));
    order_.push_back(name);
    return ref;
}

// Null means the control sits directly on the window. A picture box of some other implementation
// throws, since the fakes can only be nested in each other.
FakePictureBox* FakeWindow::Parent(ui::PictureBox* parent) const {
    if (!parent)
        return nullptr;
    auto* fake = dynamic_cast<FakePictureBox*>(parent);
    if (!fake)
        throw std::logic_error("parent of another window system");
    return fake;
}

ui::PictureBox& FakeWindow::AddPictureBox(const std::string& name, ui::PictureBox* parent,
                                          ui::Rect rect, bool dock_top, std::uint32_t back_color) {
    return Add<FakePictureBox>(name, rect, dock_top, back_color, Parent(parent));
}

ui::Line& FakeWindow::AddLine(const std::string& name, ui::PictureBox* parent, ui::Twips x1,
                              ui::Twips y1, ui::Twips x2, ui::Twips y2, std::uint32_t color,
                              ui::LineStyle style) {
    return Add<FakeLine>(name, x1, y1, x2, y2, color, style, Parent(parent));
}

ui::Image& FakeWindow::AddImage(const std::string& name, ui::PictureBox* parent, ui::Rect rect) {
    return Add<FakeImage>(name, rect, Parent(parent));
}

ui::Label& FakeWindow::AddLabel(const std::string& name, ui::PictureBox* parent, ui::Rect rect,
                                const ui::LabelStyle& style, const std::string& text) {
    return Add<FakeLabel>(name, rect, style, text, Parent(parent));
}

ui::PushButton& FakeWindow::AddPushButton(const std::string& name, ui::PictureBox* parent,
                                          ui::Rect rect, const std::string& caption) {
    return Add<FakePushButton>(name, rect, caption, Parent(parent));
}

ui::StatusBar& FakeWindow::AddStatusBar(const std::string& name, ui::Twips height) {
    return Add<FakeStatusBar>(name, height);
}

ui::Browser& FakeWindow::AddBrowser(const std::string& name, ui::Rect rect) {
    return Add<FakeBrowser>(name, rect);
}

ControlHost& FakeWindow::AddControlHost(const std::string& name, ui::PictureBox* parent,
                                        ui::Rect rect) {
    if (controls_.count(name) || hosts_.count(name))
        throw std::logic_error("control " + name + " added twice to " + name_);
    auto host = std::make_unique<fakes::MemoryControlHost>();
    // The container places the instance; the host's own log starts after that.
    host->SetLeftTwips(rect.left);
    host->SetTopTwips(rect.top);
    host->UserControl().SetWidthTwips(rect.width);
    host->UserControl().SetHeightTwips(rect.height);
    host->ClearLog();
    system_.log_.Add("AddControlHost(" + name + ")");
    auto& ref = *host;
    hosts_.emplace(name, HostEntry{std::move(host), Parent(parent), rect});
    order_.push_back(name);
    return ref;
}

fakes::MemoryControlHost& FakeWindow::Host(const std::string& name) const {
    auto it = hosts_.find(name);
    if (it == hosts_.end())
        throw std::out_of_range("no control host " + name);
    return *it->second.host;
}

FakePictureBox* FakeWindow::HostParent(const std::string& name) const {
    // Called only for its check: an unknown name throws with a readable message before at() is
    // reached.
    Host(name);
    return hosts_.at(name).parent;
}

ui::Rect FakeWindow::HostRect(const std::string& name) const {
    // The result is the rectangle asked for at creation, not the host's present position or size.
    Host(name);
    return hosts_.at(name).rect;
}

// Stretches top-docked boxes without a parent across the inner width at 0,0, and puts status bars
// at the bottom, keeping their heights. With an inner height of 6000 a 300 bar goes to 5700; with
// 200 the result would be -100, so it is held at 0. Boxes inside another box are left alone.
void FakeWindow::Dock() {
    for (auto& [name, control] : controls_) {
        if (auto* box = dynamic_cast<FakePictureBox*>(control.get());
            box && box->dock_top() && !box->parent())
            box->Place({0, 0, scale_width_, box->Height()});
        if (auto* bar = dynamic_cast<FakeStatusBar*>(control.get()))
            bar->Place(
                {0, std::max(0.0f, scale_height_ - bar->Height()), scale_width_, bar->Height()});
    }
}

// The caller gives outer and inner sizes because no frame is computed here. Sizes, state and
// docking are all updated before Resize is sent, so the handler reads consistent values.
void FakeWindow::ResizeTo(ui::Twips outer_width, ui::Twips outer_height, ui::Twips inner_width,
                          ui::Twips inner_height, ui::WindowState state) {
    width_ = outer_width;
    height_ = outer_height;
    scale_width_ = inner_width;
    scale_height_ = inner_height;
    state_ = state;
    system_.log_.Add(name_ + ".Resize(" + FormatTwips(outer_width) + "x" +
                     FormatTwips(outer_height) + ", inner " + FormatTwips(inner_width) + "x" +
                     FormatTwips(inner_height) + ")");
    Dock();
    if (!system_.quit_)
        events_.Resize();
}

bool FakeWindow::SetFullScreen(bool on) {
    system_.log_.Add(name_ + ".SetFullScreen(" + (on ? "true" : "false") + ")");
    // Only the flag changes. A test that needs the new size and its Resize event calls ResizeTo as
    // well.
    full_screen_ = on;
    return true;
}

bool FakeWindow::PressKey(const ui::KeyChord& key) {
    // The key goes straight to the window's events, without a log line, and the result is whatever
    // the handler returned.
    return events_.KeyDown(key);
}

void FakeWindow::Close() {
    system_.log_.Add(name_ + ".Close");
    // After Quit a close is logged but sends no Unload and leaves visible_ as it was. Otherwise
    // Unload runs while the window still counts as visible.
    if (system_.quit_)
        return;
    events_.Unload();
    visible_ = false;
}

FakeWindowSystem::FakeWindowSystem() = default;
FakeWindowSystem::~FakeWindowSystem() = default;

const ResourcePackage& FakeWindowSystem::Package() const {
    if (!image_)
        throw Error(ErrorCode::BadPackage, "no book package");
    return image_->package();
}

void FakeWindowSystem::SetPackage(std::vector<std::uint8_t> res) {
    // The image is built over the bytes held in res_, so it is dropped before they are replaced.
    // If from_res throws, no image is left and Package throws BadPackage.
    image_.reset();
    res_ = std::move(res);
    image_ = BookImage::from_res(Bytes(res_.data(), res_.size()));
}

void FakeWindowSystem::ClearPackage() {
    image_.reset();
    res_.clear();
}

PictureRef FakeWindowSystem::LoadPicture(Bytes bytes, bool dib) {
    log_.Add(std::string("LoadPicture(") + (dib ? "dib" : "file") + ", " +
             std::to_string(bytes.size()) + " bytes)");
    // A decoder set by the test takes over completely, empty input included. Without one, empty
    // bytes give null and anything else gives a single opaque pixel with the first byte in its low
    // bits: 0x42 gives 0xFF000042, so pictures can be told apart by their first byte.
    if (decoder_)
        return decoder_(bytes, dib);
    if (bytes.empty())
        return nullptr;
    return std::make_shared<const Picture>(PictureKind::Bitmap, 1, 1,
                                           std::vector<std::uint32_t>{0xFF000000u | bytes[0]});
}

PictureRef FakeWindowSystem::ReaderPicture(const std::string& name) {
    log_.Add("ReaderPicture(" + name + ")");
    // An empty set of names means any name is found; once it has entries, other names give null.
    if (!reader_names_.empty() && !reader_names_.count(name))
        return nullptr;
    // Cached by name, so repeated requests return the same object and tests can compare pointers.
    auto& picture = reader_pictures_[name];
    if (!picture)
        picture = std::make_shared<const Picture>(PictureKind::Icon, 32, 32,
                                                  std::vector<std::uint32_t>(32 * 32));
    return picture;
}

// Looks up without logging or creating, so null means that ReaderPicture has not supplied this
// name.
PictureRef FakeWindowSystem::reader_picture(const std::string& name) const {
    auto it = reader_pictures_.find(name);
    return it == reader_pictures_.end() ? nullptr : it->second;
}

std::unique_ptr<ui::Window> FakeWindowSystem::CreateWindow(const std::string& name,
                                                           const ui::WindowSpec& spec,
                                                           ui::WindowEvents& events) {
    log_.Add("CreateWindow(" + name + ")");
    return std::make_unique<FakeWindow>(*this, name, spec, events);
}

void FakeWindowSystem::MessageBox(const std::string& text, const std::string& title,
                                  ui::MessageIcon icon) {
    log_.Add("MessageBox(" + text + " | " + title + ")");
    message_boxes_.push_back({text, title, icon});
}

void FakeWindowSystem::Run() {
    log_.Add("Run");
    ++run_count_;
    // The test's script for the session runs here. Run returns when it ends, whether or not Quit
    // was called.
    if (on_run_)
        on_run_();
    log_.Add("Run returned");
}

void FakeWindowSystem::Quit() {
    log_.Add("Quit");
    // From here on Show, ResizeTo and Close send no events to their windows.
    quit_ = true;
}

FakeWindow* FakeWindowSystem::window(const std::string& name) const {
    auto it = windows_.find(name);
    return it == windows_.end() ? nullptr : it->second;
}

void FakeWindowSystem::Register(FakeWindow& window) {
    // The map holds plain pointers and the creator owns the windows. A second window with the same
    // name takes over the entry.
    windows_[window.name()] = &window;
}

void FakeWindowSystem::Unregister(FakeWindow& window) {
    auto it = windows_.find(window.name());
    // The pointer is compared as well as the name, so destroying an older window doesn't remove a
    // newer one registered under the same name.
    if (it != windows_.end() && it->second == &window)
        windows_.erase(it);
}

namespace {

// Shares its data with the system, so saved values outlive the store and are there when the state
// is opened again.
class FakeStateStore final : public StateStore {
public:
    explicit FakeStateStore(std::shared_ptr<FakeStateData> data) : data_(std::move(data)) {}
    StateLoad Load() override {
        // A non-empty problem text makes the load fail with default values; an empty one means
        // success.
        if (!data_->load_problem.empty())
            return {{}, data_->load_problem};
        return {data_->values, {}};
    }
    std::string Save(const StateValues& values) override {
        // Counted before the failure check, so refused saves are included. A refused save leaves
        // the earlier values untouched.
        ++data_->saves;
        if (!data_->save_problem.empty())
            return data_->save_problem;
        data_->values = values;
        return {};
    }

private:
    std::shared_ptr<FakeStateData> data_;
};

// Owned by the caller; the system keeps a weak reference to tick it.
class SharedTimer final : public Timer {
public:
    // Holds the owning reference: once the caller destroys this wrapper the timer expires, and
    // TickTimers passes over it.
    explicit SharedTimer(std::shared_ptr<FakeTimer> timer) : timer_(std::move(timer)) {}
    void SetInterval(int milliseconds) override { timer_->SetInterval(milliseconds); }
    int Interval() const override { return timer_->Interval(); }
    void SetEnabled(bool enabled) override { timer_->SetEnabled(enabled); }
    bool Enabled() const override { return timer_->Enabled(); }
    void OnTick(std::function<void()> handler) override { timer_->OnTick(std::move(handler)); }

private:
    std::shared_ptr<FakeTimer> timer_;
};

} // namespace

std::unique_ptr<StateStore> FakeWindowSystem::OpenReadingState() {
    ++state_opens_;
    log_.Add("OpenReadingState");
    // Without state data the caller gets null, though the attempt is still counted and logged.
    if (!state_)
        return nullptr;
    return std::make_unique<FakeStateStore>(state_);
}

std::unique_ptr<Timer> FakeWindowSystem::CreateTimer() {
    auto timer = std::make_shared<FakeTimer>();
    timers_.push_back(timer);
    return std::make_unique<SharedTimer>(std::move(timer));
}

void FakeWindowSystem::TickTimers() {
    for (auto& weak : timers_)
        if (auto timer = weak.lock())
            timer->Tick();
}

} // namespace vellumo::fake
