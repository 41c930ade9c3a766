/*
 * Installs itself as the message sink for its lifetime and restores the previous sink in its
 * destructor, so recorders must end in reverse order of creation. Every message is stored in shown
 * with a prefix naming its kind; Confirm answers false and YesNoCancel answers cancel.
 */
#pragma once

#include "common/messages.h"

#include <string>
#include <vector>

// Records the message boxes the code under test shows, as "info:<text>" or "error:<text>".
class MessageRecorder : public IMessageSink {
public:
    MessageRecorder() { previous_ = SetMessageSink(this); }
    ~MessageRecorder() override { SetMessageSink(previous_); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    void Info(const std::string& text) override { shown.push_back("info:" + text); }
    void Error(const std::string& text) override { shown.push_back("error:" + text); }
    bool Confirm(const std::string& text) override {
        shown.push_back("confirm:" + text);
        return false;
    }
    int YesNoCancel(const std::string& text) override {
        shown.push_back("question:" + text);
        return kAnswerCancel;
    }

    std::vector<std::string> shown;

private:
    IMessageSink* previous_;
};

// Answers Yes to every question.
class YesRecorder : public MessageRecorder {
public:
    // Records the text just as the base class does, then answers true; YesNoCancel still answers
    // cancel.
    bool Confirm(const std::string& text) override {
        MessageRecorder::Confirm(text);
        return true;
    }
};
