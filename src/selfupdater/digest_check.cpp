/*
 * Compares two digest texts byte for byte; equal ones pass silently, while a mismatch logs both,
 * as the returned error names neither.
 */
#include "selfupdater/digest_check.h"

#include "base/log.h"

namespace kavrilo::selfupdater {

base::Error VerifyDigest(std::string_view published, std::string_view computed) {
  if (published == computed) return {};
  base::Logf("❌ ERRO: Checksum falhou!");
  base::Logf("   -> Esperado (do servidor): %s", published);
  base::Logf("   -> Calculado (do download): %s", computed);
  return base::Error("falha na verificação de integridade (checksum mismatch)");
}

}  // namespace kavrilo::selfupdater
