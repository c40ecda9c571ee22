/*
 * Runs the public speed test as one fixed sequence: user information, server list, server choice,
 * ping, download, upload. One Outcome is filled along the way and returned at whichever step ends
 * the run, so earlier figures survive next to the error. The chosen Server carries the
 * measurements: each test writes into it, and its values are then converted into the Result. The
 * overload taking a SpeedReceiver only supplies a factory for the service's client and hands over
 * to the other one.
 */
#include "publicspeedtest/run.h"

#include "base/gofmt.h"
#include "base/log.h"

namespace kavrilo::publicspeedtest {
namespace {

// Whole milliseconds: the fraction is dropped before the conversion to a real.
double wholeMilliseconds(base::Duration d) {
  // duration_cast truncates toward zero, so 12.9 ms becomes 12 and 0.8 ms becomes 0.
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// Bytes per second to megabits (10^6 bits) per second.
double megabitsPerSecond(double bytesPerSecond) { return bytesPerSecond / 125000; }

}  // namespace

base::Outcome<Result> Run(const ProgressReceiver& progress, const SpeedReceiver& speed) {
  // Capturing by reference is sound because the factory is called before the inner Run returns.
  return Run(progress,
             [&speed] { return NewServiceClient(std::string(kServiceURL), {.onSpeed = speed}); });
}

base::Outcome<Result> Run(const ProgressReceiver& progress, const ClientFactory& newClient) {
  const auto report = [&](std::string_view message) {
    // Calling an empty std::function would throw.
    if (progress) progress(message);
  };
  base::Outcome<Result> out;
  Result& result = out.value;

  report("Inicializando o cliente de teste...");
  std::unique_ptr<SpeedtestClient> client = newClient();

  report("Coletando informações geográficas e de IP...");
  auto [user, userErr] = client->FetchUserInfo();
  const bool haveUser = !userErr;
  if (userErr) {
    base::Logf("AVISO: Falha ao buscar informações do usuário (%s): %v", "FetchUserInfo", userErr);
  } else {
    // Country stays empty here because it comes from the server, which is chosen later.
    result.ClientMetadata = {.IP = user.IP, .Isp = user.Isp, .Lat = user.Lat, .Lon = user.Lon};
    report(base::gofmt::sprintf("IP Público detectado: %s (%s)", user.IP, user.Isp));
  }

  report("Procurando lista de servidores...");
  auto [servers, listErr] = client->FetchServers();
  if (listErr) {
    out.error = base::wrapf("falha ao buscar lista de servidores: %w", listErr);
    return out;
  }

  report("Buscando o melhor servidor...");
  auto [chosen, choiceErr] = client->FindServer(servers, {});
  // An empty choice without an error becomes one, since front() on an empty vector is undefined.
  if (!choiceErr && chosen.empty()) {
    choiceErr = base::Error("a escolha não retornou nenhum servidor");
  }
  if (choiceErr) {
    out.error = base::wrapf("não foi possível encontrar um servidor de teste: %w", choiceErr);
    return out;
  }

  // A reference, so the figures the tests store are the ones read below.
  Server& server = chosen.front();
  result.ServerName = server.Name;
  result.ServerHost = server.Host;
  if (haveUser) result.ClientMetadata.Country = server.Country;

  report(base::gofmt::sprintf("Testando Ping contra %s...", server.Name));
  if (base::Error err = client->PingTest(server)) {
    out.error = base::wrapf("falha no teste de ping: %w", err);
    return out;
  }
  result.PingMs = wholeMilliseconds(server.Latency);
  result.JitterMs = wholeMilliseconds(server.Jitter);

  report("Testando velocidade de Download...");
  if (base::Error err = client->DownloadTest(server)) {
    out.error = base::wrapf("falha no teste de download: %w", err);
    return out;
  }
  result.DownloadMbps = megabitsPerSecond(server.DLSpeed);

  report("Testando velocidade de Upload...");
  if (base::Error err = client->UploadTest(server)) {
    out.error = base::wrapf("falha no teste de upload: %w", err);
    return out;
  }
  result.UploadMbps = megabitsPerSecond(server.ULSpeed);

  report("Teste público concluído.");
  return out;
}

}  // namespace kavrilo::publicspeedtest
