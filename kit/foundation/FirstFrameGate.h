#pragma once
// Work that the first frame cannot show waits for it at start-up. The program says, before
// it launches the app into a window, that a first frame is coming; the network then opens
// its libraries and sends the launch's requests once that frame is on the screen, instead
// of slowing the window's opening with them. Nothing waits where no frame was announced
// (tests, screenshots), on the thread that draws the frame, or for longer than a few
// seconds.

namespace kit::FirstFrameGate {

// The program is about to launch the app into a window, and the calling thread will draw
// the first frame; until `shown`, other threads that ask wait.
void expect();
// The first frame is on the screen, or will never be: every waiter goes on.
void shown();
// Blocks the calling thread until the announced first frame is shown, at most `limit`
// seconds; returns at once when none is announced or on the thread that draws it.
void waitUntilShown(double limit = 3.0);

}
