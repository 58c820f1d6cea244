// buttonex-gallery: one window with a ButtonEx for every framed look and the special
// kinds (toggle, disabled, skinned, highlight, right-to-left, picture), and a drag
// source and a drop target.
//
//   buttonex-gallery            show the window
//   buttonex-gallery --layout   print "name x y width height" per button and exit
//   buttonex-gallery --events   also print the buttons' events, one per line

#include <gtk/gtk.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/gallery/gallery_layout.h"
#include "buttonex/button_ex.h"
#include "platform/base/units.h"
#include "platform/gdi/gdi.h"
#include "platform/gtk/gtk_control_host.h"
#include "platform/gtk/pango_text_service.h"

namespace {

using namespace vellumo;
using gallery::Kind;
using gallery::Placement;

// The pixels are moved into the picture, which is shared and const from then on. The caller must
// pass width * height values, row by row.
PictureRef MakePicture(int width, int height, std::vector<std::uint32_t> argb) {
    return std::make_shared<const Picture>(PictureKind::Bitmap, width, height, std::move(argb));
}

// One button of the window with its host. Members are destroyed in reverse order of declaration,
// so button has to stay below host. Moving an Item moves only the two pointers, so the addresses
// of the host and the button do not change.
struct Item {
    Placement place;
    std::unique_ptr<gtk::GtkControlHost> host; // outlives the button that draws on it
    std::unique_ptr<ButtonEx> button;
};

// The flag is tested here, so the handlers can be connected whether or not events are printed; the
// caller has built the line by then in either case.
void Log(bool enabled, const std::string& line) {
    if (enabled) {
        std::cout << line << std::endl; // flushed: the window test reads it live
    }
}

// Applies what the three setters below share, then the properties of the kind. Run calls it after
// Initialize and InitProperties, so the values set here are the later ones.
void SetUp(ButtonEx& b, const Placement& p) {
    b.SetCaption(p.caption);
    b.SetAppearance(p.appearance);
    b.SetBorderStyle(p.border_style);
    const PictureRef gem = MakePicture(32, 32, gallery::GemPicture(32));
    switch (p.kind) {
    case Kind::Framed:
        break;
    case Kind::Toggle:
        b.SetStyle(1);
        b.SetPicture(gem);
        break;
    case Kind::Disabled:
        b.SetPicture(gem);
        b.SetEnabled(kFalse);
        break;
    case Kind::Skinned:
        b.SetForeColor(0x00FFFFFF);
        // The three skins have the 100 x 40 size that GalleryLayout records for this button; a
        // different size here would make the listing wrong. Only the fill and rim colours tell the
        // states apart.
        b.SetSkinUp(MakePicture(100, 40, gallery::SkinPicture(100, 40, 0xFF3C9A3C, 0xFF1E4D1E)));
        b.SetSkinOver(MakePicture(100, 40, gallery::SkinPicture(100, 40, 0xFF5CCB5C, 0xFF1E4D1E)));
        b.SetSkinDown(MakePicture(100, 40, gallery::SkinPicture(100, 40, 0xFF2A6E2A, 0xFF0E2D0E)));
        break;
    case Kind::Highlight:
        b.SetPicture(gem);
        b.SetHighlightPicture(kTrue);
        break;
    case Kind::RightToLeft:
        b.SetPicture(gem);
        b.SetRightToLeft(kTrue);
        break;
    case Kind::Picture:
        b.SetPicture(gem);
        break;
    case Kind::DragSource:
        break;
    case Kind::DropTarget:
        b.SetOLEDropMode(static_cast<std::int32_t>(gtk::DropMode::Manual));
        break;
    }
}

std::string DropText(DataObject& data) {
    // The cast gives null for a data object of another type, so that case and an object without
    // text both yield "(none)".
    const auto* object = dynamic_cast<gtk::GtkDataObject*>(&data);
    return object != nullptr && object->Text() ? *object->Text() : "(none)";
}

// Every button reports the drag-and-drop events; the source button starts a drag once
// the pointer has moved a few pixels with the left button held, and offers its name as
// text to be copied; every target takes a copy.
void WireDragAndDrop(ButtonEx& b, const Placement& p, bool log) {
    ButtonExEvents& e = b.Events();
    // The handlers keep their own copy of the name, so they do not depend on how long the
    // Placement lives.
    const std::string name = p.name;
    e.OLEDragOver = [name, log](DataObject&, std::int32_t& effect, std::int16_t& button,
                                std::int16_t& shift, float& x, float& y, std::int16_t& state) {
        // Logged before effect is overwritten, so the line shows the value that came in, not the
        // copy effect this handler answers with.
        Log(log, "OLEDragOver " + name + " " + std::to_string(state) + " " +
                     std::to_string(effect) + " " + std::to_string(button) + " " +
                     std::to_string(shift) + " " + std::to_string(static_cast<int>(x)) + " " +
                     std::to_string(static_cast<int>(y)));
        effect = gtk::kEffectCopy;
    };
    e.OLEDragDrop = [name, log](DataObject& data, std::int32_t& effect, std::int16_t& button,
                                std::int16_t&, float& x, float& y) {
        Log(log, "OLEDragDrop " + name + " " + std::to_string(effect) + " " +
                     std::to_string(button) + " " + std::to_string(static_cast<int>(x)) + " " +
                     std::to_string(static_cast<int>(y)) + " " + DropText(data));
        effect = gtk::kEffectCopy;
    };
    e.OLEStartDrag = [name, log](DataObject& data, std::int32_t& allowed) {
        Log(log, "OLEStartDrag " + name + " " + std::to_string(allowed));
        // The log line above has the effects offered at first; from here on only copying is
        // allowed.
        allowed = gtk::kEffectCopy;
        if (auto* object = dynamic_cast<gtk::GtkDataObject*>(&data)) {
            object->SetText(name);
        }
    };
    e.OLESetData = [name, log](DataObject&, std::int16_t& format) {
        Log(log, "OLESetData " + name + " " + std::to_string(format));
    };
    e.OLEGiveFeedback = [name, log](std::int32_t& effect, Boolean& default_cursors) {
        Log(log, "OLEGiveFeedback " + name + " " + std::to_string(effect) + " " +
                     std::to_string(default_cursors.value));
    };
    e.OLECompleteDrag = [name, log](std::int32_t& effect) {
        Log(log, "OLECompleteDrag " + name + " " + std::to_string(effect));
    };
    if (p.kind != Kind::DragSource) {
        return;
    }
    // State of one press of the left button, with the point where it began in twips.
    struct Press {
        bool down = false;
        bool dragging = false;
        float x = 0;
        float y = 0;
    };
    // The MouseDown and MouseMove handlers share this one object; the shared pointer keeps it
    // alive after this function has returned.
    auto press = std::make_shared<Press>();
    // Keeps the logging handler that Wire installed, because the assignment below replaces it.
    // Wire must therefore run first; run afterwards, it would overwrite this handler and no press
    // would be recorded.
    auto down = e.MouseDown;
    e.MouseDown = [down, press](std::int16_t& button, std::int16_t& shift, float& x, float& y) {
        // A new left press resets dragging too, so each press can start one drag at most.
        if (button == 1) {
            *press = Press{true, false, x, y};
        }
        if (down) {
            down(button, shift, x, y);
        }
    };
    // A plain pointer is enough, as the handler is stored in the events of this same button, and
    // Item keeps the button at a fixed address.
    ButtonEx* button = &b;
    // The distance is the sum of both axes and must exceed the limit: 2 pixels right and 2 down
    // make 60 and do nothing, 3 right and 2 down make 75 and start the drag.
    e.MouseMove = [press, button](std::int16_t& held, std::int16_t&, float& x, float& y) {
        // X and Y are in twips: 4 pixels is 60.
        if (held == 1 && press->down && !press->dragging &&
            std::abs(x - press->x) + std::abs(y - press->y) > PixelsToTwips(4)) {
            // Set before OLEDrag, so a move that arrives while that call is still running cannot
            // start a second drag.
            press->dragging = true;
            button->OLEDrag();
        }
        // Another button, or none, ends the press, so coming back with the left button held starts
        // nothing until a new MouseDown.
        if (held != 1) {
            press->down = false;
        }
    };
}

// Installs the logging handlers by plain assignment, which replaces whatever was there. Run calls
// it before WireDragAndDrop, which wraps the MouseDown set here.
void Wire(ButtonEx& b, const std::string& name, bool log) {
    ButtonExEvents& e = b.Events();
    e.Click = [name, log] { Log(log, "Click " + name); };
    e.MouseEnter = [name, log] { Log(log, "MouseEnter " + name); };
    e.MouseExit = [name, log] { Log(log, "MouseExit " + name); };
    e.MouseDown = [name, log](std::int16_t& button, std::int16_t&, float&, float&) {
        Log(log, "MouseDown " + name + " " + std::to_string(button));
    };
    e.MouseUp = [name, log](std::int16_t& button, std::int16_t&, float&, float&) {
        Log(log, "MouseUp " + name + " " + std::to_string(button));
    };
    e.KeyDown = [name, log](std::int16_t& code, std::int16_t& shift) {
        Log(log, "KeyDown " + name + " " + std::to_string(code) + " " + std::to_string(shift));
    };
}

// A checker board where the skinned button stands, so its see-through corners show.
gboolean DrawBackground(GtkWidget* widget, cairo_t* cr, gpointer data) {
    // This is the vector inside Run, passed by address when the signal was connected; it is read
    // afresh at each draw.
    const auto* items = static_cast<const std::vector<Item>*>(data);
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    cairo_set_source_rgb(cr, 212 / 255.0, 208 / 255.0, 200 / 255.0);
    cairo_paint(cr);
    for (const Item& item : *items) {
        if (item.place.kind != Kind::Skinned) {
            continue;
        }
        // The board reaches 4 pixels beyond the button on each side: for 100 x 40 it covers 108 x
        // 48, or 27 by 12 squares.
        const int x0 = item.place.x - 4;
        const int y0 = item.place.y - 4;
        for (int y = 0; y < item.place.height + 8; y += 4) {
            for (int x = 0; x < item.place.width + 8; x += 4) {
                // Squares whose column and row add up to an even number are dark: (0, 0) is dark,
                // its neighbour at x = 4 is light.
                const bool dark = ((x / 4) + (y / 4)) % 2 == 0;
                cairo_set_source_rgb(cr, dark ? 0.55 : 0.95, dark ? 0.2 : 0.85, dark ? 0.55 : 0.3);
                cairo_rectangle(cr, x0 + x, y0 + y, 4, 4);
                cairo_fill(cr);
            }
        }
    }
    // Returning TRUE would stop the signal before GTK's own handler draws the child widgets.
    return FALSE; // the buttons draw on top
}

void AddLabel(GtkFixed* fixed, const char* text, int x, int y) {
    GtkWidget* label = gtk_label_new(text);
    gtk_fixed_put(fixed, label, x, y);
}

// Builds the window, runs the main loop until the window is destroyed and returns the exit status.
// GTK takes the options it knows out of argc and argv.
int Run(int argc, char** argv, bool log_events) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "buttonex-gallery: cannot open the display\n");
        return 1;
    }
    // Only its address is registered, so it must outlive the buttons' use of it; the registration
    // is undone at the end, before this local goes away.
    gtk::PangoTextService text_service;
    gdi::SetTextService(&text_service);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), gallery::kWindowTitle);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, gallery::kWindowWidth, gallery::kWindowHeight);
    gtk_container_add(GTK_CONTAINER(window), fixed);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    // 110 and 120 repeat the left edge and column step of GalleryLayout, so each label stands 14
    // pixels into its column: the one for border 4 is at 604.
    for (int border = 0; border <= 4; ++border) {
        const std::string text = "BorderStyle " + std::to_string(border);
        AddLabel(GTK_FIXED(fixed), text.c_str(), 110 + border * 120 + 14, 12);
    }
    for (int appearance = 0; appearance <= 2; ++appearance) {
        const std::string text = "Appearance " + std::to_string(appearance);
        AddLabel(GTK_FIXED(fixed), text.c_str(), 10, 36 + appearance * 56 + 13);
    }

    std::vector<Item> items;
    const std::vector<Placement> layout = gallery::GalleryLayout();
    items.reserve(layout.size());
    // Connected while the vector is still empty. The handler gets the address of the vector
    // itself, not of an element, so filling it later is fine.
    g_signal_connect(fixed, "draw", G_CALLBACK(DrawBackground), &items);
    for (const Placement& p : layout) {
        Item item;
        item.place = p;
        // The host takes twips, 15 to the pixel: a cell 108 pixels wide is passed as 1620.
        item.host =
            gtk::MakeGtkControlHost(GTK_FIXED(fixed), PixelsToTwips(p.x), PixelsToTwips(p.y),
                                    PixelsToTwips(p.width), PixelsToTwips(p.height));
        item.button = std::make_unique<ButtonEx>(*item.host);
        item.button->Initialize();
        item.button->InitProperties();
        SetUp(*item.button, p);
        // The skinned button is left out because its size comes from the skin.
        if (p.kind != Kind::Skinned) {
            // Initialize gives every new control its design size; the container's wins.
            item.host->UserControl().SetWidthTwips(PixelsToTwips(p.width));
            item.host->UserControl().SetHeightTwips(PixelsToTwips(p.height));
        }
        Wire(*item.button, p.name, log_events);
        WireDragAndDrop(*item.button, p, log_events);
        // The control keeps OLEDropMode to itself; the container hands it to the host.
        gtk::GtkControlHost* host = item.host.get();
        ButtonEx* button = item.button.get();
        // The raw pointers stay valid after the Item is moved into the vector, since the move
        // hands over ownership and leaves both objects where they are.
        host->OnPropertyChanged([host, button](std::string_view key) {
            if (key == "OLEDropMode") {
                host->SetOLEDropMode(button->OLEDropMode());
            }
        });
        // SetUp changed the mode before the callback was registered, so the current value has to
        // be passed on once by hand.
        host->SetOLEDropMode(button->OLEDropMode());
        items.push_back(std::move(item));
    }

    gtk_widget_show_all(window);
    Log(log_events, "Ready");
    gtk_main();

    // The buttons and hosts go while the text service is still registered; only then is it
    // withdrawn.
    items.clear();
    gdi::SetTextService(nullptr);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    bool log_events = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--layout") == 0) {
            // Answered before Run, so the listing needs no display. It wins over --events wherever
            // it stands among the arguments.
            std::cout << gallery::LayoutListing(gallery::GalleryLayout());
            return 0;
        }
        if (std::strcmp(argv[i], "--events") == 0) {
            log_events = true;
        }
    }
    try {
        return Run(argc, argv, log_events);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "buttonex-gallery: %s\n", e.what());
        return 1;
    }
}
