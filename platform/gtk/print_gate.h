#pragma once
// The print gate: a page's script may open the print dialog once per user action (a
// press in the page), so that a page cannot print, or open the dialog over and over, by
// itself. The reader's own Print command always goes through and does not ask here.

namespace vellumo::gtk {

class PrintGate {
public:
    // A button or key press in the page.
    void UserActed() { acted_ = true; }
    // A page starts loading: the press that led to it was spent on the way.
    void PageStarted() { acted_ = false; }
    // The page's script asks to print: true lets it (and spends the press), false
    // refuses it.
    bool ScriptAsks();

private:
    bool acted_ = false; // a press in the page since the last script print or page
};

} // namespace vellumo::gtk
