// A host log callback for the tests: it formats every message it receives and keeps it with its
// level and time stamp. Each test process starts with an empty list.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "VylInterface.h"

namespace dolvan_test {

struct ReceivedMessage {
  std::string text;
  std::int32_t level;
  std::uint64_t timestamp;
};

inline std::mutex& receivedMutex() {
  static std::mutex mutex;
  return mutex;
}

inline std::vector<ReceivedMessage>& receivedMessages() {
  static std::vector<ReceivedMessage> messages;
  return messages;
}

inline std::vector<ReceivedMessage> takeReceived() {
  std::lock_guard<std::mutex> lock(receivedMutex());
  std::vector<ReceivedMessage> taken;
  taken.swap(receivedMessages());
  return taken;
}

inline void recordingCallback(const char* format, VylLog_Level_t level, std::uint64_t timestamp,
                              va_list args) {
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  std::lock_guard<std::mutex> lock(receivedMutex());
  receivedMessages().push_back({text, static_cast<std::int32_t>(level), timestamp});
}

// A second callback, to tell two loggers apart: it records the text with a "second:" mark.
inline void secondRecordingCallback(const char* format, VylLog_Level_t level,
                                    std::uint64_t timestamp, va_list args) {
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  std::lock_guard<std::mutex> lock(receivedMutex());
  receivedMessages().push_back(
      {std::string("second:") + text, static_cast<std::int32_t>(level), timestamp});
}

}  // namespace dolvan_test
