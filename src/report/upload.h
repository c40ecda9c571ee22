#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/time.h"
#include "platform/http/http_client.h"
#include "report/analyzed_report.h"

namespace kavrilo::report {

// The central server's answer to an upload.
struct APIResponse {
  bool Success = false;  // the server's own verdict; the client does not act on it
  std::string Message;
  std::string ReportID;
  std::string PublicID;  // the locator the user quotes; may be empty

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("success", r.Success);
    f("message", r.Message);
    f("report_id", r.ReportID, json::kOmitEmpty);
    f("public_id", r.PublicID, json::kOmitEmpty);
  }
};

// Receives the text announcing each retry, on the uploading thread.
using UploadStatusCallback = std::function<void(const std::string& text)>;

// Waits between attempts; tests pass one that returns at once.
using Sleeper = std::function<void(base::Duration)>;
void SleepFor(base::Duration d);

// How long one attempt may take, and the most of an answer that is read.
inline constexpr base::Duration kUploadAttemptTimeout = std::chrono::seconds(30);
inline constexpr std::size_t kMaxUploadAnswerBytes = 1024 * 1024;

// The message of a 2xx answer whose body could not be read whole.
inline constexpr std::string_view kUnreadableAnswer =
    "enviado, mas a resposta do servidor não pôde ser lida";

// Sends `report` (compact, without "public_id") to baseURL + "/report",
// making up to maxAttempts attempts (4 when 0 or less) with waits of 1, 2,
// 4 s... between them, each announced through onStatus first when it is set.
// Returns the answer of the first successful attempt, or "falha ao converter
// relatório para JSON: ..." (nothing sent) or "falha após N tentativas. Último
// erro: ...". The token never appears in an error or an answer: a server that
// echoes it gets it masked (base::MaskSecret) in the decoded texts.
base::Outcome<APIResponse> Upload(std::string_view baseURL, std::string_view token,
                                  std::string_view clientVersion, int maxAttempts,
                                  const UploadStatusCallback& onStatus,
                                  const AnalyzedReport& report, const Sleeper& sleep = SleepFor);

// One attempt: POST `body` to `url`. Any 2xx answer is a success: a body that
// is not an answer record becomes the message, and one that cannot be read
// whole (over kMaxUploadAnswerBytes, cut off, late) gives the message
// kUnreadableAnswer and no locator. 429 and 5xx are "servidor ocupado ou
// instável (N): message", other statuses, redirects included (the client
// must not follow them), "envio rejeitado (N): message"; "erro de conexão:
// ..." and "erro ao ler resposta: ..." for failures before or during a
// non-2xx answer.
base::Outcome<APIResponse> performSingleUpload(const platform::HttpClient& client,
                                               const std::string& url, std::string_view token,
                                               std::string_view clientVersion,
                                               const std::string& body);

}  // namespace kavrilo::report
