#pragma once
// The window system on GTK 3 with WebKitGTK as the embedded browser.

#include <memory>
#include <string>

#include "platform/ui.h"

namespace vellumo::gtk {

class GtkWindowSystem : public ui::WindowSystem {
public:
    // Initialises GTK (gtk_init) and learns the running executable from /proc/self/exe,
    // falling back to argv[0]. Throws Error(Failed) when there is no display.
    GtkWindowSystem(int* argc, char*** argv);
    // For tests: a given executable path instead of the running one.
    GtkWindowSystem(int* argc, char*** argv, const std::string& executable_path);
    ~GtkWindowSystem() override;
    GtkWindowSystem(const GtkWindowSystem&) = delete;
    GtkWindowSystem& operator=(const GtkWindowSystem&) = delete;

    std::string ExecutableDirectory() const override;
    std::string ExecutableBaseName() const override;
    const ResourcePackage& Package() const override;

    PictureRef LoadPicture(Bytes bytes, bool dib) override;
    PictureRef ReaderPicture(const std::string& name) override;

    std::unique_ptr<ui::Window> CreateWindow(const std::string& name, const ui::WindowSpec& spec,
                                             ui::WindowEvents& events) override;
    void MessageBox(const std::string& text, const std::string& title,
                    ui::MessageIcon icon) override;
    // $XDG_STATE_HOME/vellumo-reader/<SHA-256 of the book package>.state
    std::unique_ptr<StateStore> OpenReadingState() override;
    std::unique_ptr<Timer> CreateTimer() override;
    void Run() override;
    void Quit() override;
    // Not zero when the program ended on a failure of the platform's own (the web
    // engine could not start).
    int ExitStatus() const;

    // Test hook: shows the window created under name modally over the window created
    // under owner_name, as soon as the main loop runs and both exist with the owner
    // visible.
    void ShowModalWhenRunning(const std::string& name, const std::string& owner_name);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Decodes image bytes (BMP, ICO, GIF, JPEG, PNG; a bare DIB with dib = true) with
// gdk-pixbuf, without a display. Icons keep their alpha; other pictures are opaque.
PictureRef DecodePicture(Bytes bytes, bool dib);

} // namespace vellumo::gtk
