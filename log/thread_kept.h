// ThreadKept<T>: one T for each thread, made on the thread's first use and kept until it ends, for
// memory that a thread reuses from call to call (a writer's buffers, a block's list of data runs,
// the printers' scratch strings) instead of allocating it again for every call.
//
// get() answers null once the thread's exit-time destructors have destroyed its T: code that runs
// from another thread_local destructor after that (a recording made at thread exit) does without
// and makes its own. The flag that tells this is trivially destructible, so it stays readable.
#pragma once

namespace dolvan {

template <typename T>
class ThreadKept {
 public:
  // The calling thread's T, or null at the end of the thread's exit (see above).
  static T* get() {
    if (gone()) return nullptr;
    thread_local Holder holder;
    return &holder.value;
  }

 private:
  struct Holder {
    T value;
    ~Holder() { gone() = true; }
  };
  static bool& gone() {
    thread_local bool flag = false;
    return flag;
  }
};

}  // namespace dolvan
