// Where the page's links go when the view cannot or should not follow them itself.

#include "platform/gtk/page_links.h"

#include "engine_functions.h"

namespace vellumo::gtk {

namespace {

// mailto: goes to the desktop's mail program; the view cannot show it.
bool DecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                  WebKitPolicyDecisionType type) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return false;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
    if (!uri)
        return false;
    if (g_ascii_strncasecmp(uri, "mailto:", 7) == 0) {
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
        gtk_show_uri_on_window(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, uri,
                               GDK_CURRENT_TIME, nullptr);
        webkit_policy_decision_ignore(decision);
        return true;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_web_view_load_request(view, req);
        webkit_policy_decision_ignore(decision);
        return true;
    }
    return false;
}

} // namespace

void ConnectLinks(GtkWidget* view, Signals& owner) {
    // Links that ask for a new window open in this one: the reader has only one view.
    owner.Connect(view, "create",
                  G_CALLBACK(+[](WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
                      WebKitURIRequest* req = webkit_navigation_action_get_request(action);
                      if (const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr)
                          webkit_web_view_load_uri(view, uri);
                      return static_cast<GtkWidget*>(nullptr);
                  }),
                  nullptr);
    owner.Connect(view, "decide-policy",
                  G_CALLBACK(+[](WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer) {
                      return gboolean(DecidePolicy(view, decision, type));
                  }),
                  nullptr);
}

} // namespace vellumo::gtk
