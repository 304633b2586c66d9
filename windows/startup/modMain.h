#pragma once
// Module modMain: the program's start-up and exit. Main refuses to run anywhere but on a suitable
// voice-mail server, prepares the state the windows and the server modules share for the run, and
// opens the main window; exitApplication ends the run once the main window has been unloaded.
#include <QString>

namespace mvx {

// The product's name as the start-up messages show it.
inline const QString kProductName = QStringLiteral("Movarex Tool");

// True when the database has the newer schema and the subscriber query reads the views.
inline bool fViewsSupported = false;
// The query behind the main window's subscriber grid, built by Main.
inline QString strSubscriberQuery;

// The subscriber query on the views (true) or on the plain tables (false). It holds no outside input.
QString buildSubscriberQuery(bool fViews);

// The program's entry point: returns once the main window is shown (the program then lives in the
// event loop), or ends the program at once after one of its refusals.
void Main();

// Closes the log and the help window and ends the program at once.
void exitApplication();

} // namespace mvx
