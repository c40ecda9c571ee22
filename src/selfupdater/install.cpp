#include "selfupdater/install.h"

#include "base/gofmt.h"
#include "base/log.h"
#include "base/url_userinfo.h"
#include "platform/fs/executable_path.h"
#include "platform/fs/executable_replacement.h"
#include "platform/http/http_client.h"
#include "selfupdater/artefact.h"
#include "selfupdater/check.h"
#include "selfupdater/digest_check.h"
#include "selfupdater/new_executable.h"
#include "selfupdater/package_managed.h"
#include "selfupdater/sha256.h"

namespace kavrilo::selfupdater {

namespace {

// An explicit target wins; otherwise it is the executable now running.
base::Outcome<std::filesystem::path> targetOf(const InstallOptions& options) {
  if (!options.target.empty()) return {options.target, {}};
  auto [path, err] = platform::ExecutablePath();
  return {path, err};
}

// Streams the artefact into the replacement and hashes it on the way.
base::Outcome<std::string> downloadArtefact(const platform::HttpClient& client,
                                            const std::string& url, const InstallOptions& options,
                                            platform::ExecutableReplacement& replacement) {
  Sha256 hash;
  base::Error writeErr;
  std::size_t received = 0;
  // The count last given to onProgress; received minus told is what has not been reported yet.
  std::size_t told = 0;
  const std::size_t maxBytes = options.maxArtefactBytes;
  platform::HttpRequest request{
      .method = "GET", .url = url, .onHeaders = onlyBodiesOf200, .maxBodyBytes = maxBytes};
  // Captures the locals by reference, which holds because Do is called, and returns, within this
  // function.
  request.onBodyChunk = [&](std::string_view chunk) {
    hash.Update(chunk);
    writeErr = replacement.Write(chunk);
    received += chunk.size();
    if (options.onProgress && received - told >= kProgressStep) {
      told = received;
      options.onProgress(received);
    }
    // A failed write ends the download early, as the rest could not be used.
    return writeErr ? platform::BodyReading::kEnough : platform::BodyReading::kContinue;
  };

  auto [response, err] = client.Do(request);
  // Reports the remainder below one full step, also when the download broke off. Nothing is
  // reported if no byte came or the last chunk was already told.
  if (options.onProgress && received != told) options.onProgress(received);
  if (err) return {{}, base::wrapf("falha ao baixar a nova versão: %w", err)};
  if (response.statusCode != 200) {
    return {{},
            base::wrapf("servidor retornou status %d ao baixar o binário", response.statusCode)};
  }
  // Looked at before bodyError, so that a failed write is reported as such and not as a problem
  // with the body.
  if (writeErr) return {{}, base::wrapf("falha ao aplicar a atualização: %w", writeErr)};
  if (response.bodyError) {
    return {{}, base::wrapf("falha ao ler o corpo do binário: %w", response.bodyError)};
  }
  // Taken only after the body was read whole, so a partial download never yields a digest.
  auto [digest, hashErr] = hash.HexDigest();
  if (hashErr) return {{}, base::wrapf("falha ao ler o corpo do binário: %w", hashErr)};
  return {digest, {}};
}

base::Outcome<std::string> downloadDigest(const platform::HttpClient& client,
                                          const std::string& url) {
  auto [response, err] = client.Do(
      {.method = "GET", .url = url, .onHeaders = onlyBodiesOf200, .maxBodyBytes = kMaxDigestBytes});
  if (err) return {{}, base::wrapf("falha ao baixar o arquivo de hash: %w", err)};
  if (response.statusCode != 200) {
    return {{}, base::wrapf("servidor retornou status %d ao baixar o hash", response.statusCode)};
  }
  if (response.bodyError) {
    return {{}, base::wrapf("falha ao ler o corpo do hash: %w", response.bodyError)};
  }
  // Returned exactly as received, without trimming.
  return {response.body, {}};
}

}  // namespace

base::Error ApplyUpdate(std::string_view baseURL, std::string_view kind,
                        const InstallOptions& options) {
  auto [target, targetErr] = targetOf(options);
  if (targetErr) return base::wrapf("falha ao aplicar a atualização: %w", targetErr);
  // A package manager keeps a record of the files it installed and replaces
  // them itself; a file changed behind its back would be reported as
  // modified, and overwritten again at the package's next upgrade.
  if (auto command = PackageUpdateCommand(target)) {
    std::string refusal =
        "esta instalação é gerenciada pelo gerenciador de pacotes do sistema; atualize por ele";
    if (!command->empty()) refusal += ": " + *command;
    return base::Error(refusal);
  }

  base::Logf("INFO: Baixando nova versão...");
  const std::string artefactURL =
      base::gofmt::sprintf("%s/download/%s", baseURL, ArtefactName(kind));
  const std::string digestURL = artefactURL + ".sha256";

  // Locking and opening the temporary file first refuses a second
  // installation, or an unwritable directory, before anything is downloaded.
  auto [replacement, beginErr] = platform::ExecutableReplacement::Begin(target);
  if (beginErr) return base::wrapf("falha ao aplicar a atualização: %w", beginErr);

  const platform::HttpClient client({.timeout = kDownloadTimeout});
  base::Logf("... baixando binário de %s", base::WithoutUserinfo(artefactURL));
  auto [computed, downloadErr] = downloadArtefact(client, artefactURL, options, replacement);
  if (downloadErr) return downloadErr;

  base::Logf("... baixando checksum de %s", base::WithoutUserinfo(digestURL));
  auto [expected, digestErr] = downloadDigest(client, digestURL);
  if (digestErr) return digestErr;

  base::Logf("... verificando integridade do arquivo...");
  if (auto mismatch = VerifyDigest(expected, computed)) return mismatch;

  base::Logf("✅ Checksum verificado com sucesso. Aplicando atualização...");
  // The new file must be a client of the version the server announces now:
  // the check that offered the update may be hours old.
  const auto isTheAnnouncedClient = [&](const std::filesystem::path& newFile) {
    auto [announced, announcedErr] = FetchVersionInfo(baseURL);
    if (announcedErr) return announcedErr;
    return CheckNewExecutable(newFile, announced.LatestClientVersion, options.versionRunTimeout);
  };
  if (auto err = replacement.Commit(isTheAnnouncedClient)) {
    return base::wrapf("falha ao aplicar a atualização: %w", err);
  }
  base::Logf("INFO: Atualização aplicada com sucesso.");
  return {};
}

}  // namespace kavrilo::selfupdater
