#include "frame/LibApplication.h"
#include "product770/Prg770.h"
#include "transfer/LibTrasferimento.h"

int main(int argc, char* argv[])
{
    // The units above the product hand their services to the frame before it starts.
    InstallaServiziTrasferimento();
    return RunFramework(PrgHandleEvent, argc, argv);
}
