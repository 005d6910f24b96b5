// Shared by the fuzz targets: one fake device for the whole run, and a reader over the
// fuzzer's bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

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

}  // namespace zangt::fuzz
