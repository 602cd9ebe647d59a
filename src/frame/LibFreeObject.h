#pragma once
// FreeObject: the one way the program destroys an object held in a variable.

#include "frame/LibMessaggi.h"

// Destroys the object the variable holds and clears the variable in any case; an
// error raised by the destruction is reported, never passed on. Null: nothing.
template <class T>
void FreeObject(T*& Obj)
{
    if (!Obj)
        return;
    T* o = Obj;
    Obj = nullptr;
    try {
        delete o;
    } catch (...) {
        LogEccezione(QStringLiteral("FreeObject"));
    }
}
