// File, a thin owner of a C stream, and FormattedFile, the text encoding in
// which every cached datum is written: integers as digits and a dot, strings
// between a backquote and a quote (with ' doubled), raw binary blocks, and the
// cookie. All operations return 0 on success and -1 on failure.
#pragma once

#include <sys/stat.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace korvex {

// Getc returns a character or EOF, Gets the buffer or null, Read and Write
// the number of bytes moved; every other operation returns 0 or -1.
class File {
 public:
  File() = default;
  explicit File(std::FILE* borrowed);  // not closed by this File
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  int Open(const char* path, const char* mode);
  int Close();
  bool IsOpen() const { return fp_ != nullptr; }
  int Seek(long offset, int whence);
  int Getc();
  int Ungetc(int c);
  int Putc(int c);
  char* Gets(char* buffer, int size);
  int Puts(const char* text);
  std::size_t Read(void* buffer, std::size_t size);
  std::size_t Write(const void* buffer, std::size_t size);
  __attribute__((format(printf, 2, 3))) int Printf(const char* format, ...);
  int VPrintf(const char* format, va_list args);
  int Stat(struct stat* info);
  std::FILE* stream() const { return fp_; }

 private:
  std::FILE* fp_ = nullptr;
  bool owned_ = false;
};

class FormattedFile {
 public:
  static constexpr unsigned kMaxString = 1024;
  static constexpr int kCookie = 305419896;  // 0x12345678

  FormattedFile() = default;
  explicit FormattedFile(std::FILE* borrowed);  // constructedFromPointer
  virtual ~FormattedFile() = default;
  FormattedFile(const FormattedFile&) = delete;
  FormattedFile& operator=(const FormattedFile&) = delete;

  virtual int Open(const char* path, const char* mode);
  virtual int Close();

  virtual int Write(const void* pointer);
  virtual int Read(void*& pointer);
  virtual int Write(int value);
  virtual int Read(int& value);
  virtual int Write(unsigned value);
  virtual int Read(unsigned& value);
  virtual int Write(unsigned long value);
  virtual int Read(unsigned long& value);
  virtual int Write(long value);
  virtual int Read(long& value);
  // Writes at most `max` characters of text.
  virtual int Write(const char* text, unsigned max);
  // Stores at most size - 1 characters and a terminating NUL.
  virtual int Read(char* buffer, unsigned size);

  // std::string forms of the string encoding (same bytes on file). Having no
  // terminator to make room for, ReadString keeps up to `size` characters, so
  // a text written with max == size reads back whole.
  int WriteString(const std::string& text, unsigned max = kMaxString);
  int ReadString(std::string& text, unsigned size = kMaxString);

  int WriteCookie();
  int ReadCookie();

  __attribute__((format(printf, 2, 3))) int Printf(const char* format, ...);

  // Raw binary blocks, read back by the structure that wrote them.
  int db_buffered_write(const void* data, std::size_t size);
  int db_buffered_read(void* data, std::size_t size);
  int db_buffered_write_name(const std::string& name);  // 32-bit length + bytes
  int db_buffered_read_name(std::string& name);

  File& file() { return fp_; }

 private:
  int WriteText(std::string_view text, unsigned max);

  File fp_;
};

}  // namespace korvex
