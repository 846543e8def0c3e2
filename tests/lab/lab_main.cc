// The printer lab's test runner: one line per test (its result, what it
// measured, how long it took) and a last line "N passed, M failed". Failure
// details go to standard error.
//
//   kveltar_lab GUEST_DIR [GoogleTest options]
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/lab/guest.h"

namespace {

// Prints each test's one line and the count at the end.
class OneLinePerTest final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestPartResult(const ::testing::TestPartResult& part) override {
    if (part.failed()) {
      std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?",
                   part.line_number(), part.message());
    }
  }

  void OnTestEnd(const ::testing::TestInfo& test) override {
    const ::testing::TestResult& result = *test.result();
    const bool passed = result.Passed();
    passed ? ++passed_ : ++failed_;
    std::string notes;
    for (int i = 0; i < result.test_property_count(); ++i) {
      const ::testing::TestProperty& property = result.GetTestProperty(i);
      notes += std::string(notes.empty() ? ": " : "; ") + property.key() + " " + property.value();
    }
    std::printf("%s %s.%s%s (%.1f s)\n", passed ? "PASS" : "FAIL", test.test_suite_name(),
                test.name(), notes.c_str(), static_cast<double>(result.elapsed_time()) / 1000);
    std::fflush(stdout);
  }

  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    std::printf("%d passed, %d failed\n", passed_, failed_);
  }

  bool all_passed() const { return failed_ == 0 && passed_ > 0; }

 private:
  int passed_ = 0;
  int failed_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: kveltar_lab GUEST_DIR [GoogleTest options]\n");
    return 2;
  }
  lab::set_guest_images(argv[1]);
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  delete listeners.Release(listeners.default_result_printer());
  auto* printer = new OneLinePerTest;
  listeners.Append(printer);
  const int status = RUN_ALL_TESTS();
  return status == 0 && printer->all_passed() ? 0 : 1;
}
