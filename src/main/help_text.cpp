/*
 * Builds the Portuguese help texts that follow the parser's option lists. Three shared blocks, for
 * steps, settings and exit statuses, are joined into the footers of the commands they concern, so
 * a fact is worded once and shown in several places. The functions keep no state and return a new
 * string at each call. Default addresses and the number of kept reports come from constants, while
 * times, step numbers and statuses are typed in and must be changed along with the code they
 * describe.
 */
#include "main/help_text.h"

#include "config/deployment.h"
#include "report/report_file.h"

namespace kavrilo::app {

// The typical times add up to about 353 seconds, so a run of every step takes close to six
// minutes.
std::string StepsHelp() {
  // The numbers in the first column are the ones that --steps takes. The last column has to agree
  // with RunHelpFooter, which says that steps 2 to 7 talk to other machines.
  return "Etapas (tempo típico; rede = fala com outras máquinas):\n"
         "  0  Ferramentas do sistema (ping, traceroute, netstat)    < 1 s   local\n"
         "  1  Métricas do sistema (processador, memória, discos)    ~ 2 s   local\n"
         "  2  Diagnóstico de rede (pings, DNS, traceroutes)         ~ 85 s  rede\n"
         "  3  Saúde das aplicações, teste rápido                    ~ 15 s  rede\n"
         "  4  Velocímetro via Internet                              ~ 70 s  rede\n"
         "  5  Velocímetro via Rede Estadual                         ~ 70 s  rede\n"
         "  6  Teste de velocidade público (Speedtest.net)           ~ 20 s  rede\n"
         "  7  Inspeção profunda de aplicações                       ~ 90 s  rede\n";
}

std::string SettingsHelp() {
  // The explicit std::string starts the chain, because two literals cannot be joined with +. The
  // three duration defaults, 20 + 25 + 25 seconds, make the 70 seconds that StepsHelp gives for
  // each speed test; a change to one calls for a change to the other.
  return std::string("Configuração (variáveis de ambiente, lidas no início):\n") +
         "  KAVRILO_SERVER_API            o servidor central; padrão:\n"
         "      " +
         std::string(config::kDefaultServerAPI) +
         "\n"
         "  KAVRILO_PUBLIC_URL            velocímetro via Internet; padrão: o servidor\n"
         "                                central\n"
         "  KAVRILO_ESTADUAL_URL          velocímetro via Rede Estadual; padrão:\n"
         "      " +
         std::string(config::kDefaultEstadualURL) +
         "\n"
         "  STATUS_PAGE_API_URL           página de status; padrão:\n"
         "      " +
         std::string(config::kDefaultStatusPageAPIURL) +
         "\n"
         "  KAVRILO_API_KEY               chave de acesso ao servidor; padrão: nenhuma\n"
         "  KAVRILO_VELOCIMETRO_PING_DUR  segundos da medição de latência (padrão: 20)\n"
         "  KAVRILO_VELOCIMETRO_DL_DUR    segundos da medição de download (padrão: 25)\n"
         "  KAVRILO_VELOCIMETRO_UL_DUR    segundos da medição de upload (padrão: 25)\n"
         "  KAVRILO_STUB_MODE             \"true\": a janela mostra um relatório salvo\n";
}

std::string ExitStatusHelp() {
  // Statuses 2 and 3 match usageError and kUploadFailedStatus. The last group is 128 plus the
  // signal's number, as RunHeadless exits: SIGHUP 1 gives 129, SIGINT 2 gives 130, SIGQUIT 3 gives
  // 131 and SIGTERM 15 gives 143.
  return "Códigos de saída:\n"
         "  0    sucesso\n"
         "  1    falha: a execução, a gravação de uma saída, a verificação ou a\n"
         "       instalação da atualização\n"
         "  2    argumentos inválidos ou entrada ilegível (nada executado nem gravado)\n"
         "  3    run: relatório salvo, mas o envio falhou;\n"
         "       update --check: atualização opcional disponível\n"
         "  4    update --check: atualização obrigatória disponível\n"
         "  129  run interrompido por SIGHUP; 130 por SIGINT (Ctrl-C); 131 por\n"
         "       SIGQUIT; 143 por SIGTERM (o que foi medido fica salvo como\n"
         "       relatório interrompido)\n";
}

std::string MainHelpFooter() {
  // The leading newline sets the footer apart from the option list above it. The example with
  // steps 0,1 and no upload picks the two steps that the table marks as local.
  return "\nSem comando, abre a janela. Sem tela gráfica (por SSH), use \"kavrilo run\".\n"
         "Ajuda de cada comando: kavrilo help <comando> ou kavrilo <comando> --help.\n\n" +
         StepsHelp() + "\n" + SettingsHelp() + "\n" + ExitStatusHelp() +
         "\nExemplos:\n"
         "  kavrilo run                      todas as etapas, envio e relatório em texto\n"
         "  kavrilo run --steps 0,1 --no-upload\n"
         "  kavrilo run --json > doc.json    o documento JSON na saída padrão\n"
         "  kavrilo render report-<id>.json  o relatório detalhado de um arquivo salvo\n"
         "  ssh host cat report.json | kavrilo analyze -\n";
}

// Describes what RunHeadless does with its streams, files and signals, so a change there has to be
// repeated in this text.
std::string RunHelpFooter() {
  // The number of kept reports is taken from the report library, so this sentence follows the
  // constant. The clean-up applies only to the default file names; a file given with --output is
  // written alone.
  return "\nO progresso e o registro vão para a saída de erro (num terminal, uma\n"
         "linha por etapa que se atualiza); a saída padrão recebe as linhas do envio\n"
         "e o relatório em texto, ou, com --json, somente o documento JSON (as linhas\n"
         "do envio vão então para a saída de erro). As etapas 2 a 7 falam com outras\n"
         "máquinas.\n\n"
         "Arquivos: o relatório é salvo como report-<id>.json no diretório atual; ficam\n"
         "os " +
         std::to_string(report::kReportFilesKept) +
         " relatórios mais recentes e os mais antigos são apagados. Com --output, o\n"
         "relatório vai somente para o arquivo indicado e nada é apagado.\n\n"
         "Interrupção (Ctrl-C, SIGTERM, SIGHUP, SIGQUIT): os comandos em andamento são\n"
         "encerrados, as etapas concluídas são salvas como relatório interrompido (sem\n"
         "envio) e uma linha diz onde.\n\n" +
         StepsHelp() + "\n" + SettingsHelp() + "\n" + ExitStatusHelp() +
         "\nExemplos:\n"
         "  kavrilo run\n"
         "  kavrilo run --steps 0,2,5 --output diagnostico.json\n"
         "  kavrilo run --no-upload --json | jq .analysis.overall_status\n";
}

// Leaves out the steps and the settings: main runs this command before settings are loaded, and it
// measures nothing.
std::string AnalyzeHelpFooter() {
  return "\nRecalcula a avaliação (\"analysis\") a partir de \"report\" e \"status_page\" e\n"
         "grava o documento em JSON. \"-\" lê a entrada padrão. Caracteres de controle\n"
         "do arquivo são escapados na saída padrão.\n\n" +
         ExitStatusHelp() +
         "\nExemplos:\n"
         "  kavrilo analyze report-<id>.json --output avaliado.json\n"
         "  ssh host cat report.json | kavrilo analyze -\n";
}

// Like analyze, needs only the exit statuses. The second example works because analyze writes to
// standard output unless given --output, and main turns the "-" into a path for standard input.
std::string RenderHelpFooter() {
  return "\nMostra o relatório detalhado em texto de um relatório salvo. \"-\" lê a\n"
         "entrada padrão (também de um pipe).\n\n" +
         ExitStatusHelp() +
         "\nExemplos:\n"
         "  kavrilo render report-<id>.json | less\n"
         "  kavrilo analyze antigo.json | kavrilo render -\n";
}

// Names the one variable that matters here instead of adding the whole settings block. Statuses 3
// and 4 in the shared list tell an optional update from a mandatory one under --check.
std::string UpdateHelpFooter() {
  return "\nConsulta a versão mais recente no servidor central (KAVRILO_SERVER_API) e\n"
         "instala-a no lugar deste executável após conferir o SHA-256. Com --check,\n"
         "apenas mostra as versões.\n\n" +
         ExitStatusHelp() + "\nExemplo:\n  kavrilo update --check\n";
}

std::string NoDisplayHint() {
  // Points to the run command, which needs no display.
  return "Não há tela gráfica (DISPLAY ou WAYLAND_DISPLAY) para abrir a janela.\n"
         "O diagnóstico completo funciona no terminal: kavrilo run (veja kavrilo help run).\n";
}

}  // namespace kavrilo::app
