#pragma once

#include "common/messages.h"

// The message boxes of the program with windows: each box is modal over the active window, with
// the program's own button texts.
class CMessageBoxSink : public IMessageSink {
public:
    void Info(const std::string& text) override;
    void Error(const std::string& text) override;
    bool Confirm(const std::string& text) override;
    int YesNoCancel(const std::string& text) override;
};
