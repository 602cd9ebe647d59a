#pragma once
// The 770 product's application handler, handed to the frame by the program's entry.

#include "frame/LibHandleEvent.h"

int PrgHandleEvent(unsigned Msg, int wParam, int lParam, THandleEventParams& Params);
