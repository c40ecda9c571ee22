#include "main/report_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "json/json.h"
#include "platform/errno_text.h"

namespace kavrilo::app {

namespace {

base::Outcome<std::string> readLimited(const std::filesystem::path& path) {
  const auto fail = [&](const std::string& why) {
    return base::Outcome<std::string>{
        {}, base::Error("não foi possível ler " + path.string() + ": " + why)};
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(platform::ErrnoText(errno));
  // No size check up front: a pipe (a report streamed from another machine)
  // has none, so the limit is enforced while reading.
  std::string text;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return fail(platform::ErrnoText(err));
    }
    if (n == 0) break;
    if (text.size() + static_cast<size_t>(n) > kMaxReportFileBytes) {
      ::close(fd);
      return fail("o arquivo passa de 32 MiB e não é um relatório");
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return {std::move(text), {}};
}

// The members of a saved document that grading starts from.
struct SavedRun {
  report::FullReport Report;
  json::List<statuspage::Snapshot> StatusPage;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("report", r.Report);
    f("status_page", r.StatusPage);
  }
};

}  // namespace

base::Outcome<report::AnalyzedReport> ReadRunToGrade(const std::filesystem::path& path) {
  auto [text, readErr] = readLimited(path);
  if (readErr) return {{}, readErr};

  SavedRun document;
  if (base::Error err = json::Decode(text, document)) {
    return {{}, base::Error(path.string() + " não é um documento de relatório: " + err.message())};
  }
  // Every run names its report; a document without that name is some other
  // JSON that happened to decode.
  if (document.Report.ID.empty()) {
    return {{},
            base::Error(path.string() +
                        " não é um documento de relatório: falta \"report\" com o seu \"id\"")};
  }
  return {{.Report = std::move(document.Report),
           .Analysis = {},
           .StatusPage = std::move(document.StatusPage)},
          {}};
}

}  // namespace kavrilo::app
