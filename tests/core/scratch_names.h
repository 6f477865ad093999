// ScratchNames: the recorder's names as they were, put back at the end of the scope.
//
// Every name a printer or recorder draws stays taken for the rest of the process, so printing
// the same block twice gives the second one derived names. A test that prints blocks off the
// record (a table of cases under one name, or the expected text of a block before the call that
// records it) holds a ScratchNames around each print: what is drawn inside is given back
// afterwards, as if each print were the first of its program.
#pragma once

#include "core/dolvan_recorder.h"
#include "core/name_registry.h"

namespace dolvan_test {

class ScratchNames {
 public:
  ScratchNames() : saved_(dolvan::DolvanRecorder::getInstance().nameRegistry()) {}
  ~ScratchNames() { dolvan::DolvanRecorder::getInstance().nameRegistry() = saved_; }
  ScratchNames(const ScratchNames&) = delete;
  ScratchNames& operator=(const ScratchNames&) = delete;

 private:
  dolvan::NameRegistry saved_;
};

}  // namespace dolvan_test
