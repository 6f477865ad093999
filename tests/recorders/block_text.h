// The expected text of a recorded block, as the recorder tests write it: one string a line.
#pragma once

#include <initializer_list>
#include <string>

namespace dolvan_test {

// The lines of a block's text, each indented by three spaces ("" is an empty line); with
// `closing`, the block's final empty line.
inline std::string linesOf(std::initializer_list<std::string> lines, bool closing = false) {
  std::string text;
  for (const std::string& line : lines) text += line.empty() ? "\n" : "   " + line + "\n";
  return closing ? text + "\n" : text;
}

// The text of one whole block: its lines, then its closing empty line.
inline std::string blockOf(std::initializer_list<std::string> lines) {
  return linesOf(lines, /*closing=*/true);
}

}  // namespace dolvan_test
