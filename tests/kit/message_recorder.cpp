/*
 * Every message goes to one process-wide list that grows until a caller empties it.
 */
#include "kit/message_recorder.h"

#include "platform/message_window.h"

std::vector<ShownMessage>& shownMessages() {
    static std::vector<ShownMessage> messages;
    return messages;
}

void showMessageWindow(const char* title, const char* text) { shownMessages().push_back({title, text}); }
