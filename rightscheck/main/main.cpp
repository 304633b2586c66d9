// Vesk: checks (or with /F grants) the Send-As and Receive-As rights of the caller on the
// directory objects of its input list, writes one result line per object, and ends with 0.
#include "rightscheck/app/VeskApp.h"

#include <QCoreApplication>

namespace {
vesk::CVeskApp theApp;
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    theApp.InitInstance();
    return 0;
}
