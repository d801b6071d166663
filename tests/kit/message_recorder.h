// Stands in for the message window: records what would have been shown.
#pragma once

#include <ostream>
#include <string>
#include <vector>

struct ShownMessage {
    std::string title, text;
    bool operator==(const ShownMessage& other) const { return title == other.title && text == other.text; }
};

inline void PrintTo(const ShownMessage& message, std::ostream* out) {
    *out << message.title << ": \"" << message.text << "\"";
}

std::vector<ShownMessage>& shownMessages();
