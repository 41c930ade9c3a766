#pragma once

#include <string>

// Message boxes for code below the windows. The GUI installs a sink that shows the real boxes;
// tests install their own. Without a sink (programs without windows) the text goes to the trace
// and every question is answered No.

// Answers of ShowYesNoCancel (the values of the common dialog results).
enum MessageAnswer : int {
    kAnswerCancel = 2,
    kAnswerYes = 6,
    kAnswerNo = 7,
};

class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    virtual void Info(const std::string& text) = 0;
    virtual void Error(const std::string& text) = 0;
    // true on Yes.
    virtual bool Confirm(const std::string& text) = 0;
    // kAnswerYes, kAnswerNo or kAnswerCancel.
    virtual int YesNoCancel(const std::string& text) = 0;
};

// Installs sink (or none with nullptr) and returns the one installed before. The sink must outlive
// its installation; it is called on the thread that shows the message.
IMessageSink* SetMessageSink(IMessageSink* sink);
IMessageSink* GetMessageSink();

// Information box, one Yes button.
void ShowInfo(const std::string& text);
// Error box, one Yes button.
void ShowError(const std::string& text);
// Confirmation with Yes and No; true on Yes.
bool ShowConfirm(const std::string& text);
// Confirmation with Yes, No and Cancel; the button chosen.
int ShowYesNoCancel(const std::string& text);
