// Long passes over the log (the index, a day's load, a viewer's reads, a search) look
// between their blocks whether the program must stop, so that a termination signal that
// came is acted on at once. The program sets the check; without one nothing is looked at.
#pragma once

namespace kdw {

using PassCheck = void (*)();

// Sets the check and returns the one it replaces.
PassCheck setPassCheck(PassCheck check);
void checkPass();

// While one lives, checkPass() does nothing on its thread. A thread that helps with a pass
// leaves the check to the thread that started it: the check may give the terminal back and end
// the process, which only one thread may do, and not while another draws.
class PassCheckLeftToStarter {
 public:
  PassCheckLeftToStarter();
  ~PassCheckLeftToStarter();
  PassCheckLeftToStarter(const PassCheckLeftToStarter&) = delete;
  PassCheckLeftToStarter& operator=(const PassCheckLeftToStarter&) = delete;

 private:
  bool previous_;
};

}  // namespace kdw
