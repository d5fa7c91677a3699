// Starting the batch worker.
#pragma once

// Starts a thread on `routine` with the default stack size and closes its
// handle at once; nobody waits for it. A failed start is not reported.
void StartBatchThread(void (*routine)());
