/*
 * Runs messages through LogLine and Logf and reads them back, either from an installed sink or
 * from a file that takes the place of standard error. The sink is shared by the whole process, so
 * a test that replaces it puts the previous one back before its own buffer goes away. Tests that
 * use LogCapture compare bare messages, while those with their own sink or the file also check the
 * date prefix.
 */
#include "base/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace kavrilo::base {
namespace {

const std::regex kPrefixed(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*))");

TEST(Log, SinkReceivesWholeLineWithDatePrefix) {
  std::vector<std::string> lines;
  LogSink previous = SetLogSink([&](std::string_view line) { lines.emplace_back(line); });
  Logf("ERRO DE EXECUÇÃO (%s): %v", "ping", Error("timeout"));
  LogLine("already ends its line\n");
  // The sink refers to the local vector, so it must be gone before the vector is. It is restored
  // ahead of the ASSERT lines because a failed ASSERT returns from the test at once.
  SetLogSink(previous);

  ASSERT_EQ(lines.size(), 2u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, kPrefixed)) << lines[0];
  EXPECT_EQ(m[1], "ERRO DE EXECUÇÃO (ping): timeout");
  ASSERT_TRUE(std::regex_match(lines[1], m, kPrefixed)) << lines[1];
  EXPECT_EQ(m[1], "already ends its line");
}

// Points file descriptor 2 at a file for the lifetime of the object.
class StderrToFile {
 public:
  // The original standard error is duplicated before dup2 replaces it; a copy taken later would
  // refer to the file. Descriptor 2 keeps the file open after fd is closed.
  explicit StderrToFile(const std::filesystem::path& path) : saved_(dup(STDERR_FILENO)) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  ~StderrToFile() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

TEST(Log, WritesLinesToStandardErrorByDefault) {
  testing::TempDir dir;
  const auto path = dir.path() / "stderr";
  {
    StderrToFile redirect(path);
    LogLine("primeira");
    LogLine("segunda\n");
    // An empty message still yields a line: the date, the time, a space and the newline.
    LogLine("");
  }
  const std::string text = testing::ReadFile(path);
  const std::regex lines(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} primeira\n)"
                         R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} segunda\n)"
                         R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} \n)");
  EXPECT_TRUE(std::regex_match(text, lines)) << text;
}

TEST(Log, ConcurrentLinesStayWhole) {
  testing::LogCapture capture;
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) Logf("thread %d line %03d", t, i);
    });
  }
  for (auto& th : threads) th.join();

  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  const std::regex whole(R"(thread \d line \d{3})");
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, whole)) << line;
  EXPECT_TRUE(capture.contains("thread 3 line 199"));
}

TEST(Log, OutsideTextCannotForgeLinesOrDriveTheTerminal) {
  testing::LogCapture capture;
  LogLine("AVISO: ok\n2026/01/01 00:00:00 SUCESSO\x1b]0;x\x07");
  Logf("AVISO (GUI): %s", "a\r\nb");
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{"AVISO: ok\\x0a2026/01/01 00:00:00 SUCESSO\\x1b]0;x\\x07",
                                      "AVISO (GUI): a\\x0d\\x0ab"}));
}

TEST(Log, EachTextArgumentIsCutButTheFormatIsNot) {
  testing::LogCapture capture;
  const std::string attribute(900 * 1000, '9');
  const std::string cut = std::string(kLogExcerptCodePoints - 1, '9') + "…";
  Logf("AVISO: %v (%s) %d", Error("lat " + attribute), attribute, 42);
  // Exactly 200 code points fit, so no ellipsis is added.
  Logf("%s", std::string(kLogExcerptCodePoints, 'y'));
  ASSERT_EQ(capture.lines().size(), 2u);
  // "lat " takes 4 of the 200 code points and the ellipsis 1, which leaves 195 nines.
  EXPECT_EQ(capture.lines()[0], "AVISO: " + std::string("lat ") +
                                    std::string(kLogExcerptCodePoints - 5, '9') + "… (" + cut +
                                    ") 42");
  EXPECT_EQ(capture.lines()[1], std::string(kLogExcerptCodePoints, 'y'));
}

TEST(Log, LogCaptureRestoresThePreviousSink) {
  std::vector<std::string> outer;
  LogSink previous = SetLogSink([&](std::string_view line) { outer.emplace_back(line); });
  {
    testing::LogCapture capture;
    LogLine("inner");
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"inner"});
  }
  LogLine("outer");
  SetLogSink(previous);
  ASSERT_EQ(outer.size(), 1u);
  EXPECT_TRUE(outer[0].ends_with(" outer"));
}

}  // namespace
}  // namespace kavrilo::base
