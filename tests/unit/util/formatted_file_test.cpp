// The text encoding of cached data: integers, strings, the cookie and raw
// blocks, written exactly and read strictly.
#include "util/formatted_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "scratch_file.h"

namespace korvex {
namespace {

using testing::ScratchFile;

// The expected text gives long and unsigned long their 64-bit limits, so this test holds only
// where long has 64 bits.
TEST(FormattedFile, IntegersAreDigitsAndADot) {
  ScratchFile scratch;
  FormattedFile& file = scratch.file();
  // The type of each argument picks the overload, yet all of them write the same digits and dot.
  // The type is not recorded in the file, so a reader has to ask for the items in the order they
  // were written.
  ASSERT_EQ(file.Write(42), 0);
  ASSERT_EQ(file.Write(-3), 0);
  ASSERT_EQ(file.Write(0u), 0);
  ASSERT_EQ(file.Write(4294967295u), 0);
  ASSERT_EQ(file.Write(LONG_MIN), 0);
  ASSERT_EQ(file.Write(ULONG_MAX), 0);
  ASSERT_EQ(file.Write(INT_MIN), 0);
  EXPECT_EQ(scratch.Contents(),
            "42.-3.0.4294967295.-9223372036854775808.18446744073709551615.-2147483648.");

  // Each start value differs from the first value read into it, so a Read that returned 0 without
  // storing anything would show. That is why u begins at 1: its first item is 0.
  int i = 0;
  unsigned u = 1;
  long l = 0;
  unsigned long ul = 0;
  ASSERT_EQ(file.Read(i), 0);
  EXPECT_EQ(i, 42);
  ASSERT_EQ(file.Read(i), 0);
  EXPECT_EQ(i, -3);
  ASSERT_EQ(file.Read(u), 0);
  EXPECT_EQ(u, 0u);
  ASSERT_EQ(file.Read(u), 0);
  EXPECT_EQ(u, 4294967295u);
  ASSERT_EQ(file.Read(l), 0);
  EXPECT_EQ(l, LONG_MIN);
  ASSERT_EQ(file.Read(ul), 0);
  EXPECT_EQ(ul, ULONG_MAX);
  ASSERT_EQ(file.Read(i), 0);
  EXPECT_EQ(i, INT_MIN);
  EXPECT_EQ(file.Read(i), -1);  // end of file
}

TEST(FormattedFile, ReadingIntegersAcceptsASignAndRejectsEverythingElse) {
  // The value column counts only in rows whose result is 0. The dot is part of the item, so "12"
  // at the end of the file fails just as "12," does, and neither blanks nor a second sign are
  // skipped. The limits are exact: 2147483647 is read and 2147483648 is refused.
  const struct {
    const char* text;
    int result;
    int value;
  } cases[] = {
      {"+7.", 0, 7},
      {"-0.", 0, 0},
      {"007.", 0, 7},
      {"2147483647.", 0, INT_MAX},
      {"-2147483648.", 0, INT_MIN},
      {"2147483648.", -1, 0},
      {"-2147483649.", -1, 0},
      {"99999999999999999999999.", -1, 0},  // beyond any integer type
      {"12", -1, 0},
      {"12,", -1, 0},
      {".", -1, 0},
      {"+.", -1, 0},
      {"-", -1, 0},
      {" 1.", -1, 0},
      {"1 .", -1, 0},
      {"--1.", -1, 0},
      {"x1.", -1, 0},
      {"", -1, 0},
  };
  for (const auto& c : cases) {
    ScratchFile scratch(c.text);
    int value = 0;
    // The text is printed between quotes so that the empty case and the one with a leading blank
    // can be told apart in a failure message.
    EXPECT_EQ(scratch.file().Read(value), c.result) << '"' << c.text << '"';
    // What a failed Read leaves in the variable is not checked, so callers cannot take a rule
    // about it from here.
    if (c.result == 0) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// A negative item must fail instead of wrapping round to 4294967295, and 4294967296 is one more
// than a 32-bit unsigned can hold. The second value gets a file of its own, so the test does not
// depend on where a failed read leaves the stream.
TEST(FormattedFile, UnsignedItemsRejectNegativeValues) {
  ScratchFile scratch("-1.4294967296.");
  unsigned u = 0;
  EXPECT_EQ(scratch.file().Read(u), -1);
  ScratchFile big("4294967296.");
  EXPECT_EQ(big.file().Read(u), -1);
}

// A string opens with a backquote and closes with a single quote. A single quote inside is
// doubled, while a backquote inside is written as it is.
TEST(FormattedFile, StringsDoubleQuotesAndStopAtTheMaximum) {
  ScratchFile scratch;
  FormattedFile& file = scratch.file();
  ASSERT_EQ(file.Write("it's", 1024), 0);
  ASSERT_EQ(file.Write("abcdef", 3), 0);
  ASSERT_EQ(file.Write("", 1024), 0);
  // The maximum counts characters of the source, before doubling: one quote is taken from the two,
  // and it appears in the file as two quotes ahead of the closing one.
  ASSERT_EQ(file.Write("''", 1), 0);
  ASSERT_EQ(file.WriteString(std::string("back`tick")), 0);
  EXPECT_EQ(scratch.Contents(), "`it''s'`abc'`'`'''`back`tick'");

  std::string text;
  ASSERT_EQ(file.ReadString(text), 0);
  EXPECT_EQ(text, "it's");
  ASSERT_EQ(file.ReadString(text), 0);
  EXPECT_EQ(text, "abc");
  ASSERT_EQ(file.ReadString(text), 0);
  EXPECT_EQ(text, "");
  ASSERT_EQ(file.ReadString(text), 0);
  EXPECT_EQ(text, "'");
  ASSERT_EQ(file.ReadString(text), 0);
  EXPECT_EQ(text, "back`tick");
}

TEST(FormattedFile, ReadIntoABufferKeepsSizeMinusOneCharactersAndConsumesTheRest) {
  ScratchFile scratch("`abcdef'5.");
  // The buffer starts without a terminator, so the match with "abc" shows that Read stores one
  // itself, in the fourth place.
  char buffer[4] = {'x', 'x', 'x', 'x'};
  ASSERT_EQ(scratch.file().Read(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "abc");
  // The integer can be read only if "def" and the closing quote were consumed along with the part
  // that did not fit.
  int next = 0;
  ASSERT_EQ(scratch.file().Read(next), 0);
  EXPECT_EQ(next, 5);
}

TEST(FormattedFile, MaximumLengthTextsRoundTripWhole) {
  const std::string name(FormattedFile::kMaxString, 'n');
  ScratchFile scratch;
  // WriteString cuts at kMaxString without reporting it: the result is 0 although "tail" is
  // dropped.
  ASSERT_EQ(scratch.file().WriteString(name + "tail"), 0);
  // The stream stands behind the written text, so it must go back to the start before the read.
  // Tests that call Contents() first can read straight away.
  scratch.Rewind();
  std::string read;
  ASSERT_EQ(scratch.file().ReadString(read), 0);
  EXPECT_EQ(read, name);
}

TEST(FormattedFile, DamagedStringsFail) {
  // In the last text the two quotes stand for one quote of data, so the closing quote is still
  // missing.
  for (const char* text : {"", "abc'", "'abc'", "`abc", "`", "`it''"}) {
    ScratchFile scratch(text);
    std::string read;
    EXPECT_EQ(scratch.file().ReadString(read), -1) << text;
    char buffer[8];
    // A fresh file is needed because the first read has already consumed part of the other one.
    ScratchFile again(text);
    EXPECT_EQ(again.file().Read(buffer, sizeof buffer), -1) << text;
  }
}

// After a quote the reader must know whether a second one follows, which would make it data. Here
// the file ends instead, and that has to count as a closed string, not as an error.
TEST(FormattedFile, AStringEndingTheFileIsComplete) {
  ScratchFile scratch("`last'");
  std::string text;
  ASSERT_EQ(scratch.file().ReadString(text), 0);
  EXPECT_EQ(text, "last");
}

TEST(FormattedFile, PointersRoundTripAsIntegers) {
  int target = 0;
  ScratchFile scratch;
  ASSERT_EQ(scratch.file().Write(static_cast<const void*>(&target)), 0);
  ASSERT_EQ(scratch.file().Write(static_cast<const void*>(nullptr)), 0);
  const std::string contents = scratch.Contents();
  // A pointer is written as the decimal value of its address, null as 0, so it means something
  // only to the process that wrote it.
  EXPECT_EQ(contents, std::to_string(reinterpret_cast<std::intptr_t>(&target)) + ".0.");
  void* pointer = nullptr;
  ASSERT_EQ(scratch.file().Read(pointer), 0);
  EXPECT_EQ(pointer, &target);
  ASSERT_EQ(scratch.file().Read(pointer), 0);
  EXPECT_EQ(pointer, nullptr);
}

TEST(FormattedFile, Cookie) {
  ScratchFile scratch;
  ASSERT_EQ(scratch.file().WriteCookie(), 0);
  EXPECT_EQ(scratch.Contents(), "305419896.");
  EXPECT_EQ(scratch.file().ReadCookie(), 0);
  // The cookie is a decimal item like any other integer. The last text is the same number in
  // hexadecimal and fails because an x follows the first digit.
  for (const char* text : {"305419897.", "", "0x12345678."}) {
    ScratchFile other(text);
    EXPECT_EQ(other.file().ReadCookie(), -1) << text;
  }
}

TEST(FormattedFile, RawBlocksAndNames) {
  ScratchFile scratch;
  FormattedFile& file = scratch.file();
  const std::int32_t word = 0x01020304;
  ASSERT_EQ(file.db_buffered_write(&word, sizeof word), 0);
  ASSERT_EQ(file.db_buffered_write_name("abc"), 0);
  ASSERT_EQ(file.db_buffered_write_name(""), 0);
  // The word appears lowest byte first, so the test expects a little-endian host. A name is a
  // four-byte length and its bytes without a terminator: 4 + 4 + 3 + 4 = 15. The explicit size
  // keeps the zero bytes in the expected string.
  EXPECT_EQ(scratch.Contents(), std::string("\x04\x03\x02\x01\x03\0\0\0abc\0\0\0\0", 15));

  std::int32_t read_word = 0;
  ASSERT_EQ(file.db_buffered_read(&read_word, sizeof read_word), 0);
  EXPECT_EQ(read_word, word);
  std::string name = "junk";
  ASSERT_EQ(file.db_buffered_read_name(name), 0);
  EXPECT_EQ(name, "abc");
  ASSERT_EQ(file.db_buffered_read_name(name), 0);
  EXPECT_EQ(name, "");
  EXPECT_EQ(file.db_buffered_read(&read_word, sizeof read_word), -1);
}

TEST(FormattedFile, RawNamesLongerThanTheFileFail) {
  // A length of about four billion with three bytes behind it.
  ScratchFile scratch(
      std::string("\xff\xff\xff\xf0"
                  "abc",
                  7));
  std::string name;
  EXPECT_EQ(scratch.file().db_buffered_read_name(name), -1);
  // The length field itself is cut after two of its four bytes. The explicit size is needed to
  // keep the zero byte.
  ScratchFile short_length(std::string("\x03\0", 2));
  EXPECT_EQ(short_length.file().db_buffered_read_name(name), -1);
}

TEST(FormattedFile, OperationsWithoutAnOpenFileFail) {
  FormattedFile file;
  int value = 0;
  std::string text;
  EXPECT_EQ(file.Write(1), -1);
  EXPECT_EQ(file.Read(value), -1);
  EXPECT_EQ(file.WriteString("x"), -1);
  EXPECT_EQ(file.ReadString(text), -1);
  EXPECT_EQ(file.Printf("%d", 1), -1);
  EXPECT_EQ(file.db_buffered_write("x", 1), -1);
  EXPECT_EQ(file.Close(), -1);
}

TEST(File, ABorrowedStreamOutlivesItsFile) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  {
    // The inner block ends the FormattedFile's life before the stream is used again. Its
    // destructor must leave a stream it was given open, and the test closes it.
    FormattedFile file(stream);
    ASSERT_EQ(file.Write(9), 0);
    ASSERT_EQ(file.file().Puts("rest"), 0);
  }
  std::rewind(stream);
  char line[16] = {};
  ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
  EXPECT_STREQ(line, "9.rest");
  std::fclose(stream);
}

TEST(FormattedFile, OpenWriteCloseAndReadAgainByPath) {
  const std::string path = ::testing::TempDir() + "formatted_file_test.dat";
  {
    FormattedFile file;
    ASSERT_EQ(file.Open(path.c_str(), "w"), 0);
    ASSERT_EQ(file.Write(12), 0);
    // Printf adds no encoding, so the text brings its own backquote and quote for ReadString to
    // find.
    ASSERT_EQ(file.Printf("%s", "`free text'"), 0);
    ASSERT_EQ(file.Close(), 0);
  }
  FormattedFile file;
  ASSERT_EQ(file.Open(path.c_str(), "r"), 0);
  struct stat info {};
  ASSERT_EQ(file.file().Stat(&info), 0);
  // "12." takes 3 bytes and the quoted text 11, which makes 14.
  EXPECT_EQ(info.st_size, 14);
  int value = 0;
  std::string text;
  ASSERT_EQ(file.Read(value), 0);
  ASSERT_EQ(file.ReadString(text), 0);
  EXPECT_EQ(text, "free text");
  std::remove(path.c_str());

  FormattedFile missing;
  EXPECT_EQ(missing.Open((path + ".none/x").c_str(), "r"), -1);
}

}  // namespace
}  // namespace korvex
