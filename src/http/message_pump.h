// Keeps the calling thread's windows answering while it waits on the network.
#pragma once

// Retrieves, translates and dispatches the messages already waiting in the
// calling thread's queue, and returns as soon as none is left or the next one
// is WM_QUIT, which stays queued for the thread's message loop. It never
// waits for a message. Natively there is no queue and it does nothing.
void DispatchWaitingMessages();
