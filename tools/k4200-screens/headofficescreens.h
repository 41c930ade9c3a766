#pragma once

#include <QString>

struct ScreenOptions;

// The head office's K4200 over a real chain: the scratch server adds the shop servers of
// options.chainShops (each with demo takings of today), the last one is shut down so that its cut
// line shows with its cause, then the main window and the income statistics of all shops are
// pictured. Nothing is pictured when no shop server was given.
bool SaveHeadOfficeWindows(const ScreenOptions& options, const QString& folder);
