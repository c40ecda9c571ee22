#pragma once

// Include from exactly one source file of a test binary that runs in-process
// loopback servers under ThreadSanitizer. The server library is a prebuilt,
// uninstrumented shared object: the reference counts and locks inside it are
// invisible to the sanitizer, which then reports the handing over of its own
// buffers between its worker threads as races. Only reports whose stack runs
// through that library are dropped; the code under test stays fully checked.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }
