/*
 * Builds the text of the machine diagnosis: a tree of general facts, then processes, disk space
 * and disk activity, closed by a rule. formatSystemMetrics fixes the order and skips the process
 * and space blocks when their lists are null or empty. The helpers append to its one output
 * string, so the order of the calls is the order of the report. Disk space is the exception in
 * method: its rows are gathered in a separate string first, because column widths depend on the
 * whole table.
 */
#include "presenter/system_network_sections.h"
#include "presenter/tab_aligner.h"

namespace kavrilo::presenter {
namespace {

// The pointer to member chooses which percentage is printed, so one loop serves both the CPU and
// the memory list. The order of procs is kept; nothing is sorted or limited here.
template <class Percent>
void appendProcesses(std::string& out, std::string_view title,
                     const std::vector<sysmetrics::ProcessInfo>& procs,
                     Percent sysmetrics::ProcessInfo::*percent) {
  out += '\n';
  out += title;
  for (std::size_t i = 0; i < procs.size(); ++i) {
    appendLine(out, "%s %-30s: %6.2f %%", treeGlyph(i + 1 == procs.size()),
               cutText(procs[i].Name, 25, 25), procs[i].*percent);
  }
}

void appendDiskUsage(std::string& out, const std::vector<sysmetrics::DiskUsageStats>& disks,
                     const report::AnalysisResults& analysis) {
  out += "\n  --- Espaço em Disco (Uso) ---\n";
  appendLine(out, "  └─ Status Geral: %s", analysis.DiskUsageStatus);
  out += '\n';
  // The headings go through the aligner with the data, so they count towards the widths: the first
  // one has 19 characters with its indent, which makes that column at least 21 wide with the
  // padding of 2.
  std::string table =
      "  PONTO DE MONTAGEM\tTOTAL (GB)\tUSADO (GB)\t% USO\tTIPO\n"
      "  -----------------\t----------\t----------\t-----\t----\n";
  for (const sysmetrics::DiskUsageStats& disk : disks) {
    // Each row needs the same four tabs as the headings, since a row with fewer would break the
    // deeper columns into separate blocks. The file system type stands after the last tab and is
    // not padded.
    appendLine(table, "  %s\t%.2f\t%.2f\t%.1f%%\t%s", cutText(disk.Path, 25, 22), disk.TotalGB,
               disk.UsedGB, disk.UsedPercent, disk.Fstype);
  }
  AppendAligned(out, table, 2);
}

void appendDiskActivity(std::string& out, const json::List<sysmetrics::DiskIOStats>& disks,
                        const report::AnalysisResults& analysis) {
  out += "\n  --- Atividade de I/O de Disco (média de 5s) ---\n";
  // A null list and an empty one are treated alike, and the return also leaves out the two latency
  // grades.
  if (!disks || disks->empty()) {
    out += "  └─ Nenhuma atividade de disco detetada no intervalo.\n";
    return;
  }
  appendLine(out, "  Status Latência de Leitura : %s", analysis.DiskReadLatencyStatus);
  appendLine(out, "  Status Latência de Escrita: %s", analysis.DiskWriteLatencyStatus);
  for (std::size_t i = 0; i < disks->size(); ++i) {
    const sysmetrics::DiskIOStats& disk = (*disks)[i];
    const bool last = i + 1 == disks->size();
    // Device and mount point are joined first, so that the padding to 25 applies to both together.
    appendLine(out, "%s %-25s", treeGlyph(last), disk.Device + " (" + disk.Mountpoint + ")");
    // The indent is five characters wide either way; the bar is drawn only while another disk
    // follows.
    appendLine(out, "%s└─ R/W: %7.2f/%7.2f MB/s | Latência (R/W): %.2f/%.2f ms",
               last ? "     " : "  │  ", disk.ReadMBs, disk.WriteMBs, disk.AvgReadLatencyMs,
               disk.AvgWriteLatencyMs);
  }
}

}  // namespace

std::string formatSystemMetrics(const StepTimings& timings, const sysmetrics::Metrics& m,
                                const report::AnalysisResults& analysis) {
  if (!hasTiming(timings, "sysmetrics") && m.CPULogicalCores == 0) return {};
  std::string out = "\n";
  appendLine(out, "--- [Etapa 1] Resultados do Diagnóstico de Sistema %s ---",
             formatStepTime(timings, "sysmetrics"));
  appendLine(out, "  ├─ Hostname           : %s", m.Hostname);
  appendLine(out, "  ├─ Host ID            : %s", m.HostID);
  if (m.IsVirtual) {
    appendLine(out, "  ├─ Ambiente           : Virtualizado (%s)", m.VirtualizationSystem);
  } else {
    out += "  ├─ Ambiente           : Físico\n";
  }
  appendLine(out, "  ├─ Sistema Operacional: %s (%s %s)", m.Platform, m.OS, m.Arch);
  appendLine(out, "  ├─ Solução Antivírus  : %s", m.AntivirusInfo);
  appendLine(out, "  ├─ CPU                : %s (%d Cores / %d Threads)", m.CPUModel,
             m.CPUPhysicalCores, m.CPULogicalCores);
  appendLine(out, "  ├─ Uso de CPU (total) : %8.2f %% %s", m.CPUUsagePercent, analysis.CPUStatus);
  appendLine(out, "  └─ Uso de Memória     : %8.2f %% (%.2f / %.2f GB) %s", m.MemoryUsagePercent,
             m.UsedMemoryGB, m.TotalMemoryGB, analysis.MemoryStatus);

  // The list may be null, so it is tested before it is dereferenced.
  if (m.TopCPUProcs && !m.TopCPUProcs->empty()) {
    appendProcesses(out, "  --- Top 3 Processos por CPU ---\n", *m.TopCPUProcs,
                    &sysmetrics::ProcessInfo::CPUPercent);
  }
  if (m.TopMemProcs && !m.TopMemProcs->empty()) {
    appendProcesses(out, "  --- Top 3 Processos por Memória ---\n", *m.TopMemProcs,
                    &sysmetrics::ProcessInfo::MemoryPercent);
  }
  if (m.DisksUsage && !m.DisksUsage->empty()) appendDiskUsage(out, *m.DisksUsage, analysis);
  // Called without a check because it prints its own line when there is no activity.
  appendDiskActivity(out, m.DisksIO, analysis);
  out += kStepRule;
  return out;
}

}  // namespace kavrilo::presenter
