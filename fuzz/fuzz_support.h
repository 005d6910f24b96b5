// Shared by the fuzz targets: one fake device for the whole run, a reader over the fuzzer's
// bytes, and the check that a call writes nothing on the system process's stdout and stderr.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sanitizer/common_interface_defs.h>

#include <string>

#include "sim/device_root.h"

namespace zangt::fuzz {

// Made on first use, removed at exit.
inline sim::DeviceRoot &device() {
  static sim::DeviceRoot root;
  return root;
}

// Takes values off the front of the input; once it is used up, every value is 0 or empty.
class Bytes {
 public:
  Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return size_ == 0; }
  uint8_t byte() {
    if (!size_) return 0;
    --size_;
    return *data_++;
  }
  int32_t int32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | byte();
    return static_cast<int32_t>(value);
  }
  // A length byte, then that many bytes; 255 asks for a long text, so that the 1023-byte cut
  // and the 127-byte package limit are reached often.
  std::string text() {
    size_t length = byte();
    if (length == 255) length = 900 + byte() * 8;
    std::string out(reinterpret_cast<const char *>(data_), length < size_ ? length : size_);
    data_ += out.size();
    size_ -= out.size();
    if (out.size() < length && !out.empty()) {
      while (out.size() < length) out += out.substr(0, length - out.size());
    }
    return out;
  }
  std::string rest() {
    std::string out(reinterpret_cast<const char *>(data_), size_);
    data_ += size_;
    size_ = 0;
    return out;
  }

 private:
  const uint8_t *data_;
  size_t size_;
};

// Runs `call` with file descriptors 1 and 2 on a scratch file, and stops the run if it wrote a
// byte there: whatever the input, a load must not write on the system process's stdout or stderr.
// The sanitizers keep reporting on the real stderr meanwhile.
template <typename Call>
void mustWriteNothing(Call call) {
  static const int scratch = memfd_create("fuzz-output", MFD_CLOEXEC);
  static const int out = dup(STDOUT_FILENO), err = dup(STDERR_FILENO);
  static const bool reporting = [] {
    __sanitizer_set_report_fd(reinterpret_cast<void *>(static_cast<intptr_t>(err)));
    return true;
  }();
  (void)reporting;
  fflush(stdout);
  fflush(stderr);
  if (ftruncate(scratch, 0) != 0 || lseek(scratch, 0, SEEK_SET) != 0) __builtin_trap();
  dup2(scratch, STDOUT_FILENO);
  dup2(scratch, STDERR_FILENO);
  call();
  fflush(stdout);
  fflush(stderr);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  struct stat written;
  if (fstat(scratch, &written) != 0 || written.st_size == 0) return;
  // What was written, on the real stderr, then the stop.
  char head[512];
  ssize_t got = pread(scratch, head, sizeof head, 0);
  if (got > 0) (void)!write(err, head, static_cast<size_t>(got));
  __builtin_trap();
}

}  // namespace zangt::fuzz
