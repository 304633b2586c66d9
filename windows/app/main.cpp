// Movarex: the windowed tool that moves voice-mail subscribers onto other directory accounts.
#include "windows/startup/ProgramServices.h"
#include "windows/startup/modMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Movarex"));
    mvx::installProgramServices();
    mvx::Main();
    return app.exec();
}
