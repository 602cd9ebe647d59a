#pragma once
// The program's entry and skeleton: start-up, run, shutdown around the product's handler.

#include "frame/LibHandleEvent.h"

// The only entry of the program; returns the process exit code when the program is over.
int RunFramework(THandleEventCallBack handler, int argc, char** argv);
