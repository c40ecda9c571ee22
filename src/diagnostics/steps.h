/*
 * Defines the fixed list of diagnostic steps that the rest of the code indexes, names and
 * announces from.
 */
#pragma once

#include <array>
#include <string_view>

namespace kavrilo::diagnostics {

// The eight steps of a run, in execution order.
struct StepInfo {
  // Equals the step's index in kSteps and is the value a selection contains.
  int number;
  // Also names the step in the execution log and keys its timing.
  std::string_view id;
  std::string_view banner;
  bool capturesStatusPage;  // a status page snapshot is taken when the step starts
};

// The size is explicit: with too few rows the remainder would be zero-initialised without a
// compile error.
inline constexpr std::array<StepInfo, 8> kSteps = {{
    {0, "preflight", "--- [Etapa 0] Verificando Ferramentas do Sistema ---", false},
    {1, "sysmetrics", "--- [Etapa 1] Coletando Métricas do Sistema Cliente ---", false},
    {2, "nethealth", "--- [Etapa 2] Executando Diagnóstico de Rede Abrangente ---", true},
    {3, "apphealth", "--- [Etapa 3] Testando Saúde das Aplicações (Teste Rápido) ---", true},
    {4, "velocimetro_internet",
     "--- [Etapa 4] Teste de Performance / Velocímetro ORVANTE (via Internet) ---", false},
    {5, "velocimetro_estadual",
     "--- [Etapa 5] Teste de Performance / Velocímetro ORVANTE (via Rede Estadual) ---", false},
    {6, "public_speedtest",
     "--- [Etapa 6] Teste de Velocidade Velocímetro Internet (Público Speedtest.net by Ookla) ---",
     false},
    {7, "deephealth", "--- [Etapa 7] Inspeção Profunda de Aplicações ---", true},
}};

}  // namespace kavrilo::diagnostics
