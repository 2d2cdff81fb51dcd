// File and FormattedFile: the stream owner and the text encoding of cached data.
#include "util/formatted_file.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <limits>

namespace korvex {

// ---- File ----

File::File(std::FILE* borrowed) : fp_(borrowed), owned_(false) {}

// The result of Close is lost here, so a writer that must know whether its last data arrived calls
// Close itself.
File::~File() { Close(); }

int File::Open(const char* path, const char* mode) {
  // The previous stream is given up first, even when the arguments then turn out to be null or the
  // new file cannot be opened.
  Close();
  if (path == nullptr || mode == nullptr) return -1;
  fp_ = std::fopen(path, mode);
  owned_ = fp_ != nullptr;
  return fp_ != nullptr ? 0 : -1;
}

int File::Close() {
  if (fp_ == nullptr) return -1;
  std::FILE* fp = fp_;
  const bool owned = owned_;
  // The members are cleared before the stream is closed, because a stream is gone after fclose
  // even if that fails, and a second Close must not touch it.
  fp_ = nullptr;
  owned_ = false;
  // A borrowed stream is only flushed and stays open for its owner.
  if (!owned) return std::fflush(fp) == 0 ? 0 : -1;
  return std::fclose(fp) == 0 ? 0 : -1;
}

int File::Seek(long offset, int whence) {
  if (fp_ == nullptr) return -1;
  return std::fseek(fp_, offset, whence) == 0 ? 0 : -1;
}

int File::Getc() { return fp_ == nullptr ? EOF : std::fgetc(fp_); }

int File::Ungetc(int c) {
  if (fp_ == nullptr || c == EOF) return -1;
  // The C library promises room for just one pushed-back character; the readers below never return
  // more than one between reads.
  return std::ungetc(c, fp_) == EOF ? -1 : 0;
}

int File::Putc(int c) {
  if (fp_ == nullptr) return -1;
  return std::fputc(c, fp_) == EOF ? -1 : 0;
}

char* File::Gets(char* buffer, int size) {
  if (fp_ == nullptr || buffer == nullptr || size <= 0) return nullptr;
  return std::fgets(buffer, size, fp_);
}

int File::Puts(const char* text) {
  if (fp_ == nullptr || text == nullptr) return -1;
  return std::fputs(text, fp_) == EOF ? -1 : 0;
}

std::size_t File::Read(void* buffer, std::size_t size) {
  if (fp_ == nullptr || buffer == nullptr) return 0;
  // With elements of size 1 the result counts bytes, so callers can tell a short read.
  return std::fread(buffer, 1, size, fp_);
}

std::size_t File::Write(const void* buffer, std::size_t size) {
  if (fp_ == nullptr || buffer == nullptr) return 0;
  return std::fwrite(buffer, 1, size, fp_);
}

int File::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = VPrintf(format, args);
  va_end(args);
  return result;
}

int File::VPrintf(const char* format, va_list args) {
  if (fp_ == nullptr) return -1;
  return std::vfprintf(fp_, format, args) < 0 ? -1 : 0;
}

int File::Stat(struct stat* info) {
  if (fp_ == nullptr || info == nullptr) return -1;
  // fstat sees the file as the system has it; bytes still in the stream's buffer are not in its
  // size.
  return fstat(fileno(fp_), info) == 0 ? 0 : -1;
}

// ---- FormattedFile ----

namespace {

// The end mark separates neighbouring items: 4 and 2 are written as "4.2.", but 42 as "42.".
constexpr char kIntegerEnd = '.';
constexpr char kStringStart = '`';
constexpr char kStringEnd = '\'';

// Reads "[+-]digits." into a sign and a magnitude; fails on anything else,
// on the end of the file, and on magnitudes beyond 64 bits.
int ReadInteger(File& file, bool& negative, std::uint64_t& magnitude) {
  negative = false;
  magnitude = 0;
  int c = file.Getc();
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = file.Getc();
  }
  int digits = 0;
  for (; c >= '0' && c <= '9'; c = file.Getc(), ++digits) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the magnitude cannot wrap. After 1844674407370955161 a digit 5
    // still fits and gives the 64-bit maximum, while a 6 is refused.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return -1;
    magnitude = magnitude * 10 + digit;
  }
  if (digits == 0 || c != kIntegerEnd) {
    // The character that stopped the reading goes back for the next read; the sign and digits
    // before it are used up.
    if (c != EOF) file.Ungetc(c);
    return -1;
  }
  return 0;
}

// Reads an integer item into T, failing when the value does not fit.
template <typename T>
int ReadAs(File& file, T& value) {
  bool negative = false;
  std::uint64_t magnitude = 0;
  if (ReadInteger(file, negative, magnitude) != 0) return -1;
  if (negative) {
    // "-0." is accepted for unsigned types as well, and magnitude - 1 below cannot wrap.
    if (magnitude == 0) {
      value = 0;
      return 0;
    }
    // The magnitude of the smallest value of a signed type is max + 1.
    if constexpr (std::numeric_limits<T>::is_signed) {
      const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + 1;
      if (magnitude > limit) return -1;
      // Negating magnitude - 1 and then subtracting 1 avoids overflow at the lower end. For a
      // 32-bit int, 2147483648 becomes -2147483647 - 1.
      value = static_cast<T>(-static_cast<std::int64_t>(magnitude - 1) - 1);
      return 0;
    } else {
      return -1;
    }
  }
  // A value out of range fails and leaves the caller's variable unchanged, although the item has
  // been read past.
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return -1;
  value = static_cast<T>(magnitude);
  return 0;
}

}  // namespace

FormattedFile::FormattedFile(std::FILE* borrowed) : fp_(borrowed) {}

int FormattedFile::Open(const char* path, const char* mode) { return fp_.Open(path, mode); }

int FormattedFile::Close() { return fp_.Close(); }

int FormattedFile::Write(const void* pointer) {
  return Write(static_cast<long>(reinterpret_cast<std::intptr_t>(pointer)));
}

int FormattedFile::Read(void*& pointer) {
  std::intptr_t value = 0;
  if (ReadAs(fp_, value) != 0) return -1;
  pointer = reinterpret_cast<void*>(value);
  return 0;
}

// The integer overloads share one encoding, so an item may be read as another type if the value
// fits: 3000000000 written as unsigned fails when read as a 32-bit int.
int FormattedFile::Write(int value) { return fp_.Printf("%d%c", value, kIntegerEnd); }
int FormattedFile::Read(int& value) { return ReadAs(fp_, value); }
int FormattedFile::Write(unsigned value) { return fp_.Printf("%u%c", value, kIntegerEnd); }
int FormattedFile::Read(unsigned& value) { return ReadAs(fp_, value); }
int FormattedFile::Write(unsigned long value) { return fp_.Printf("%lu%c", value, kIntegerEnd); }
int FormattedFile::Read(unsigned long& value) { return ReadAs(fp_, value); }
int FormattedFile::Write(long value) { return fp_.Printf("%ld%c", value, kIntegerEnd); }
int FormattedFile::Read(long& value) { return ReadAs(fp_, value); }

int FormattedFile::Write(const char* text, unsigned max) {
  // A null text is written as an empty string, and reading does not tell the two apart.
  return WriteText(text == nullptr ? std::string_view() : std::string_view(text), max);
}

int FormattedFile::Read(char* buffer, unsigned size) {
  if (buffer == nullptr || size == 0) return -1;
  std::string text;
  // One place is kept for the closing zero, which copy below does not add. Longer text is cut, but
  // the whole item is consumed.
  if (ReadString(text, size - 1) != 0) return -1;
  text.copy(buffer, text.size());
  buffer[text.size()] = '\0';
  return 0;
}

int FormattedFile::WriteString(const std::string& text, unsigned max) {
  return WriteText(text, max);
}

int FormattedFile::WriteText(std::string_view text, unsigned max) {
  if (fp_.Putc(kStringStart) != 0) return -1;
  // max limits the characters taken from the text; doubled quotes in the file do not count.
  const std::size_t length = std::min<std::size_t>(text.size(), max);
  for (std::size_t i = 0; i < length; ++i) {
    // A quote inside the text is doubled so that it does not look like the end: don't is stored as
    // `don''t'.
    if (text[i] == kStringEnd && fp_.Putc(kStringEnd) != 0) return -1;
    if (fp_.Putc(static_cast<unsigned char>(text[i])) != 0) return -1;
  }
  return fp_.Putc(kStringEnd);
}

int FormattedFile::ReadString(std::string& text, unsigned size) {
  text.clear();
  if (fp_.Getc() != kStringStart) return -1;
  for (;;) {
    int c = fp_.Getc();
    if (c == EOF) return -1;
    if (c == kStringEnd) {
      // One character of look-ahead decides: a second quote means a quote in the text, and one of
      // the pair is kept below. Anything else belongs to the next item and goes back. The end of
      // the file right after the closing quote is still success.
      const int next = fp_.Getc();
      if (next != kStringEnd) {
        if (next != EOF) fp_.Ungetc(next);
        return 0;
      }
    }
    // Characters beyond the room are read past but not kept.
    if (text.size() < size) text.push_back(static_cast<char>(c));
  }
}

int FormattedFile::WriteCookie() { return Write(kCookie); }

int FormattedFile::ReadCookie() {
  int value = 0;
  if (Read(value) != 0) return -1;
  // The cookie is an ordinary integer item and is consumed even when its value is wrong.
  return value == kCookie ? 0 : -1;
}

int FormattedFile::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = fp_.VPrintf(format, args);
  va_end(args);
  return result;
}

int FormattedFile::db_buffered_write(const void* data, std::size_t size) {
  // Nothing to write is a success without touching the stream, so data may be null then.
  if (size == 0) return 0;
  return fp_.Write(data, size) == size ? 0 : -1;
}

int FormattedFile::db_buffered_read(void* data, std::size_t size) {
  if (size == 0) return 0;
  return fp_.Read(data, size) == size ? 0 : -1;
}

int FormattedFile::db_buffered_write_name(const std::string& name) {
  // The length must fit the four-byte field in front of the name.
  if (name.size() > std::numeric_limits<std::uint32_t>::max()) return -1;
  const auto length = static_cast<std::uint32_t>(name.size());
  // Lowest byte first, whatever the machine's own order: length 300 is stored as 44, 1, 0, 0.
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
      static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
  if (db_buffered_write(bytes, sizeof bytes) != 0) return -1;
  return db_buffered_write(name.data(), name.size());
}

int FormattedFile::db_buffered_read_name(std::string& name) {
  name.clear();
  unsigned char bytes[4];
  if (db_buffered_read(bytes, sizeof bytes) != 0) return -1;
  // Each byte is widened before the shift, since a byte of 128 or more shifted by 24 would not fit
  // a signed 32-bit int.
  const std::uint32_t length = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
                               (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
  // Read in chunks so that a corrupt length fails at the end of the file
  // instead of reserving gigabytes first.
  char chunk[4096];
  for (std::uint32_t left = length; left > 0;) {
    // A length of 5000 is read as 4096 and then 904 bytes. If a later chunk fails, name keeps the
    // chunks already read.
    const std::size_t want = std::min<std::size_t>(left, sizeof chunk);
    if (db_buffered_read(chunk, want) != 0) return -1;
    name.append(chunk, want);
    left -= static_cast<std::uint32_t>(want);
  }
  return 0;
}

}  // namespace korvex
