// Behaviour of the window's page. The page talks to the controller only
// through the bridge the window injects before any script runs:
// window.kavrilo.call(method, ...args) returns a Promise and
// window.kavrilo.on(event, handler) subscribes to the controller's events.
// Every text that comes from the controller or a report is set with
// textContent, never parsed as markup.

const STEPS = [
  ["preflight", "Etapa 0: Verificando Ferramentas do Sistema"],
  ["sysmetrics", "Etapa 1: Coletando Métricas do Sistema"],
  ["nethealth", "Etapa 2: Diagnóstico de Rede Abrangente"],
  ["apphealth", "Etapa 3: Testando Saúde das Aplicações (Teste Rápido)"],
  ["velocimetro_internet", "Etapa 4: Teste de Performance / Velocímetro ORVANTE (via Internet)"],
  ["velocimetro_estadual", "Etapa 5: Teste de Performance / Velocímetro ORVANTE (via Rede Estadual)"],
  ["public_speedtest", "Etapa 6: Teste de Velocidade Público (Speedtest.net by Ookla)"],
  ["deephealth", "Etapa 7: Inspeção Profunda de Aplicações"],
];

const BOM = "✅ Bom";
const ATENCAO = "⚠️ Atenção";
const RUIM = "❌ Ruim";
const INFO = "ℹ️ Info";
const NO_LOCATOR = "Não disponível. Solicite Importação Manual.";

const bridge = window.kavrilo;
const $ = (id) => document.getElementById(id);

let keptReport = null;
let running = false;

// Screen readers hear what this region receives; the page's own texts change
// too often (a note every second per step) to be live regions themselves.
function announce(text) {
  $("announcer").textContent = text;
}

function icon(classes, style) {
  const i = document.createElement("i");
  i.className = classes;
  if (style) Object.assign(i.style, style);
  return i;
}

function setRunState(isRunning) {
  running = isRunning;
  $("upload-progress").classList.add("hidden");
  $("upload-progress-messages").replaceChildren();
  $("runButton").disabled = running;
  $("status-led").className = "status-led " + (running ? "led-red" : "led-green");
  $("status-text").textContent = running ? "Executando..." : "Pronto";
  if (!running) return;
  for (const id of ["resultBox", "report-summary", "show-details-btn", "copy-feedback"]) $(id).classList.add("hidden");
  const list = $("checklist");
  for (const item of list.children) clearInterval(item.timer);
  list.replaceChildren();
  list.classList.remove("hidden");
  for (const [stepID, title] of STEPS) {
    const item = document.createElement("div");
    item.className = "checklist-item pending";
    item.id = "step-" + stepID;
    item.dataset.title = title;
    const holder = document.createElement("span");
    holder.className = "icon";
    holder.append(icon("far fa-circle"));
    holder.setAttribute("aria-hidden", "true");
    const text = document.createElement("span");
    text.className = "text";
    text.textContent = title;
    item.append(holder, text);
    list.append(item);
  }
}

function setItemText(item, note) {
  const text = item.querySelector(".text");
  const small = document.createElement("small");
  small.className = "duration";
  small.textContent = note;
  text.replaceChildren(item.dataset.title, " ", small);
}

export function finalDuration(ms) {
  if (ms > 0 && ms < 1000) return "(" + ms + "ms)";
  if (ms >= 1000) return "(" + (ms / 1000).toFixed(2) + "s)";
  return "(<1ms)";
}

// What the running step is doing right now (a target, an application, the
// speed being measured), on a line of its own under the step's title, so the
// clock's ticks never wipe it.
export function detailText(detail) {
  const parts = [];
  if (detail.Detail) parts.push(String(detail.Detail));
  const mbps = Number(detail.Mbps);
  if (Number.isFinite(mbps) && mbps >= 0) {
    parts.push(mbps.toLocaleString("pt-BR", { minimumFractionDigits: 1, maximumFractionDigits: 1 }) + " Mbps");
  }
  return parts.join(" · ");
}

function onProgressDetail(detail) {
  const item = detail && $("step-" + detail.StepID);
  if (!item || !item.classList.contains("running")) return;
  let line = item.querySelector(".step-detail");
  if (!line) {
    line = document.createElement("small");
    line.className = "step-detail";
    item.append(line);
  }
  line.textContent = detailText(detail);
}

function clearStepDetail(item) {
  item.querySelector(".step-detail")?.remove();
}

function onProgress(progress) {
  const item = progress && $("step-" + progress.StepID);
  if (!item) return;
  const holder = item.querySelector(".icon");
  if (progress.Status === "Executando...") {
    item.classList.remove("pending");
    item.classList.add("running");
    holder.replaceChildren(icon("fas fa-spinner fa-spin"));
    clearInterval(item.timer);
    const start = Date.now();
    item.timer = setInterval(() => {
      setItemText(item, "(" + Math.floor((Date.now() - start) / 1000) + "s)");
    }, 1000);
    announce(item.dataset.title + ": em execução");
  } else if (progress.Status === "OK") {
    clearInterval(item.timer);
    item.timer = undefined;
    clearStepDetail(item);
    item.classList.remove("running");
    item.classList.add("completed");
    holder.replaceChildren(icon("fas fa-check-circle"));
    setItemText(item, finalDuration(progress.DurationMs));
    announce(item.dataset.title + ": concluída " + finalDuration(progress.DurationMs));
  }
}

const isMissing = (grade) => grade === undefined || grade === null || grade === "";

// An empty grade was never graded (a figure that could not be measured): it
// counts as missing. A row whose grades are all Info measured nothing and
// must not read as good.
export function worstOf(grades) {
  if (grades.some(isMissing)) return INFO;
  const texts = grades.map(String);
  if (texts.some((g) => g.startsWith("❌"))) return RUIM;
  if (texts.some((g) => g.startsWith("⚠️"))) return ATENCAO;
  if (texts.every((g) => g === INFO)) return INFO;
  return BOM;
}

// The quick check's row. Each entry holds the probe's status ("200 OK" when
// an answer arrived, "DOWN" when none did) and four phase grades. The entry
// for a name under ".invalid" is the sanity check, which must not answer: it
// is not counted, and an answer to it means the resolver invents addresses.
// Counted entries fail when they got no answer, carry an error or have a bad
// phase, and warn with a phase in attention. The thresholds are the grading's
// own (a tenth failing is bad, a fifth warning needs attention); below them a
// single failure still asks for attention, since the user should look at it.
// No list, or only the sanity check, means the check did not run.
export function quickCheckGrade(entries) {
  if (!Array.isArray(entries)) return INFO;
  let counted = 0;
  let failures = 0;
  let warnings = 0;
  let sanityAnswered = false;
  for (const entry of entries) {
    if (!entry) continue;
    const status = String(entry.overall_status ?? "");
    const answered = status.startsWith("200") || status.startsWith("✅");
    if (isSanityCheck(entry.url)) {
      sanityAnswered ||= answered;
      continue;
    }
    const phases = [entry.dns_lookup_status, entry.tcp_connection_status, entry.tls_handshake_status, entry.ttfb_status].map(
      (g) => String(g ?? ""),
    );
    counted++;
    if (!answered || status.startsWith("❌") || entry.error || phases.some((g) => g.startsWith("❌"))) failures++;
    else if (status.startsWith("⚠️") || phases.some((g) => g.startsWith("⚠️"))) warnings++;
  }
  if (counted === 0) return INFO;
  if ((failures / counted) * 100 >= 10) return RUIM;
  if (failures > 0 || (warnings / counted) * 100 >= 20 || sanityAnswered) return ATENCAO;
  return BOM;
}

function isSanityCheck(url) {
  try {
    return new URL(String(url)).hostname.endsWith(".invalid");
  } catch {
    return false;
  }
}

export function renderStatus(element, status) {
  element.classList.remove("status-bom", "status-atencao", "status-ruim", "status-inacessivel");
  const text = isMissing(status) ? INFO : String(status);
  const lower = text.toLowerCase();
  const strip = (prefix) => text.slice(prefix.length).replace(/^\s+/, "");
  let iconClass;
  let cls;
  let shown = text;
  if (text.startsWith("✅")) [iconClass, cls, shown] = ["fas fa-check-circle", "status-bom", strip("✅")];
  else if (text.startsWith("⚠️")) [iconClass, cls, shown] = ["fas fa-exclamation-triangle", "status-atencao", strip("⚠️")];
  else if (text.startsWith("❌")) [iconClass, cls, shown] = ["fas fa-times-circle", "status-ruim", strip("❌")];
  else if (text.startsWith("⚪️")) [iconClass, cls, shown] = ["far fa-circle", "status-inacessivel", strip("⚪️")];
  else if (text.startsWith("ℹ️")) [iconClass, cls, shown] = ["far fa-circle", "status-inacessivel", strip("ℹ️")];
  else if (lower.includes("ruim") || lower.includes("erro")) [iconClass, cls] = ["fas fa-times-circle", "status-ruim"];
  else if (lower.includes("aten")) [iconClass, cls] = ["fas fa-exclamation-triangle", "status-atencao"];
  else if (lower.includes("info")) [iconClass, cls] = ["far fa-circle", "status-inacessivel"];
  else [iconClass, cls] = ["fas fa-check-circle", "status-bom"];
  element.classList.add(cls);
  const holder = document.createElement("span");
  holder.className = "status-icon";
  holder.append(icon(iconClass));
  const content = document.createElement("span");
  content.className = "status-text-content";
  content.textContent = shown;
  element.replaceChildren(holder, " ", content);
}

function renderUpload(uploadStatus) {
  const text = String(uploadStatus ?? "");
  let led = "led-gray";
  let glyph = icon("far fa-circle", { color: "#6c757d", marginRight: "6px" });
  let words = "Envio não realizado";
  if (text.startsWith("✅")) {
    led = "led-green";
    glyph = icon("fas fa-check-circle", { color: "#28a745", marginRight: "6px" });
    words = "Enviado com sucesso";
  } else if (text.startsWith("❌")) {
    led = "led-red";
    glyph = icon("fas fa-times-circle", { color: "#dc3545", marginRight: "6px" });
    words = "Falha no envio";
  }
  $("upload-led").className = led;
  $("upload-text").replaceChildren(glyph, " ", words);
}

function formatTimestamp(value) {
  const date = new Date(value);
  if (value === undefined || value === null || Number.isNaN(date.getTime())) return String(value ?? "");
  return date.toLocaleString("pt-BR");
}

function fillSummary(result) {
  const doc = (result && result.report) || {};
  const r = doc.report || {};
  const a = doc.analysis || {};
  const locator = r.public_id ? String(r.public_id) : NO_LOCATOR;
  $("summary-public-id").textContent = locator;
  $("chamado-public-id-copy").textContent = locator;
  $("summary-id").textContent = String(r.id ?? "");
  const when = formatTimestamp(r.timestamp);
  $("summary-timestamp").textContent = when;
  $("chamado-timestamp-copy").textContent = when;
  $("summary-hostid").textContent = String((r.system_metrics && r.system_metrics.HostID) ?? "");
  $("summary-total-time").textContent = (Number(r.total_duration_ms ?? 0) / 1000).toFixed(2) + "s";

  renderStatus($("summary-status"), a.overall_status);
  renderStatus($("summary-system"), worstOf([a.cpu_status, a.memory_status, a.disk_read_latency_status]));
  renderStatus($("summary-app-health"), quickCheckGrade(a.app_health_analysis));
  renderStatus($("summary-velocimetro-internet"), worstOf([a.public_download_status, a.public_latency_status]));
  const estadual =
    a.estadual_connectivity_status !== "✅ Acessível"
      ? a.estadual_connectivity_status
      : worstOf([a.estadual_download_status, a.estadual_latency_status]);
  renderStatus($("summary-velocimetro-estadual"), estadual);
  renderStatus(
    $("summary-public-speedtest"),
    worstOf([a.public_speedtest_download_status, a.public_speedtest_upload_status, a.public_speedtest_ping_status]),
  );
  renderStatus($("summary-deep-health"), a.deep_health_status);
  renderStatus($("summary-bufferbloat"), a.public_bufferbloat_status);
  renderStatus($("summary-interception"), a.interception_status);
  renderVerdict(a.diagnosis);
  renderUpload(result && result.uploadStatus);
  renderSaved(result || {});
}

// The names the page gives the verdict's segments and confidence levels.
const SEGMENT_NAMES = {
  nenhum: "Nenhum problema encontrado",
  computador: "Este computador",
  rede_local: "Rede local",
  acesso_internet: "Conexão de internet",
  rede_estadual: "Rede estadual",
  dns: "DNS",
  servicos: "Serviços",
  indeterminado: "Indeterminado",
};
const CONFIDENCE_NAMES = { alta: "confiança alta", media: "confiança média", baixa: "confiança baixa" };

function listItems(list, texts) {
  list.replaceChildren(
    ...texts.map((t) => {
      const li = document.createElement("li");
      li.textContent = t;
      return li;
    }),
  );
}

// The verdict opens the summary; a report written before it existed has none
// and the card stays hidden.
export function renderVerdict(diagnosis) {
  const card = $("verdict");
  if (!diagnosis || !diagnosis.segment) {
    card.classList.add("hidden");
    return;
  }
  card.classList.remove("hidden");
  renderStatus($("verdict-status"), diagnosis.status);
  $("verdict-segment").textContent = SEGMENT_NAMES[diagnosis.segment] ?? String(diagnosis.segment);
  $("verdict-confidence").textContent = "(" + (CONFIDENCE_NAMES[diagnosis.confidence] ?? String(diagnosis.confidence ?? "")) + ")";
  $("verdict-summary").textContent = String(diagnosis.summary ?? "");
  const evidence = Array.isArray(diagnosis.evidence) ? diagnosis.evidence : [];
  listItems($("verdict-evidence"), evidence.map((e) => `${e.grade ?? ""} ${e.finding ?? ""}`.trim()));
  const reasons = Array.isArray(diagnosis.overall_reasons) ? diagnosis.overall_reasons : [];
  listItems($("verdict-reasons"), reasons.map(String));
  $("verdict-reasons-title").classList.toggle("hidden", reasons.length === 0);
  $("verdict-details").open = false;
}

// Where the report file is, or why there is none; stub mode saves nothing.
function renderSaved(result) {
  const row = $("saved-row");
  const value = $("saved-value");
  value.classList.remove("status-ruim");
  if (result.savedPath) {
    $("saved-label").textContent = "Relatório salvo em:";
    value.textContent = String(result.savedPath);
  } else if (result.saveError) {
    $("saved-label").textContent = "Não foi possível salvar o relatório:";
    value.textContent = String(result.saveError);
    value.classList.add("status-ruim");
  } else {
    row.classList.add("hidden");
    return;
  }
  row.classList.remove("hidden");
}

// The upload after the last step can take minutes of retries: the running
// view says so, with each retry as it comes, until the summary replaces it.
function onUploadStarted() {
  if (!running) return;
  $("upload-progress-messages").replaceChildren();
  $("upload-progress").classList.remove("hidden");
  announce("Enviando relatório ao servidor...");
}

function onUploadStatus(message) {
  const text = String(message ?? "");
  $("upload-text").replaceChildren(icon("fas fa-spinner fa-spin", { color: "#ffc107", marginRight: "6px" }), " ", text);
  if (!running || $("upload-progress").classList.contains("hidden")) return;
  const line = document.createElement("li");
  line.textContent = text;
  $("upload-progress-messages").append(line);
  announce(text);
}

function errorText(err) {
  return err && err.message !== undefined ? String(err.message) : String(err);
}

const later = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function startRun() {
  setRunState(true);
  setTimeout(() => $("start-of-execution-marker").scrollIntoView({ behavior: "smooth", block: "start" }), 100);
  let method = "RunFullDiagnostics";
  try {
    if (await bridge.call("IsStubMode")) {
      console.log("Modo STUB detetado. Usando GetStubReport().");
      method = "GetStubReport";
    } else {
      console.log("Modo REAL. Usando RunFullDiagnostics().");
    }
  } catch (err) {
    console.error("Erro ao verificar o modo stub, assumindo modo real:", err);
  }
  await later(50);
  try {
    const result = await bridge.call(method);
    fillSummary(result);
    keptReport = result.report;
    $("report-summary").classList.remove("hidden");
    const details = $("show-details-btn");
    details.textContent = "Mostrar Relatório Detalhado";
    details.classList.remove("hidden");
    $("resultBox").classList.add("hidden");
    setTimeout(() => $("end-of-report-marker").scrollIntoView({ behavior: "smooth", block: "end" }), 200);
    announce("Diagnóstico concluído. Status Geral: " + $("summary-status").textContent.trim());
  } catch (err) {
    $("report-summary").classList.remove("hidden");
    renderStatus($("summary-status"), "❌ ERRO GERAL: " + errorText(err));
    announce("Erro no diagnóstico: " + errorText(err));
  }
  setRunState(false);
  afterRun();
}

// The run button, disabled while the run went on, dropped the keyboard focus
// on the page's body; it goes back to the button, or to the summary when the
// button stays disabled. Focus the user moved elsewhere stays there.
function afterRun() {
  if (restartDue) {
    offerRestart();
    announce($("announcer").textContent + " " + RESTART_DUE);
  }
  const focused = document.activeElement;
  if (focused && focused !== document.body) return;
  if (!$("runButton").disabled) $("runButton").focus();
  else if (!$("report-summary").classList.contains("hidden")) $("summary-heading").focus();
}

async function toggleDetails() {
  if (!keptReport) return;
  const box = $("resultBox");
  const button = $("show-details-btn");
  if (!box.classList.contains("hidden")) {
    box.classList.add("hidden");
    button.textContent = "Mostrar Relatório Detalhado";
    return;
  }
  box.classList.remove("hidden");
  button.textContent = "Esconder Relatório Detalhado";
  try {
    box.textContent = String(await bridge.call("FormatReportToString", keptReport));
  } catch (err) {
    box.textContent = "Erro ao formatar o relatório: " + errorText(err);
  }
}

async function copyLocator() {
  const text = $("summary-public-id").textContent;
  if (!text || text === "---" || text.includes("Não disponível")) return;
  const button = $("copy-public-id-btn");
  const feedback = $("copy-feedback");
  try {
    await navigator.clipboard.writeText(text);
    button.replaceChildren(icon("fas fa-check"));
    feedback.className = "copy-feedback";
    feedback.textContent = "Localizador copiado.";
    setTimeout(() => {
      button.replaceChildren(icon("far fa-copy"));
      feedback.classList.add("hidden");
    }, 1500);
  } catch (err) {
    console.error("Falha ao copiar Localizador:", err);
    // The user still needs the locator: say so, and select it for Ctrl+C.
    feedback.className = "copy-feedback failed";
    feedback.textContent = "Não foi possível copiar o Localizador. Ele foi selecionado: copie com Ctrl+C.";
    window.getSelection()?.selectAllChildren($("summary-public-id"));
  }
}

let updating = false;

async function applyUpdate(event) {
  event.preventDefault();
  const link = $("update-button");
  link.textContent = "Baixando... a aplicação irá reiniciar em instantes...";
  // A second click while the download runs only shows how far it is.
  if (updating) return;
  updating = true;
  try {
    await bridge.call("ApplyUpdate");
  } catch (err) {
    updating = false;
    link.textContent = "Erro: " + errorText(err) + ". Tente novamente.";
    $("update-progress").classList.add("hidden");
  }
}

// An update installed once a run has begun waits for the user: the restart
// would throw the run's summary away. It is offered when the run has ended,
// and no other run starts on the old version meanwhile.
let restartDue = false;
const RESTART_DUE = "A nova versão foi instalada. Reinicie para usá-la.";

function onUpdateInstalled() {
  restartDue = true;
  $("update-notification").classList.add("hidden");
  if (running) return;
  offerRestart();
  announce(RESTART_DUE);
}

function offerRestart() {
  $("runButton").disabled = true;
  $("restart-notification").classList.remove("hidden");
}

async function restartNow() {
  const button = $("restart-button");
  button.disabled = true;
  $("restart-error").classList.add("hidden");
  try {
    await bridge.call("RestartNow");
  } catch (err) {
    button.disabled = false;
    $("restart-error").textContent = "Erro: " + errorText(err);
    $("restart-error").classList.remove("hidden");
  }
}

function init() {
  setRunState(false);
  $("runButton").addEventListener("click", startRun);
  $("show-details-btn").addEventListener("click", toggleDetails);
  $("copy-public-id-btn").addEventListener("click", copyLocator);
  $("update-button").addEventListener("click", applyUpdate);
  bridge.on("progress_update", onProgress);
  bridge.on("progress_detail", onProgressDetail);
  // A link that acts as a button answers the space bar as a button does.
  $("update-button").addEventListener("keydown", (event) => {
    if (event.key === " ") applyUpdate(event);
  });
  bridge.on("upload_started", onUploadStarted);
  bridge.on("update_progress", (received) => {
    const megabytes = Number(received) / (1024 * 1024);
    const shown = megabytes.toLocaleString("pt-BR", { minimumFractionDigits: 1, maximumFractionDigits: 1 });
    const progress = $("update-progress");
    progress.textContent = "(" + shown + " MB baixados)";
    progress.classList.remove("hidden");
  });
  bridge.on("upload_status", onUploadStatus);
  bridge.on("update_installed", onUpdateInstalled);
  $("restart-button").addEventListener("click", restartNow);
  bridge.on("update_available", (version) => {
    $("update-version").textContent = String(version ?? "");
    $("update-notification").classList.remove("hidden");
  });
}

init();
