#include "platform/message_window.h"

#include <cstdio>
#include <cstring>

void showMessageWindow(const char* title, const char* text) {
    if (showPlatformMessageWindow(title, text)) return;
    // A window that could not be shown would never be dismissed: say it here.
    std::fputs(text, stderr);
    const std::size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] != '\n') std::fputc('\n', stderr);
}
