// The velocimetro server's address answer (whatsmyip), decoded as the
// measurement does.
#include "fuzz_input.h"
#include "velocimetro/phases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)kavrilo::velocimetro::decodeAddressAnswer(kavrilo::fuzz::text(data, size));
  return 0;
}
