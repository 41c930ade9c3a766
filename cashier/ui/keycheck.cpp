#include "cashier/ui/keycheck.h"

#include <QKeyEvent>

bool KeyCheck(const QKeyEvent& event, int mode) {
    const QString text = event.text();
    if (text.isEmpty()) return true;
    for (const QChar c : text) {
        if (c.isDigit() && c.unicode() < 128) continue;
        if (c == '.' && mode == 1) continue;
        // Backspace, Enter and the control characters of shortcuts (Ctrl+C, Ctrl+V, ...).
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) continue;
        return false;
    }
    return true;
}
