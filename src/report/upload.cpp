#include "report/upload.h"

#include <thread>

#include "base/gofmt.h"
#include "json/json.h"

namespace kavrilo::report {

namespace {

constexpr int kDefaultAttempts = 4;

// Replaces every occurrence of the token, so that an answer echoing the
// request cannot carry it into messages, logs or the saved report.
std::string masked(std::string text, std::string_view token) {
  if (token.empty()) return text;
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + 3)) {
    text.replace(at, token.size(), "***");
  }
  return text;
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
  if (err)
    return {{}, base::wrapf("erro de conexão: %w", base::Error(masked(err.message(), token)))};
  if (response.bodyError) {
    return {{},
            base::wrapf("erro ao ler resposta: %w",
                        base::Error(masked(response.bodyError.message(), token)))};
  }

  const std::string raw = masked(response.body, token);
  APIResponse decoded;
  const bool isJSON = !json::Decode(raw, decoded);
  const int status = response.statusCode;
  if (status >= 200 && status <= 299) {
    if (!isJSON) return {APIResponse{.Success = true, .Message = raw}, {}};
    return {decoded, {}};
  }
  if (!isJSON) decoded.Message = raw;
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

  const platform::HttpClient client({.timeout = kUploadAttemptTimeout});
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
