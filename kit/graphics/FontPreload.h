#pragma once
// Loading the fonts ahead of the first text, for the program's start.

namespace kit {

// Loads the fonts and Pango's machinery on a thread of its own, so that the first text laid
// out on the main thread finds them ready instead of loading them inside the first frame.
// The program calls it at start, where it overlaps the opening of the window.
void prepareFontsInBackground();

}
