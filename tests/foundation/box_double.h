#pragma once

// A stand-in for the browser user: records every box and answers questions from a script.

#include <deque>
#include <vector>

#include "foundation/boxes.h"

class RecordingSink : public MessageSink {
public:
    void showError(const MessageBoxRequest& box) override { boxes.push_back(box); }
    void showInfo(const MessageBoxRequest& box) override { boxes.push_back(box); }
    bool ask(const MessageBoxRequest& box) override {
        boxes.push_back(box);
        if (answers.empty()) return box.defaultYes;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }

    std::vector<MessageBoxRequest> boxes;
    std::deque<bool> answers;  // the user's answers to the next questions
};

// Installs a RecordingSink on the test's thread for the fixture's life.
class WithSink {
public:
    WithSink() : guard_(sink) {}
    RecordingSink sink;

private:
    ScopedMessageSink guard_;
};
