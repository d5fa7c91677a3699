#include "http/message_pump.h"

void DispatchWaitingMessages() {}
