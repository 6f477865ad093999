// The names of the generated program: every identifier its blocks declare, and the counters that
// number them.
//
// Two ways to draw a name, and every declared identifier is drawn through one of them:
//   uniqueName("context")              -> "context_0", "context_1" ...   (a counter per base)
//   claimName("context_0_buffer")      -> "context_0_buffer", or a fresh name derived from it
// Both mark the name taken, so no two declarations share it, whatever names the client passed:
// an op named "x_0_param" cannot become the parameter "x_0_param_0" of an op "x" drawn before it,
// a graph named "buffer" cannot become the buffer of a contextGetBinary on the same context.
//
// A plain value (copyable), not locked: DolvanRecorder owns the one registry of the process and
// draws from it under its lock.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace dolvan {

class NameRegistry {
 public:
  NameRegistry() = default;
  // A registry whose names `taken` are in use from the start (the program frame's own).
  explicit NameRegistry(std::initializer_list<const char*> taken);

  // "<base>_<n>", n counting from 0 per base and never reset. A value whose name is taken
  // already is skipped; the counter still advances past it, so no number is handed out twice.
  std::string uniqueName(const std::string& base);
  // A name used as it stands ("<owner>_<role>"): `candidate` itself when it is free, else the
  // fresh name uniqueName(candidate). Either way the result is taken.
  std::string claimName(const std::string& candidate);
  bool isTaken(const std::string& name) const { return taken_.count(name) != 0; }

 private:
  std::unordered_map<std::string, std::uint32_t> counters_;
  std::unordered_set<std::string> taken_;
};

}  // namespace dolvan
