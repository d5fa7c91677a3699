// The program's entry routine on the main thread.
#pragma once

// Creates the main window and runs the message loop until the window is
// destroyed: 0 then, -1 when the window could not be created.
int AppMain();
