// A growable text buffer with printf-style appending, used to compose every
// multi-line message before it is reported.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace korvex {

// Collects formatted text in one growing string. The variadic Append and the free function Format
// both pass their arguments to AppendV, which measures the result before writing it, so no length
// limit applies. The appending methods return the buffer, which lets calls be chained.
class StringBuffer {
 public:
  __attribute__((format(printf, 2, 3))) StringBuffer& Append(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendV(format, args);
    va_end(args);
    return *this;
  }

  StringBuffer& AppendV(const char* format, va_list args) {
    // Formatting takes two passes and a va_list can be walked only once, so the measuring pass
    // gets a copy.
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // An empty result or a formatting error (negative) leaves the text as it was.
    if (needed > 0) {
      const std::size_t old_size = text_.size();
      // vsnprintf also writes a NUL, so one extra character is made and then cut off: "abc" after
      // 5 characters resizes to 9, then to 8.
      text_.resize(old_size + static_cast<std::size_t>(needed) + 1);
      std::vsnprintf(text_.data() + old_size, static_cast<std::size_t>(needed) + 1, format, args);
      text_.resize(old_size + static_cast<std::size_t>(needed));
    }
    return *this;
  }

  StringBuffer& Append(const std::string& text) {
    text_ += text;
    return *this;
  }

  const std::string& str() const { return text_; }
  bool empty() const { return text_.empty(); }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

// printf into a new std::string.
__attribute__((format(printf, 1, 2))) inline std::string Format(const char* format, ...) {
  StringBuffer buffer;
  va_list args;
  va_start(args, format);
  buffer.AppendV(format, args);
  va_end(args);
  return buffer.str();
}

}  // namespace korvex
