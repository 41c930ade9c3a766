#pragma once

class QKeyEvent;

// The key filter of the numeric fields: mode 1 lets digits, backspace, "." and Enter through, any
// other mode digits, backspace and Enter. Keys that type nothing (moving, Tab, Esc, shortcuts)
// always pass. true when the key may reach the field.
bool KeyCheck(const QKeyEvent& event, int mode);
