/*
 * Plain records for the machine's figures, each able to list its own members. The static `fields`
 * template hands a visitor one key and one member reference at a time, so code that walks a record
 * needs no knowledge of its type. `Metrics` is the root and holds the other three records in lists
 * that may be absent. A member left out of `fields` is invisible to such a walk, so a new member
 * needs its line there as well.
 */
#pragma once

#include <cstdint>
#include <string>

#include "json/fields.h"

namespace kavrilo::sysmetrics {

// One process among the heaviest. MemoryPercent is single precision on
// purpose: the document writes it in float32's shortest form.
struct ProcessInfo {
  int32_t PID = 0;
  std::string Name;
  double CPUPercent = 0;
  float MemoryPercent = 0;

  // `Self` is deduced, so the same list serves a const record being read and a mutable one being
  // filled.
  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("PID", r.PID);
    f("Name", r.Name);
    f("CPUPercent", r.CPUPercent);
    f("MemoryPercent", r.MemoryPercent);
  }
};

// Activity of one disk over the sampling interval.
struct DiskIOStats {
  std::string Device;
  std::string Mountpoint;
  // From the `iostat` report this is half of the device's total, and so is `WriteMBs`; the two are
  // then equal by construction, not measured.
  double ReadMBs = 0;
  double WriteMBs = 0;
  double AvgReadLatencyMs = 0;
  double AvgWriteLatencyMs = 0;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("Device", r.Device);
    f("Mountpoint", r.Mountpoint);
    f("ReadMBs", r.ReadMBs);
    f("WriteMBs", r.WriteMBs);
    f("AvgReadLatencyMs", r.AvgReadLatencyMs);
    f("AvgWriteLatencyMs", r.AvgWriteLatencyMs);
  }
};

// Space of one mounted volume; sizes in units of 2^30 bytes.
struct DiskUsageStats {
  std::string Path;
  std::string Fstype;
  double TotalGB = 0;
  double UsedGB = 0;
  double UsedPercent = 0;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    // Keys are independent of the member names: this record uses lower-case keys with underscores,
    // while the others repeat the member name. Renaming a member leaves the key as it is.
    f("path", r.Path);
    f("fstype", r.Fstype);
    f("total_gb", r.TotalGB);
    f("used_gb", r.UsedGB);
    f("used_percent", r.UsedPercent);
  }
};

// The result of step "sysmetrics". Lists stay absent (null) when their
// collector never ran.
struct Metrics {
  std::string OS;
  std::string Platform;
  std::string PlatformVersion;
  std::string Arch;
  std::string Hostname;
  std::string HostID;
  bool IsVirtual = false;
  std::string VirtualizationSystem;
  std::string CPUModel;
  int64_t CPUPhysicalCores = 0;
  int64_t CPULogicalCores = 0;
  double CPUUsagePercent = 0;
  double MemoryUsagePercent = 0;
  double TotalMemoryGB = 0;
  double UsedMemoryGB = 0;
  // Absent also when the process list could not be taken. An empty list means it was taken but no
  // process passed the threshold; the same holds for `TopMemProcs`.
  json::List<ProcessInfo> TopCPUProcs;
  json::List<ProcessInfo> TopMemProcs;
  json::List<DiskIOStats> DisksIO;
  json::List<DiskUsageStats> DisksUsage;
  std::string AntivirusInfo;

  template <class Self, class Visit>
  static void fields(Self& r, Visit&& f) {
    f("OS", r.OS);
    f("Platform", r.Platform);
    f("PlatformVersion", r.PlatformVersion);
    f("Arch", r.Arch);
    f("Hostname", r.Hostname);
    f("HostID", r.HostID);
    f("IsVirtual", r.IsVirtual);
    f("VirtualizationSystem", r.VirtualizationSystem);
    f("CPUModel", r.CPUModel);
    f("CPUPhysicalCores", r.CPUPhysicalCores);
    f("CPULogicalCores", r.CPULogicalCores);
    f("CPUUsagePercent", r.CPUUsagePercent);
    f("MemoryUsagePercent", r.MemoryUsagePercent);
    f("TotalMemoryGB", r.TotalMemoryGB);
    f("UsedMemoryGB", r.UsedMemoryGB);
    f("TopCPUProcs", r.TopCPUProcs);
    f("TopMemProcs", r.TopMemProcs);
    f("DisksIO", r.DisksIO);
    f("DisksUsage", r.DisksUsage);
    f("AntivirusInfo", r.AntivirusInfo);
  }
};

}  // namespace kavrilo::sysmetrics
