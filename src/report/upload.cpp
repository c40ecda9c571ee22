#include "report/upload.h"

#include <thread>

#include "base/gofmt.h"
#include "base/secret_mask.h"
#include "json/json.h"

namespace kavrilo::report {

namespace {

constexpr int kDefaultAttempts = 4;

// Every text of the answer as it will be used, so that a server echoing the
// request cannot carry the token into messages, logs or the saved report.
APIResponse masked(APIResponse answer, std::string_view token) {
  answer.Message = base::MaskSecret(std::move(answer.Message), token);
  answer.ReportID = base::MaskSecret(std::move(answer.ReportID), token);
  answer.PublicID = base::MaskSecret(std::move(answer.PublicID), token);
  return answer;
}

}  // namespace

void SleepFor(base::Duration d) { std::this_thread::sleep_for(d); }

base::Outcome<APIResponse> performSingleUpload(const platform::HttpClient& client,
                                               const std::string& url, std::string_view token,
                                               std::string_view clientVersion,
                                               const std::string& body) {
  platform::HttpRequest request{
      .method = "POST",
      .url = url,
      .headers = {{"Content-Type", "application/json"},
                  {"Authorization", "Bearer " + std::string(token)},
                  {"X-Client-Version", std::string(clientVersion)}},
      .body = body,
      .maxBodyBytes = kMaxUploadAnswerBytes,
  };

  auto [response, err] = client.Do(request);
  if (err) {
    return {
        {},
        base::wrapf("erro de conexão: %w", base::Error(base::MaskSecret(err.message(), token)))};
  }
  const int status = response.statusCode;
  // The server has stored the report once it answers 2xx: sending it again
  // would store it again, so an answer that cannot be read is still a success.
  const bool stored = status >= 200 && status <= 299;
  if (response.bodyError) {
    if (stored)
      return {APIResponse{.Success = true, .Message = std::string(kUnreadableAnswer)}, {}};
    return {{},
            base::wrapf("erro ao ler resposta: %w",
                        base::Error(base::MaskSecret(response.bodyError.message(), token)))};
  }

  APIResponse decoded;
  if (json::Decode(response.body, decoded)) {
    decoded = {.Success = stored, .Message = response.body};
  }
  decoded = masked(std::move(decoded), token);
  if (stored) return {decoded, {}};
  if (status == 429 || status >= 500) {
    return {{}, base::wrapf("servidor ocupado ou instável (%d): %s", status, decoded.Message)};
  }
  return {{}, base::wrapf("envio rejeitado (%d): %s", status, decoded.Message)};
}

base::Outcome<APIResponse> Upload(std::string_view baseURL, std::string_view token,
                                  std::string_view clientVersion, int maxAttempts,
                                  const UploadStatusCallback& onStatus,
                                  const AnalyzedReport& report, const Sleeper& sleep) {
  if (maxAttempts <= 0) maxAttempts = kDefaultAttempts;

  // The server gives the locator; a document that already has one (a report
  // read back from disk) must not send it.
  AnalyzedReport sent = report;
  sent.Report.PublicID.clear();
  auto [body, encodeErr] = json::Encode(sent);
  if (encodeErr) return {{}, base::wrapf("falha ao converter relatório para JSON: %w", encodeErr)};

  // A redirect would turn the POST into a GET elsewhere, or carry the report
  // and the token to another host: a 3xx is a failed attempt instead.
  const platform::HttpClient client(
      {.timeout = kUploadAttemptTimeout, .redirects = platform::RedirectPolicy::kDoNotFollow});
  const std::string url = std::string(baseURL) + "/report";
  base::Error lastErr;
  for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
    auto [answer, err] = performSingleUpload(client, url, token, clientVersion, body);
    if (!err) return {answer, {}};
    lastErr = err;
    if (attempt == maxAttempts) break;

    const base::Duration wait = std::chrono::seconds(1LL << std::min(attempt - 1, 30));
    if (onStatus) {
      onStatus(base::gofmt::sprintf("Falha no envio (Tentativa %d/%d): %v. Retentando em %v...",
                                    attempt, maxAttempts, err, wait));
    }
    sleep(wait);
  }
  return {{}, base::wrapf("falha após %d tentativas. Último erro: %w", maxAttempts, lastErr)};
}

}  // namespace kavrilo::report
