#pragma once
// The window label: text drawn with Pango in the label's font, sized to its text when it
// auto-sizes; or a link, which Tab reaches and a click or Enter opens through the desktop.

#include <string>

#include "platform/gtk/font_mapping.h"
#include "platform/gtk/gtk_internal.h"

namespace vellumo::gtk {

class LabelImpl final : public Placed<ui::Label> {
public:
    LabelImpl(GtkFixed* parent, ui::Rect rect, const ui::LabelStyle& style, std::string text);

    // The fit waits until the label's window is shown or its box is asked for: the first
    // text in a font loads that font, which would otherwise slow down building windows
    // that are not shown at start-up.
    void FitPending();

    ui::Twips Left() const override { return Fitted().rect_.left; }
    ui::Twips Top() const override { return Fitted().rect_.top; }
    ui::Twips Width() const override { return Fitted().rect_.width; }
    ui::Twips Height() const override { return Fitted().rect_.height; }
    bool SetLeft(ui::Twips left) override;
    bool SetTop(ui::Twips top) override;
    bool SetHeight(ui::Twips height) override;
    bool SetText(const std::string& utf8) override;
    std::string Text() const override { return text_; }
    bool SetWidth(ui::Twips width) override;
    bool SetLabelledBy(ui::Label& caption) override;
    bool SetStyle(const ui::LabelStyle& style) override;
    bool SetLink(const std::string& uri) override;
    std::string Link() const override { return link_; }
    // Opens the link through the desktop; false without one.
    bool OpenLink();

private:
    // The box as fitted; fitting only settles what the label already shows.
    const LabelImpl& Fitted() const {
        const_cast<LabelImpl*>(this)->FitPending();
        return *this;
    }

    // A drawn label is still a label to screen readers.
    void Announce();
    GRef<PangoLayout> NewLayout() const;
    // Auto-size: the box takes the text's extent; a centred label keeps its centre, a
    // right-aligned one its right edge. With word wrap only the height follows.
    void Fit();
    void FitNow();
    void Draw(GtkWidget* w, cairo_t* cr) const;
    void ConnectLinkInput();
    void ApplyCursor();

    ui::LabelStyle style_;
    std::string text_;
    std::string link_;
    bool link_input_ = false; // its handlers are connected
    bool pressed_ = false;    // a left press on the link, not yet released
    PangoAttrs attrs_;
    bool fit_pending_ = false;
};

} // namespace vellumo::gtk
