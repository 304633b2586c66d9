// Prints "first" once it holds the guard and listens, "activated" and ends with 0 when a later instance
// hands over; a later instance prints "second" and must end inside ActivateRunningInstance.
#include "platform/singleinstance/SingleInstanceGuard.h"
#include "support/process/Utilities.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

namespace {
void say(const char* word)
{
    std::printf("%s\n", word);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (mvx::isAnotherInstanceRunning()) {
        say("second");
        mvx::ActivateRunningInstance();
        say("returned");
        return 4;
    }
    if (mvx::instanceGuard().role() != platform::SingleInstanceGuard::Role::First) {
        say("unguarded");
        return 5;
    }
    QObject::connect(&mvx::instanceGuard(), &platform::SingleInstanceGuard::activationRequested, &app, [] {
        say("activated");
        QCoreApplication::exit(0);
    });
    // A test that goes wrong must not leave this running.
    QTimer::singleShot(60'000, &app, [] { QCoreApplication::exit(3); });
    say("first");
    return app.exec();
}
