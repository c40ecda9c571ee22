#pragma once

#include <string_view>

namespace kavrilo::platform {

// Writes all of `bytes` to `fd`, retrying short writes and EINTR. Returns 0,
// or the errno of the write that failed. A write past the file-size limit
// (`ulimit -f`) fails with EFBIG instead of ending the process with SIGXFSZ,
// so that the caller can remove what it was writing.
int WriteAll(int fd, std::string_view bytes);

}  // namespace kavrilo::platform
