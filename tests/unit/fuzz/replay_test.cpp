// Replays one fuzz target over its kept inputs: the seeds and the inputs that
// once crashed, hung or broke a sanitizer rule, each a test of its own. The
// target's own entry points are called exactly as libFuzzer calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> KeptInputs() {
  std::vector<fs::path> inputs;
  std::istringstream folders(KORVEX_FUZZ_INPUTS);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

// Every target, even one without kept inputs, gets at least this test.
TEST(FuzzTarget, TakesAnEmptyInput) {
  ::testing::internal::CaptureStderr();
  const int result = LLVMFuzzerTestOneInput(nullptr, 0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 0);
}

class KeptInput : public ::testing::TestWithParam<fs::path> {};
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KeptInput);

TEST_P(KeptInput, RunsToTheEnd) {
  std::ifstream in(GetParam(), std::ios::binary);
  ASSERT_TRUE(in) << GetParam();
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ::testing::internal::CaptureStderr();
  const int result =
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 0);
}

std::string InputName(const ::testing::TestParamInfo<fs::path>& info) {
  // seeds_NAME or regressions_NAME
  std::string name = info.param.parent_path().parent_path().filename().string() + "_" +
                     info.param.filename().string();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fuzz, KeptInput, ::testing::ValuesIn(KeptInputs()), InputName);

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  return RUN_ALL_TESTS();
}
