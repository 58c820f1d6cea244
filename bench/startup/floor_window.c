/* The floor of any GTK program's start-up: a maximised GTK 3 window with nothing in it,
 * painted with one colour.
 *
 *   floor-window RRGGBB
 */

#include <gtk/gtk.h>

#include <stdio.h>
#include <stdlib.h>

static gboolean paint(GtkWidget* widget, cairo_t* cr, gpointer data) {
    const GdkRGBA* colour = data;
    gdk_cairo_set_source_rgba(cr, colour);
    cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget),
                    gtk_widget_get_allocated_height(widget));
    cairo_fill(cr);
    /* TRUE ends the emission, so GTK's own draw handler for the window does not run after this
       one. */
    return TRUE;
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    /* gtk_init has already taken out the options GTK knows, so only the program's own arguments
       are counted. */
    if (argc != 2) {
        fprintf(stderr, "usage: floor-window RRGGBB\n");
        return 2;
    }
    const unsigned long rgb = strtoul(argv[1], NULL, 16);
    /* FF8000 gives 1.0, 128 / 255 = 0.502 and 0.0. */
    GdkRGBA colour = {(rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
                      1.0};
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "floor-window");
    gtk_window_set_default_size(GTK_WINDOW(window), 732, 291);
    gtk_widget_set_app_paintable(window, TRUE);
    /* The handler gets a pointer into main's frame, which stays valid because gtk_main runs inside
       it. */
    g_signal_connect(window, "draw", G_CALLBACK(paint), &colour);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    /* Asked for before the window is shown, so it need not appear at the default size first. */
    gtk_window_maximize(GTK_WINDOW(window));
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
