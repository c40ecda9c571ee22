/*
 * Answers one GET path with a JSON tree in which every node is operational, or with a fixed 503
 * HTML page. The choice is made once, at construction, and captured by value in the handler, so no
 * later request can change it.
 */
#include "devserver/status_page.h"

#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

namespace kavrilo::devserver {
namespace {

nlohmann::json service(const std::string& name) {
  return {{"name", name}, {"status", "operational"}};
}

// A group is a service node with a children array added; the array is created before the loop, so
// an empty list still gives [] rather than no key.
nlohmann::json group(const std::string& name, std::initializer_list<const char*> children) {
  nlohmann::json node = service(name);
  node["children"] = nlohmann::json::array();
  for (const char* child : children) node["children"].push_back(service(child));
  return node;
}

std::string utcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  // The text takes 20 characters plus the terminator, well within the 32 bytes.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace

StatusPage::StatusPage(const std::string& path, bool unavailable) {
  site_.Get(Site::Exactly(path), [unavailable](const httplib::Request&, httplib::Response& res) {
    if (unavailable) {
      res.status = 503;
      res.set_content("<html><body><h1>503 Service Unavailable</h1></body></html>\n", "text/html");
      return;
    }
    // Built anew for each request so that last_updated is the time of the answer.
    const nlohmann::json body = {
        {"last_updated", utcNow()},
        {"global_state", "operational"},
        {"groups",
         {group("Portal de Sistemas", {"Autenticação", "Governo Digital", "Transparência"}),
          group("Plataforma de Documentos",
                {"Caixa Postal", "Protocolo", "Tramitação", "Assinatura", "Anexos", "Documentos"}),
          group("Rede Estadual", {"Backbone", "DNS Interno"}), service("Velocímetro")}}};
    res.set_content(body.dump(), "application/json");
  });
}

}  // namespace kavrilo::devserver
