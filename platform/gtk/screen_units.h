#pragma once
// The screen's resolution, at which the backend lays out every window's twips: 1440 / dpi
// twips to a pixel, the dpi as GTK has it from the desktop (Xft.dpi through XSETTINGS or
// the X resources, scaled by GDK_DPI_SCALE). Read once, the first time it is asked for
// after GTK has started, so that every window and control stands on one grid; a change
// while the program runs takes effect at its next start.
//
// The button control draws in pixels of 96 dots per inch whatever the screen (its rules
// are written in them); ControlScale says how many screen pixels one of them spans.

namespace vellumo::gtk {

double ScreenDpi();
float ScreenTwipsPerPixel();
// A position in screen pixels (nearest, halves to even), and a size (never negative).
int ScreenPixels(float twips);
int ScreenSize(float twips);
float ScreenTwips(double pixels);
// Screen pixels (GTK's logical pixels, before the window's scale factor) per control
// pixel: 1 at 96 dpi, 2 at 192.
double ControlScale();
// The largest extent, in twips, that the screen's pixels can hold (X11's 16-bit
// geometry).
float MaxScreenTwips();

} // namespace vellumo::gtk
