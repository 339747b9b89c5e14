#include "log/pass_check.h"

namespace kdw {
namespace {

PassCheck passCheck = nullptr;

}  // namespace

PassCheck setPassCheck(PassCheck check) {
  const PassCheck previous = passCheck;
  passCheck = check;
  return previous;
}

void checkPass() {
  if (passCheck) passCheck();
}

}  // namespace kdw
