#pragma once

#include <SDL.h>

#include "hosts/window/frame_layout.h"

namespace linesketch {

// What the window needs from X itself, which SDL does not tell: whether the
// desktop can show a window full screen, and living on when another program
// destroys the window. Elsewhere than on X these do nothing.

// Called before SDL_Init, so that SDL takes this handler of X's errors for
// the one it gives back when it quits: the errors that come while SDL
// closes its connections to X, after the window was destroyed, must find it
// still there. The errors it does not take go to X's own handler, as before.
// A connection to the display that is lost ends the program as a closing
// window does (end_at_once, status 0) instead of with X's own line and
// status 1, with the drawing unkept. Called on the session's thread.
void catch_x_errors();

// Called once the window is made (and made anew for OpenGL): from now on,
// an X error that says the window is no longer there ends the program as a
// close does (an SDL_QUIT event) instead of ending it at once as X's own
// handler would. A window closed with the window manager's close button
// has SDL's close event; one that another program destroyed (xdotool
// windowclose) has only this.
void watch_x_window(SDL_Window* window);

// Called after SDL_Quit, when no error about the window can come any more.
void forget_x_window();

// Called once the window is shown: the frame the window manager put around
// it. On X that is what the manager says (_NET_FRAME_EXTENTS), which SDL
// learns only from a later event; elsewhere SDL's own. Nothing where there
// is no frame, or no manager to make one.
WindowBorders window_borders(SDL_Window* window);

// False only where the window is on X and no window manager there shows a
// window full screen; SDL would then take the whole desktop's size as the
// window's while the window itself stays as it was.
bool can_show_full_screen(SDL_Window* window);

}  // namespace linesketch
