// The files of the kept-index folder: each a run of fixed-size fields and counted byte strings
// closed by a checksum, read back only when whole, from a folder of the user's alone, written
// under a temporary name and renamed so that no reader ever sees half of one, never through a
// symbolic link. The folder keeps the most recently used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "log/log_stream.h"

namespace kdw::kept {

// Every kept file's name starts and ends so; the folder's count of the most recent takes in
// every such file, whatever it holds.
inline constexpr char kPrefix[] = "log-";
inline constexpr char kSuffix[] = ".kdw2idx";

// 64-bit FNV-1a: it tells a file cut short or spoilt by accident, not one made to deceive.
std::uint64_t checksum(std::string_view bytes, std::uint64_t h = 14695981039346656037ull);

class Writer {
 public:
  template <class T>
  void put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    out_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void bytes(std::string_view text) {
    put(std::uint32_t(text.size()));
    out_.append(text);
  }
  // The bytes with their checksum after them.
  std::string take() {
    put(checksum(out_));
    return std::move(out_);
  }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  template <class T>
  bool get(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (in_.size() - at_ < sizeof value) return false;
    std::memcpy(&value, in_.data() + at_, sizeof value);
    at_ += sizeof value;
    return true;
  }
  // A counted string of at most `most` bytes: a count beyond it, or beyond the bytes left,
  // allocates nothing.
  template <class Bytes>
  bool bytes(Bytes& text, std::size_t most) {
    std::uint32_t size = 0;
    if (!get(size) || size > most || in_.size() - at_ < size) return false;
    const auto* from = reinterpret_cast<const typename Bytes::value_type*>(in_.data() + at_);
    text.assign(from, from + size);
    at_ += size;
    return true;
  }
  bool atEnd() const { return at_ == in_.size(); }
  std::size_t left() const { return in_.size() - at_; }

 private:
  std::string_view in_;
  std::size_t at_ = 0;
};

// The body of `bytes` when they end in its checksum, else nothing.
bool checked(std::string_view bytes, std::string_view& body);

// `size` bytes of the file open at `fd` from `at`, fewer at its end or where a read fails.
std::string bytesAt(int fd, FileOffset at, std::size_t size);

// The folder, made where it is missing when `make`, opened only when it is a directory of this
// user's that no one else may write: a kept file is read back as trusted input. -1 otherwise.
int openFolder(const std::string& folder, bool make);
// The bytes of the kept file `name` in the folder open at `dir`: a regular file of this user's,
// of a sane size; empty otherwise. A file read is marked as used.
std::string readKept(int dir, const std::string& name);
// Puts `bytes` in place as the kept file `name`, mode 0600, whole or not at all.
bool writeKept(int dir, const std::string& name, std::string_view bytes);
// Removes the least recently used kept files beyond the folder's count.
void removeLeastRecent(int dir);

}  // namespace kdw::kept
