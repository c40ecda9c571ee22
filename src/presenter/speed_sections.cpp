/*
 * Renders the speed steps of the text report: the two velocimetro runs (Etapas 4 and 5) and the
 * public speed test (Etapa 6). For a velocimetro run the label does double duty, since it is
 * printed in the heading and also picks the step's timing key, its number and its set of grades.
 * formatVelocimetroResult decides whether the section appears and then joins the trace, link and
 * responsiveness blocks, which take the same label and look up their grades themselves.
 * formatPublicSpeedtest follows the same pattern of skip, heading, reason or figures, with grades
 * of its own.
 */
#include <chrono>

#include "analysis/bufferbloat.h"
#include "presenter/service_sections.h"

namespace kavrilo::presenter {
namespace {

using report::StatusIndicator;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

// Compared with the whole Error text, so it must match the stored wording exactly; with any
// difference the section is no longer left out by this test.
constexpr std::string_view kSkippedByUser = "Etapa pulada pelo usuário";

// The grades of one velocimetro run: those of the Internet run for the label
// "Internet", those of the state network run for any other.
struct VelocimetroGrades {
  // The members are references into the AnalysisResults given to gradesFor, so a value of this
  // type must not outlive it. The formatters here keep one just for the length of a call.
  const StatusIndicator& dns;
  const StatusIndicator& tcp;
  const StatusIndicator& tls;
  const StatusIndicator& ttfb;
  const StatusIndicator& latency;
  const StatusIndicator& jitter;
  const StatusIndicator& loss;
  const StatusIndicator& download;
  const StatusIndicator& upload;
};

// The match is exact and case-sensitive: "internet" counts as the state network run.
bool isInternet(std::string_view label) { return label == "Internet"; }

// Fills the struct by position. The nine members share one type, so two swapped entries would
// still compile and put a grade on the wrong line; both lists must follow the member order.
VelocimetroGrades gradesFor(std::string_view label, const report::AnalysisResults& a) {
  if (isInternet(label)) {
    return {a.PublicDNSLookupStatus,  a.PublicTCPConnectionStatus, a.PublicTLSHandshakeStatus,
            a.PublicTTFBStatus,       a.PublicLatencyStatus,       a.PublicJitterStatus,
            a.PublicPacketLossStatus, a.PublicDownloadStatus,      a.PublicUploadStatus};
  }
  return {a.EstadualDNSLookupStatus,  a.EstadualTCPConnectionStatus, a.EstadualTLSHandshakeStatus,
          a.EstadualTTFBStatus,       a.EstadualLatencyStatus,       a.EstadualJitterStatus,
          a.EstadualPacketLossStatus, a.EstadualDownloadStatus,      a.EstadualUploadStatus};
}

}  // namespace

std::string formatVelocimetroResult(std::string_view label, const StepTimings& timings,
                                    const report::VelocimetroResult& result,
                                    const report::AnalysisResults& analysis) {
  const std::string_view step = isInternet(label) ? "velocimetro_internet" : "velocimetro_estadual";
  // A step skipped by the user is left out even if it has a timing.
  if (result.Error == kSkippedByUser) return {};
  // Other skip messages are recognised by the word "pulada", but they hide the section just when
  // nothing shows that the step ran: no timing and a total duration of 0. With a timing, the same
  // message is printed as the reason.
  if (!hasTiming(timings, step) && result.Speed.TotalDuration.count() == 0 &&
      result.Error.find("pulada") != std::string::npos) {
    return {};
  }
  std::string out = "\n";
  appendLine(out,
             "--- [Etapa %d] Resultados do Teste de Performance / Velocímetro ORVANTE (via %s) %s "
             "---",
             isInternet(label) ? 4 : 5, label, formatStepTime(timings, step));
  // A failed run shows its reason and ends there, since its figures would be unfilled values; this
  // path returns before the closing rule is added.
  if (!result.Error.empty()) {
    appendLine(out, "  └─ Motivo: %s", result.Error);
    return out;
  }
  out += formatTraceResults(label, result.Trace, analysis);
  out += formatSpeedTestResults(label, result.Speed, analysis);
  // May add nothing, because the block is empty when its grade is.
  out += formatResponsiveness(label, result.Speed, analysis);
  out += kStepRule;
  return out;
}

std::string formatTraceResults(std::string_view label, const apphealth::TraceResult& trace,
                               const report::AnalysisResults& analysis) {
  // The label is resolved again in each block because the header offers these functions
  // separately, without formatVelocimetroResult around them.
  const VelocimetroGrades grades = gradesFor(label, analysis);
  std::string out = "\n  --- Diagnóstico de Requisição (Trace) ---\n";
  // Times are cut to whole milliseconds before printing, so 12.7 ms reads as 12 and anything under
  // 1 ms as zero.
  appendLine(out, "  ├─ Resolução DNS               : %v %s",
             duration_cast<milliseconds>(trace.DNSLookup), grades.dns);
  appendLine(out, "  ├─ Conexão TCP                 : %v %s",
             duration_cast<milliseconds>(trace.TCPConnection), grades.tcp);
  appendLine(out, "  ├─ Handshake TLS               : %v %s",
             duration_cast<milliseconds>(trace.TLSHandshake), grades.tls);
  appendLine(out, "  └─ Processamento Servidor (TTFB): %v %s",
             duration_cast<milliseconds>(trace.ServerProcessing), grades.ttfb);
  return out;
}

std::string formatSpeedTestResults(std::string_view label, const velocimetro::Result& speed,
                                   const report::AnalysisResults& analysis) {
  const VelocimetroGrades grades = gradesFor(label, analysis);
  const velocimetro::NetworkMetadata& meta = speed.Metadata;
  std::string out = "\n  --- Teste de Performance de Link (Velocímetro) ---\n";
  // The identity block hangs on the detected address: without it the provider and the forwarding
  // headers are not shown either, even when they are filled.
  if (!meta.DetectedIP.empty()) {
    out += "  ├─ [Identidade da Conexão]\n";
    appendLine(out, "  │    ├─ IP Detectado   : %s", meta.DetectedIP);
    // The city has no test of its own; it is printed whenever the provider is known.
    if (!meta.ISP.empty())
      appendLine(out, "  │    ├─ ISP/Local      : %s - %s", meta.ISP, meta.City);
    if (!meta.XRealIP.empty()) appendLine(out, "  │    ├─ X-Real-IP      : %s", meta.XRealIP);
    if (!meta.XForwardedFor.empty()) {
      appendLine(out, "  │    └─ X-Forwarded-For: %s", meta.XForwardedFor);
    }
    out += "  │\n";
  }
  // The width of 8 right-aligns the graded figures, so 12.5 and 940.25 line up at the decimal
  // point.
  appendLine(out, "  ├─ Latência      : %8.2f ms %s", speed.PingMs, grades.latency);
  appendLine(out, "  ├─ Jitter        : %8.2f ms %s", speed.JitterMs, grades.jitter);
  // Printed without a grade; formatResponsiveness grades the rise under load in a block of its
  // own.
  appendLine(out, "  ├─ Latência sob carga : %.2f ms (download) / %.2f ms (upload)",
             speed.LoadedLatencyDownloadMs, speed.LoadedLatencyUploadMs);
  appendLine(out, "  ├─ Perda (Falhas): %8.1f %% %s", speed.PacketLossPercent, grades.loss);
  appendLine(out, "  ├─ Download      : %8.2f Mbps %s", speed.DownloadMbps, grades.download);
  appendLine(out, "  └─ Upload        : %8.2f Mbps %s", speed.UploadMbps, grades.upload);
  return out;
}

std::string formatResponsiveness(std::string_view label, const velocimetro::Result& speed,
                                 const report::AnalysisResults& analysis) {
  // This grade is not part of VelocimetroGrades, so the label is resolved here, with the same rule
  // as in gradesFor.
  const StatusIndicator& grade =
      isInternet(label) ? analysis.PublicBufferbloatStatus : analysis.EstadualBufferbloatStatus;
  if (grade.empty()) return {};
  std::string out = "\n  --- Responsividade sob Carga (Bufferbloat) ---\n";
  const analysis::Bufferbloat b = analysis::bufferbloatOf(speed);
  // Without samples taken during the transfers there is no increase to state. The grade is still
  // printed, and the figures are left unread.
  if (!b.measured) {
    appendLine(out,
               "  └─ Aumento da latência: não medido %s (sem amostras durante as transferências)",
               grade);
    return out;
  }
  // The plus sign is part of the format text: an increase of 35.5 prints as "+35.50 ms". The rate
  // is rounded to a whole number.
  appendLine(out, "  └─ Aumento da latência: +%.2f ms sob carga (%.2f ms, %.0f RPM) %s",
             b.increaseMs, b.loadedMs, b.roundTripsPerMinute, grade);
  return out;
}

std::string formatPublicSpeedtest(const StepTimings& timings, const publicspeedtest::Result& r,
                                  const report::AnalysisResults& a) {
  if (r.Error == kSkippedByUser) return {};
  // A server host is the second sign that the test ran. An error with neither timing nor host
  // therefore drops the section, while with one of them it is shown as the reason.
  if (!hasTiming(timings, "public_speedtest") && r.ServerHost.empty()) return {};
  std::string out = "\n";
  appendLine(out,
             "--- [Etapa 6] Resultados do Teste Velocímetro Internet Público (Speedtest.net by "
             "Ookla) %s ---",
             formatStepTime(timings, "public_speedtest"));
  if (!r.Error.empty()) {
    appendLine(out, "  └─ Motivo: %s", r.Error);
  } else {
    out += "  --- Informações da Conexão ---\n";
    appendLine(out, "  ├─ IP Público   :  %s", r.ClientMetadata.IP);
    appendLine(out, "  ├─ Provedor     :  %s", r.ClientMetadata.Isp);
    appendLine(out, "  ├─ País         :  %s", r.ClientMetadata.Country);
    appendLine(out, "  ├─ Localização  :  %s, %s (Lat/Lon)", r.ClientMetadata.Lat,
               r.ClientMetadata.Lon);
    appendLine(out, "  └─ Servidor     :  %s (%s)", r.ServerName, r.ServerHost);
    out += "\n  --- Resultados do Teste ---\n";
    appendLine(out, "  ├─ Ping         : %8.2f ms %s", r.PingMs, a.PublicSpeedtestPingStatus);
    appendLine(out, "  ├─ Jitter       : %8.2f ms %s", r.JitterMs, a.PublicSpeedtestJitterStatus);
    appendLine(out, "  ├─ Download     : %8.2f Mbps %s", r.DownloadMbps,
               a.PublicSpeedtestDownloadStatus);
    appendLine(out, "  └─ Upload       : %8.2f Mbps %s", r.UploadMbps,
               a.PublicSpeedtestUploadStatus);
  }
  // Shared by both branches, so here a failed test also ends with the closing rule.
  out += kStepRule;
  return out;
}

}  // namespace kavrilo::presenter
