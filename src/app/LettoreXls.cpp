// The ".xls" reader the program starts for each such file, so that a fault of the
// spreadsheet library on a crafted file ends this process and not the program.
//
//   dazaderuvuved770-xls <file>   the file's sheets and cells on standard output

#include "platform/Workbook.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 2)
        return 2;
    return WorkbookWriteXlsCells(QString::fromLocal8Bit(argv[1]), stdout);
}
