#include "frame/LibApplication.h"
#include "product770/Prg770.h"

int main(int argc, char* argv[])
{
    return RunFramework(PrgHandleEvent, argc, argv);
}
