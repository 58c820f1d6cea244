#pragma once
// The window system as the reader's windows see it: top-level windows with their Load,
// Resize and Unload events, child controls placed in twips, the embedded browser, a
// modal message box, and what the process knows about itself. platform/gtk implements
// it for real; tests implement it in memory.
//
// Geometry is in twips (single-precision): kTwipsPerPixel (15) twips per pixel at 96
// dots per inch, 1440 / dpi at the screen's own resolution, which the platform lays the
// windows out at; platform/base/units.h converts and rounds.
// Colours are OLE colours (0x00BBGGRR or 0x800000nn).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/control_host.h"
#include "platform/font.h"
#include "platform/picture.h"
#include "platform/resource/package.h"
#include "platform/state_store.h"

namespace vellumo::ui {

using Twips = float;

struct Rect {
    Twips left = 0, top = 0, width = 0, height = 0;
};

// A child control; every setter may fail (false) and callers that ignore failures
// discard the result visibly.
class Control {
public:
    virtual ~Control() = default;
    virtual bool SetVisible(bool visible) = 0;
    virtual bool Visible() const = 0;
    virtual Twips Left() const = 0;
    virtual Twips Top() const = 0;
    virtual Twips Width() const = 0;
    virtual Twips Height() const = 0;
    virtual bool SetLeft(Twips left) = 0;
    virtual bool SetTop(Twips top) = 0;
    virtual bool SetWidth(Twips width) = 0;   // a negative width is refused
    virtual bool SetHeight(Twips height) = 0; // a negative height is refused
};

// A picture box: a plain coloured area that holds other controls.
class PictureBox : public Control {
public:
    virtual bool SetBackColor(std::uint32_t ole) = 0;
    virtual std::uint32_t BackColor() const = 0;
};

class Line : public Control {
public:
    virtual Twips X1() const = 0;
    virtual Twips Y1() const = 0;
    virtual Twips X2() const = 0;
    virtual Twips Y2() const = 0;
    virtual bool SetX2(Twips x2) = 0;
};

enum class LineStyle { Solid, Dotted };

// An image that stretches its picture to its own size.
class Image : public Control {
public:
    virtual bool SetPicture(PictureRef picture) = 0;
    virtual PictureRef Picture() const = 0;
    // Leaves out the image's first cut twips, from its left edge: that part shows nothing
    // and takes no pointer, and the rest keeps its place and scale. 0 shows it whole; a
    // negative cut is refused.
    virtual bool SetClipLeft(Twips cut) = 0;
    virtual Twips ClipLeft() const = 0;
    // What screen readers call the picture. An image without a name is decoration, which
    // they are not shown.
    virtual bool SetAccessibleName(const std::string& utf8) = 0;
};

enum class Alignment { Left, Right, Center };

struct LabelStyle {
    FontSpec font;
    std::uint32_t fore_color = 0x80000012;
    Alignment alignment = Alignment::Left;
    bool auto_size = false;   // the label grows or shrinks to fit its text
    bool transparent = false; // the container's background shows through
    bool word_wrap = false;
};

class Label : public Control {
public:
    virtual bool SetText(const std::string& utf8) = 0;
    virtual std::string Text() const = 0;
    // Tells screen readers that caption ("Email:") names this label's value.
    virtual bool SetLabelledBy(Label& caption) = 0;
    virtual bool SetStyle(const LabelStyle& style) = 0;
    // Makes the label a link to uri: the keyboard reaches it with Tab, and a click or
    // Enter opens uri through the desktop. Its look stays its style's. An empty uri makes
    // it plain text again.
    virtual bool SetLink(const std::string& uri) = 0;
    virtual std::string Link() const = 0;
};

// A push button; "&Close" makes Alt+C press it.
class PushButton : public Control {
public:
    virtual void OnClick(std::function<void()> handler) = 0;
    // The button takes the keyboard focus of its window (also while the window is hidden:
    // it has it when the window shows).
    virtual bool SetFocus() = 0;
};

class StatusBar : public Control {};

// A key, or a mouse button or wheel step, as the reader's shortcuts see it, whatever
// the platform's own codes.
enum class Key {
    Character, // character holds it
    Left,
    Right,
    Home,
    End,
    Escape,
    Return,
    F3,
    F5,
    F7,
    F11,
    BrowserBack, // the mouse's back and forward buttons
    BrowserForward,
    WheelUp, // one step of the mouse wheel
    WheelDown,
};

struct KeyChord {
    Key key = Key::Character;
    // For Key::Character: the character in lower case, as its key is marked ('f', '+',
    // '0'). Shift counts only where it is not part of the character itself.
    char32_t character = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

// What the browser shows.
struct PageInfo {
    std::string url;
    std::string book_page; // the book's entry name of a res: page; empty for other pages
    std::string title;
    double scroll_y = 0; // in the page's own pixels
};

enum class ViewChange {
    Navigated, // another page is on its way (a link, the history, a reload)
    Loaded,    // the page has loaded, or its title came
    Scrolled,
};

// The embedded web browser, in the groups of what it does; a backend provides each group,
// and Browser is all of them on one control. Every operation may fail; callers decide
// whether to care.

// Going to pages and through the history.
class BrowserNavigation {
public:
    virtual ~BrowserNavigation() = default;
    virtual bool Navigate(const std::string& url) = 0;
    virtual bool GoBack() = 0;
    virtual bool GoForward() = 0;
    virtual bool Refresh() = 0;
    virtual bool Stop() = 0;
};

enum class PageEnd { Top, Bottom };

// The page as it is shown: the keyboard in it, caret browsing, zoom, printing, and going
// to its top or bottom.
class BrowserPage {
public:
    virtual ~BrowserPage() = default;
    virtual bool SetFocus() = 0;
    // Caret browsing: a movable caret in the page, for selecting with the keyboard.
    virtual bool SetCaretBrowsing(bool on) = 0;
    // Zoom of the whole page, text and pictures (1.0 as the page is made).
    virtual bool SetZoom(double factor) = 0;
    virtual double Zoom() const = 0;
    // Opens the print dialog for the current page.
    virtual bool ShowPrint() = 0;
    // Scrolls the page to its top or its bottom.
    virtual bool ScrollTo(PageEnd end) = 0;
};

// Find in page.
class BrowserFind {
public:
    virtual ~BrowserFind() = default;
    // Opens the find bar set to find in the page, whatever mode it was last in.
    virtual bool ShowFind() = 0;
    // The find bar: whether it is open; closing it clears its marks and gives the
    // keyboard back to the page; stepping to the next or previous match of its text
    // opens it first (and only opens it while it holds no text).
    virtual bool FindOpen() const = 0;
    virtual bool CloseFind() = 0;
    virtual bool FindNext(bool forward) = 0;
};

// Search of the whole book.
class BrowserBookSearch {
public:
    virtual ~BrowserBookSearch() = default;
    // Opens the find bar set to search the whole book.
    virtual bool ShowBookSearch() = 0;
};

// What the browser shows the reader over the page.
class BrowserNotices {
public:
    virtual ~BrowserNotices() = default;
    // Shows a short text over the page for a moment ("125 %").
    virtual bool ShowNotice(const std::string& utf8) = 0;
    // A slim bar at the top of the browser with text, a button and a close box; the
    // button (or Enter in the bar) hides the bar and runs accept.
    virtual bool ShowOffer(const std::string& text, const std::string& button,
                           std::function<void()> accept) = 0;
    virtual bool HideOffer() = 0;
    virtual bool OfferShown() const = 0;
};

// Where the reader is in the book: the page shown and its changes, and going back to a
// place.
class BrowserReadingState {
public:
    virtual ~BrowserReadingState() = default;
    virtual PageInfo CurrentPage() const = 0;
    virtual void OnViewChanged(std::function<void(ViewChange)> handler) = 0;
    // Navigates to url and, once it has loaded, scrolls it down to scroll_y.
    virtual bool NavigateAt(const std::string& url, double scroll_y) = 0;
};

class Browser : public Control,
                public BrowserNavigation,
                public BrowserPage,
                public BrowserFind,
                public BrowserBookSearch,
                public BrowserNotices,
                public BrowserReadingState {};

enum class WindowState { Normal, Minimized, Maximized };
enum class StartPosition { Manual, CenterOwner, CenterScreen };

struct WindowSpec {
    Twips width = 0; // outer size when restored
    Twips height = 0;
    bool sizable = true;     // false: fixed dialog border
    bool control_box = true; // false: no system menu, close, minimise or maximise box
    bool show_in_taskbar = true;
    StartPosition start_position = StartPosition::CenterScreen;
    WindowState initial_state = WindowState::Normal;
    std::uint32_t back_color = 0x8000000F;
    // When set, the inner size the window had when it was last restored (remembered),
    // in place of the designed outer size.
    Twips inner_width = 0;
    Twips inner_height = 0;
};

// The handlers of a top-level window. The window's own code runs Load itself, after
// building its controls and before Show; the platform calls Resize after Show and on
// every size change, and Unload when the user closes the window (never cancelled).
class WindowEvents {
public:
    virtual ~WindowEvents() = default;
    virtual void Load() {}
    virtual void Resize() {}
    virtual void Unload() {}
    // A key (or mouse chord) that nothing in the window took first: not the focused
    // control, not the script of the page shown. True when the window used it.
    virtual bool KeyDown(const KeyChord& /*key*/) { return false; }
};

class Window {
public:
    virtual ~Window() = default;

    virtual void SetCaption(const std::string& utf8) = 0;
    virtual std::string Caption() const = 0;
    virtual void SetIcon(PictureRef icon) = 0;
    // Inner (client) size, and outer size with borders, in twips.
    virtual Twips ScaleWidth() const = 0;
    virtual Twips ScaleHeight() const = 0;
    virtual Twips Width() const = 0;
    virtual Twips Height() const = 0;
    virtual WindowState State() const = 0;
    // Full screen: the window alone on its screen, without frame; leaving it restores
    // the state it had.
    virtual bool SetFullScreen(bool on) = 0;
    virtual bool FullScreen() const = 0;

    // Shows the window (modeless) in its initial state; Load has run before.
    virtual void Show() = 0;
    // Shows modally over owner, which cannot be closed meanwhile; returns when the window
    // is hidden again.
    virtual void ShowModal(Window& owner) = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;

    // Children. parent null places the control on the window itself. Docked strips span
    // the inner width at the top (or bottom) and keep their height.
    virtual PictureBox& AddPictureBox(const std::string& name, PictureBox* parent, Rect rect,
                                      bool dock_top, std::uint32_t back_color) = 0;
    virtual Line& AddLine(const std::string& name, PictureBox* parent, Twips x1, Twips y1, Twips x2,
                          Twips y2, std::uint32_t color, LineStyle style) = 0;
    virtual Image& AddImage(const std::string& name, PictureBox* parent, Rect rect) = 0;
    virtual Label& AddLabel(const std::string& name, PictureBox* parent, Rect rect,
                            const LabelStyle& style, const std::string& text) = 0;
    virtual PushButton& AddPushButton(const std::string& name, PictureBox* parent, Rect rect,
                                      const std::string& caption) = 0;
    virtual StatusBar& AddStatusBar(const std::string& name, Twips height) = 0;
    virtual Browser& AddBrowser(const std::string& name, Rect rect) = 0;
    // A host for one ButtonEx, placed in parent.
    virtual ControlHost& AddControlHost(const std::string& name, PictureBox* parent, Rect rect) = 0;
};

enum class MessageIcon { None, Critical };

// What the running process knows about itself and the window system it talks to.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The directory that holds the running executable (no trailing separator except at
    // the root) and its file name without extension, as the program runs under.
    virtual std::string ExecutableDirectory() const = 0;
    virtual std::string ExecutableBaseName() const = 0;
    // The book package; throws Error(BadPackage) when there is none.
    virtual const ResourcePackage& Package() const = 0;

    // Decodes BMP/DIB, ICO, GIF or JPEG bytes; a DIB without file header (as resource
    // compilers store bitmaps) is accepted with dib = true. Null on failure.
    virtual PictureRef LoadPicture(Bytes bytes, bool dib) = 0;
    // The reader's own artwork, built into the program (toolbar icons "back", "forward",
    // "reload", "home", "stop", "find", "print", "about"; About pictures "about-logo",
    // "about-side"), with its renditions for denser screens where it has them. Null when
    // there is no such picture.
    virtual PictureRef ReaderPicture(const std::string& name) = 0;

    // Creates a top-level window, hidden.
    virtual std::unique_ptr<Window> CreateWindow(const std::string& name, const WindowSpec& spec,
                                                 WindowEvents& events) = 0;
    // Modal message box with one OK button; returns when it is dismissed.
    virtual void MessageBox(const std::string& text, const std::string& title,
                            MessageIcon icon) = 0;
    // The store of this book's reading state (one per book package); null when there is
    // nowhere to keep it.
    virtual std::unique_ptr<StateStore> OpenReadingState() = 0;
    // A timer that ticks on the user-interface thread.
    virtual std::unique_ptr<Timer> CreateTimer() = 0;
    // Runs the main loop until Quit.
    virtual void Run() = 0;
    // Ends the program at once: every window goes without further handlers.
    virtual void Quit() = 0;
};

} // namespace vellumo::ui
