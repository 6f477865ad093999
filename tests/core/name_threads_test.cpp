// Names drawn by host threads at once, without the call lock (each recorder operation locks
// itself): no name is handed out twice. Run under ThreadSanitizer (label "threads").
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/dolvan_recorder.h"

namespace {

using dolvan::DolvanRecorder;

constexpr int kThreads = 8;
constexpr int kDrawsPerThread = 200;

TEST(NameThreads, ClaimsAndDrawsOfOneNameNeverMeet) {
  std::vector<std::vector<std::string>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&drawn, t] {
      DolvanRecorder& recorder = DolvanRecorder::getInstance();
      for (int i = 0; i < kDrawsPerThread; ++i) {
        // "n_<k>" is both what uniqueName("n") draws and what a claim of "n" derives.
        drawn[t].push_back(i % 2 == 0 ? recorder.claimName("n") : recorder.uniqueName("n"));
        drawn[t].push_back(recorder.claimName("n_" + std::to_string(i)));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> all;
  for (const std::vector<std::string>& names : drawn) all.insert(names.begin(), names.end());
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kDrawsPerThread * 2));
}

}  // namespace
