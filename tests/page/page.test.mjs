// The page in a real browser engine (headless Chromium through
// playwright-core), served from a loopback server as the window serves it,
// with a fake bridge playing the controller and a fake clock for its timers.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { chromium } from "playwright-core";

const pageDir = process.env.KAVRILO_PAGE_DIR;
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2", ".png": "image/png" };

let server;
let baseURL;
let browser;
const outsideRequests = [];

before(async () => {
  assert.ok(pageDir && fs.existsSync(path.join(pageDir, "index.html")), "KAVRILO_PAGE_DIR must hold the built page");
  server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://x");
    const file = path.join(pageDir, url.pathname === "/" ? "index.html" : path.normalize(url.pathname));
    if (!file.startsWith(pageDir) || !fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      "Content-Type": TYPES[path.extname(file)] || "application/octet-stream",
      "Content-Security-Policy": "default-src 'self'",
    });
    res.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  baseURL = `http://127.0.0.1:${server.address().port}`;
  // Playwright gives the browser a fresh profile directory of its own (and
  // refuses a --user-data-dir argument), removed when the browser closes.
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
    ],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  assert.deepEqual(outsideRequests, [], "the page loaded something from outside");
});

// The fake controller: answers are set per method by the test; "deferred"
// answers wait until the test settles them.
function fakeBridge() {
  window.__calls = [];
  const handlers = {};
  const answers = {};
  const waiting = {};
  window.__answer = (method, answer) => (answers[method] = answer);
  window.__settle = (method, answer) => {
    const w = waiting[method].shift();
    answer.error !== undefined ? w.reject(new Error(answer.error)) : w.resolve(answer.value);
  };
  window.__emit = (event, data) => (handlers[event] || []).forEach((h) => h(data));
  window.__copied = [];
  Object.defineProperty(navigator, "clipboard", {
    value: { writeText: async (text) => void window.__copied.push(text) },
  });
  window.kavrilo = {
    call(method, ...args) {
      window.__calls.push({ method, args });
      const answer = answers[method] || { value: undefined };
      if (answer.deferred) return new Promise((resolve, reject) => (waiting[method] ||= []).push({ resolve, reject }));
      return answer.error !== undefined ? Promise.reject(new Error(answer.error)) : Promise.resolve(answer.value);
    },
    on(event, handler) {
      (handlers[event] ||= []).push(handler);
    },
  };
}

async function openPage() {
  const context = await browser.newContext();
  const page = await context.newPage();
  page.on("request", (r) => {
    if (!r.url().startsWith(baseURL)) outsideRequests.push(r.url());
  });
  const errors = [];
  page.on("pageerror", (e) => errors.push(e));
  await page.clock.install({ time: new Date("2025-03-01T12:00:00Z") });
  await page.addInitScript(fakeBridge);
  await page.goto(baseURL + "/index.html");
  // From here on the page's time moves only when a test moves it.
  await page.clock.pauseAt(new Date("2025-03-01T12:10:00Z"));
  page.errors = errors;
  return page;
}

const text = (page, id) => page.locator("#" + id).textContent();
const classes = (page, id) => page.locator("#" + id).getAttribute("class");

function analysis(overrides = {}) {
  return {
    overall_status: "✅ Bom",
    cpu_status: "✅ Bom",
    memory_status: "✅ Bom",
    disk_read_latency_status: "✅ Bom",
    app_health_analysis: null,
    public_download_status: "✅ Bom",
    public_latency_status: "✅ Bom",
    estadual_connectivity_status: "✅ Acessível",
    estadual_download_status: "✅ Bom",
    estadual_latency_status: "✅ Bom",
    public_speedtest_download_status: "✅ Bom",
    public_speedtest_upload_status: "✅ Bom",
    public_speedtest_ping_status: "✅ Bom",
    deep_health_status: "✅ Bom",
    ...overrides,
  };
}

function result({ report = {}, grades = {}, uploadStatus = "✅ Relatório enviado com sucesso!" } = {}) {
  return {
    report: {
      report: {
        id: "0123456789abcdef0123456789abcdef",
        timestamp: "2025-03-01T09:30:15-03:00",
        total_duration_ms: 93456,
        public_id: "ABC-123",
        system_metrics: { HostID: "host-1" },
        ...report,
      },
      analysis: analysis(grades),
      status_page: null,
    },
    uploadStatus,
  };
}

async function runWith(page, answer, { stub = false } = {}) {
  await page.evaluate(([a, s]) => {
    window.__answer("IsStubMode", { value: s });
    window.__answer(s ? "GetStubReport" : "RunFullDiagnostics", a);
  }, [answer, stub]);
  await page.click("#runButton");
  await page.clock.runFor(500);
}

// The shown grade of a status element: its class, icon and text.
async function grade(page, id) {
  return page.locator("#" + id).evaluate((el) => ({
    cls: [...el.classList].filter((c) => c.startsWith("status-")).join(" "),
    icon: el.querySelector(".status-icon i")?.className,
    text: el.querySelector(".status-text-content")?.textContent,
  }));
}

test("the page loads ready, with its title and nothing from outside", async () => {
  const page = await openPage();
  assert.equal(await page.title(), "Kavrilo GUI");
  assert.equal(await text(page, "status-text"), "Pronto");
  assert.equal(await classes(page, "status-led"), "status-led led-green");
  assert.equal(await page.locator("#checklist").isHidden(), true);
  assert.equal(await page.locator("#report-summary").isHidden(), true);
  // the icon font and the logo come from the page's own origin
  const faces = await page.evaluate(async () => (await document.fonts.load('900 16px "Font Awesome 6 Free"')).length);
  assert.ok(faces > 0, "the solid icon font loads");
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("progress: running notes on the clock, final durations, unknown steps ignored", async () => {
  const page = await openPage();
  await page.evaluate(() => window.__answer("RunFullDiagnostics", { deferred: true }));
  await page.click("#runButton");
  assert.equal(await text(page, "status-text"), "Executando...");
  assert.equal(await page.locator("#runButton").isDisabled(), true);
  assert.equal(await page.locator(".checklist-item.pending").count(), 8);

  const emit = (p) => page.evaluate((p) => window.__emit("progress_update", p), p);
  await emit({ StepID: "start", Message: "", Status: "Executando...", DurationMs: 0 });
  await emit({ StepID: "end", Message: "", Status: "OK", DurationMs: 5 });
  assert.equal(await page.locator(".checklist-item.pending").count(), 8);

  await emit({ StepID: "preflight", Message: "Etapa 0", Status: "Executando...", DurationMs: 0 });
  const item = page.locator("#step-preflight");
  assert.equal(await item.getAttribute("class"), "checklist-item running");
  assert.equal(await item.locator(".icon i").getAttribute("class"), "fas fa-spinner fa-spin");
  assert.equal(await item.locator(".text").textContent(), "Etapa 0: Verificando Ferramentas do Sistema");
  const notes = [];
  for (let i = 0; i < 2; i++) {
    await page.clock.runFor(1000);
    notes.push(await item.locator(".duration").textContent());
  }
  assert.deepEqual(notes, ["(1s)", "(2s)"]);
  await page.clock.runFor(500);
  await emit({ StepID: "preflight", Message: "Etapa 0", Status: "OK", DurationMs: 2500 });
  assert.equal(await item.getAttribute("class"), "checklist-item completed");
  assert.equal(await item.locator(".icon i").getAttribute("class"), "fas fa-check-circle");
  assert.equal(await item.locator(".text").textContent(), "Etapa 0: Verificando Ferramentas do Sistema (2.50s)");
  await page.clock.runFor(3000); // the timer is gone
  assert.equal(await item.locator(".duration").textContent(), "(2.50s)");

  const finals = [
    ["sysmetrics", 999, "(999ms)"],
    ["nethealth", 1000, "(1.00s)"],
    ["apphealth", 0, "(<1ms)"],
    ["velocimetro_internet", -3, "(<1ms)"],
    ["deephealth", 1, "(1ms)"],
    ["public_speedtest", 93456, "(93.46s)"],
  ];
  for (const [step, ms, want] of finals) {
    await emit({ StepID: step, Message: "", Status: "Executando...", DurationMs: 0 });
    await emit({ StepID: step, Message: "", Status: "OK", DurationMs: ms });
    assert.equal(await page.locator(`#step-${step} .duration`).textContent(), want, step);
  }
  await emit({ StepID: "velocimetro_estadual", Message: "", Status: "Pulado", DurationMs: 0 });
  assert.equal(await classes(page, "step-velocimetro_estadual"), "checklist-item pending");

  await page.evaluate(() => window.__settle("RunFullDiagnostics", { error: "x" }));
  await page.clock.runFor(10);
  assert.equal(await text(page, "status-text"), "Pronto");
  assert.equal(await page.locator("#checklist").isVisible(), true);
  await page.context().close();
});

test("progress details: under the running step, with the speed, gone when it ends", async () => {
  const page = await openPage();
  await page.evaluate(() => window.__answer("RunFullDiagnostics", { deferred: true }));
  await page.click("#runButton");
  const emit = (event, p) => page.evaluate(([e, p]) => window.__emit(e, p), [event, p]);
  const detail = page.locator("#step-velocimetro_internet .step-detail");

  // Before its step runs, a detail has nowhere to go.
  await emit("progress_detail", { StepID: "velocimetro_internet", Detail: "download", Mbps: 1 });
  assert.equal(await detail.count(), 0);

  await emit("progress_update", { StepID: "velocimetro_internet", Message: "", Status: "Executando...", DurationMs: 0 });
  const cases = [
    [{ Detail: "Iniciando medição de download...", Mbps: -1 }, "Iniciando medição de download..."],
    [{ Detail: "download", Mbps: 93.456 }, "download · 93,5 Mbps"],
    [{ Detail: "", Mbps: 0 }, "0,0 Mbps"],
    [{ Detail: "<b>x</b>", Mbps: -1 }, "<b>x</b>"],
  ];
  for (const [fields, want] of cases) {
    await emit("progress_detail", { StepID: "velocimetro_internet", ...fields });
    assert.equal(await detail.textContent(), want);
  }
  await page.clock.runFor(1000); // the clock's tick keeps the detail
  assert.equal(await detail.textContent(), "<b>x</b>");
  assert.equal(await page.locator("#step-velocimetro_internet .duration").textContent(), "(1s)");

  await emit("progress_update", { StepID: "velocimetro_internet", Message: "", Status: "OK", DurationMs: 70000 });
  assert.equal(await detail.count(), 0);
  await page.context().close();
});

test("stub mode asks GetStubReport; a failed question runs for real", async () => {
  const cases = [
    { stub: { value: true }, want: "GetStubReport" },
    { stub: { value: false }, want: "RunFullDiagnostics" },
    { stub: { error: "sem ponte" }, want: "RunFullDiagnostics" },
  ];
  for (const c of cases) {
    const page = await openPage();
    await page.evaluate((s) => window.__answer("IsStubMode", s), c.stub);
    await page.click("#runButton");
    await page.clock.runFor(40);
    assert.deepEqual(await page.evaluate(() => window.__calls.map((x) => x.method)), ["IsStubMode"]);
    await page.clock.runFor(20);
    assert.deepEqual(await page.evaluate(() => window.__calls.map((x) => x.method)), ["IsStubMode", c.want]);
    await page.context().close();
  }
});

test("summary: the rows of a successful run", async () => {
  const page = await openPage();
  await runWith(page, { value: result() });
  assert.equal(await page.locator("#report-summary").isVisible(), true);
  assert.equal(await text(page, "summary-public-id"), "ABC-123");
  assert.equal(await text(page, "chamado-public-id-copy"), "ABC-123");
  assert.equal(await text(page, "summary-id"), "0123456789abcdef0123456789abcdef");
  assert.equal(await text(page, "summary-hostid"), "host-1");
  assert.equal(await text(page, "summary-total-time"), "93.46s");
  const when = await page.evaluate(() => new Date("2025-03-01T09:30:15-03:00").toLocaleString("pt-BR"));
  assert.equal(await text(page, "summary-timestamp"), when);
  assert.equal(await text(page, "chamado-timestamp-copy"), when);
  assert.equal(await text(page, "show-details-btn"), "Mostrar Relatório Detalhado");
  assert.equal(await page.locator("#show-details-btn").isVisible(), true);
  assert.equal(await page.locator("#resultBox").isHidden(), true);
  assert.equal(await text(page, "status-text"), "Pronto");

  await page.click("#copy-public-id-btn");
  await page.waitForSelector("#copy-public-id-btn i.fa-check");
  assert.deepEqual(await page.evaluate(() => window.__copied), ["ABC-123"]);
  assert.equal(await page.locator("#copy-public-id-btn i").getAttribute("class"), "fas fa-check");
  await page.clock.runFor(1499);
  assert.equal(await page.locator("#copy-public-id-btn i").getAttribute("class"), "fas fa-check");
  await page.clock.runFor(1);
  assert.equal(await page.locator("#copy-public-id-btn i").getAttribute("class"), "far fa-copy");
  await page.context().close();
});

const DIAGNOSIS = {
  segment: "acesso_internet",
  status: "❌ Ruim",
  summary: "A conexão de internet deste local está com problemas (ping à internet 8.8.8.8: 5.0 % de perda); a rede local está normal.",
  confidence: "alta",
  evidence: [
    { segment: "acesso_internet", finding: "Ping à internet 8.8.8.8: 5.0 % de perda, média de 20.0 ms", grade: "❌ Ruim" },
    { segment: "rede_local", finding: "Ping ao gateway 10.77.0.1: 0.0 % de perda, média de 1.0 ms", grade: "✅ Bom" },
  ],
  overall_reasons: ["Ping à internet: ❌ Ruim"],
};

test("summary: the verdict opens it, with its evidence on request", async () => {
  const page = await openPage();
  await runWith(page, {
    value: result({
      grades: { diagnosis: DIAGNOSIS, public_bufferbloat_status: "⚠️ Atenção", interception_status: "✅ Bom" },
    }),
  });
  assert.equal(await page.evaluate(() => document.querySelector("#report-summary h2").nextElementSibling.id), "verdict");
  assert.equal(await page.locator("#verdict").isVisible(), true);
  assert.equal(await text(page, "verdict-segment"), "Conexão de internet");
  assert.equal(await text(page, "verdict-confidence"), "(confiança alta)");
  assert.equal(await text(page, "verdict-summary"), DIAGNOSIS.summary);
  assert.deepEqual(await grade(page, "verdict-status"), { cls: "status-ruim", icon: "fas fa-times-circle", text: "Ruim" });
  assert.equal(await page.locator("#verdict-evidence").isVisible(), false, "evidence only on request");
  await page.click("#verdict-details summary");
  assert.deepEqual(await page.locator("#verdict-evidence li").allTextContents(), [
    "❌ Ruim Ping à internet 8.8.8.8: 5.0 % de perda, média de 20.0 ms",
    "✅ Bom Ping ao gateway 10.77.0.1: 0.0 % de perda, média de 1.0 ms",
  ]);
  assert.deepEqual(await page.locator("#verdict-reasons li").allTextContents(), ["Ping à internet: ❌ Ruim"]);
  assert.equal((await grade(page, "summary-bufferbloat")).text, "Atenção");
  assert.equal((await grade(page, "summary-interception")).text, "Bom");

  // The next run's verdict replaces it, folded again; a report without one
  // (written before it existed) shows no card.
  const healthy = { segment: "nenhum", status: "✅ Bom", summary: "Nenhum problema encontrado.", confidence: "media", evidence: [], overall_reasons: [] };
  await runWith(page, { value: result({ grades: { diagnosis: healthy } }) });
  assert.equal(await text(page, "verdict-segment"), "Nenhum problema encontrado");
  assert.equal(await page.locator("#verdict-details").evaluate((d) => d.open), false);
  assert.equal(await page.locator("#verdict-reasons-title").isHidden(), true);
  await runWith(page, { value: result() });
  assert.equal(await page.locator("#verdict").isHidden(), true);
  await page.context().close();
});

test("summary: a result without locator shows the fallback and does not copy", async () => {
  for (const report of [{ public_id: undefined }, { public_id: "" }]) {
    const page = await openPage();
    await runWith(page, { value: result({ report }) });
    const fallback = "Não disponível. Solicite Importação Manual.";
    assert.equal(await text(page, "summary-public-id"), fallback);
    assert.equal(await text(page, "chamado-public-id-copy"), fallback);
    await page.click("#copy-public-id-btn");
    assert.deepEqual(await page.evaluate(() => window.__copied), []);
    assert.equal(await page.locator("#copy-public-id-btn i").getAttribute("class"), "far fa-copy");
    await page.context().close();
  }
});

const GOOD = { cls: "status-bom", icon: "fas fa-check-circle", text: "Bom" };
const ATTENTION = { cls: "status-atencao", icon: "fas fa-exclamation-triangle", text: "Atenção" };
const BAD = { cls: "status-ruim", icon: "fas fa-times-circle", text: "Ruim" };
const INFO = { cls: "status-inacessivel", icon: "far fa-circle", text: "Info" };

test("summary: worst-of rows and status rendering", async () => {
  const cases = [
    ["all good", {}, { "summary-system": GOOD, "summary-velocimetro-internet": GOOD, "summary-public-speedtest": GOOD }],
    ["a missing grade is Info", { memory_status: undefined }, { "summary-system": INFO }],
    ["bad beats attention", { cpu_status: "⚠️ Atenção", disk_read_latency_status: "❌ Ruim" }, { "summary-system": BAD }],
    ["attention", { public_latency_status: "⚠️ Atenção" }, { "summary-velocimetro-internet": ATTENTION }],
    ["Info and Inacessível count as good", { public_speedtest_ping_status: "ℹ️ Info", public_speedtest_upload_status: "⚪️ Inacessível" }, { "summary-public-speedtest": GOOD }],
    ["an empty grade (not graded) is missing", { public_download_status: "", public_latency_status: "" }, { "summary-velocimetro-internet": INFO }],
    ["one empty grade beside a good one", { memory_status: "" }, { "summary-system": INFO }],
    ["empty beside bad is still missing", { public_download_status: "", public_latency_status: "❌ Ruim" }, { "summary-velocimetro-internet": INFO }],
    ["a row all Info shows Info", { public_speedtest_download_status: "ℹ️ Info", public_speedtest_upload_status: "ℹ️ Info", public_speedtest_ping_status: "ℹ️ Info" }, { "summary-public-speedtest": INFO }],
    ["Info beside attention", { public_speedtest_download_status: "ℹ️ Info", public_speedtest_upload_status: "⚠️ Atenção", public_speedtest_ping_status: "ℹ️ Info" }, { "summary-public-speedtest": ATTENTION }],
    ["estadual reachable, speeds all Info", { estadual_download_status: "ℹ️ Info", estadual_latency_status: "ℹ️ Info" }, { "summary-velocimetro-estadual": INFO }],
    ["estadual connectivity not graded", { estadual_connectivity_status: "" }, { "summary-velocimetro-estadual": INFO }],
    ["an empty status is shown as Info", { overall_status: "" }, { "summary-status": INFO }],
    ["estadual reachable: worst of its speeds", { estadual_latency_status: "⚠️ Atenção" }, { "summary-velocimetro-estadual": ATTENTION }],
    ["estadual unreachable", { estadual_connectivity_status: "⚪️ Inacessível", estadual_download_status: "❌ Ruim" },
      { "summary-velocimetro-estadual": { cls: "status-inacessivel", icon: "far fa-circle", text: "Inacessível" } }],
    ["estadual divergence", { estadual_connectivity_status: "⚠️ Divergência" },
      { "summary-velocimetro-estadual": { cls: "status-atencao", icon: "fas fa-exclamation-triangle", text: "Divergência" } }],
    ["Info without a leading blank", { overall_status: "ℹ️ Info" }, { "summary-status": INFO }],
    ["missing status shown as Info", { deep_health_status: undefined }, { "summary-deep-health": INFO }],
    ["words without symbol", { overall_status: "Erro interno" }, { "summary-status": { cls: "status-ruim", icon: "fas fa-times-circle", text: "Erro interno" } }],
    ["word attention", { overall_status: "atenção parcial" }, { "summary-status": { cls: "status-atencao", icon: "fas fa-exclamation-triangle", text: "atenção parcial" } }],
    ["word info", { overall_status: "sem informação" }, { "summary-status": { cls: "status-inacessivel", icon: "far fa-circle", text: "sem informação" } }],
    ["anything else is good", { overall_status: "Normal" }, { "summary-status": { cls: "status-bom", icon: "fas fa-check-circle", text: "Normal" } }],
  ];
  const page = await openPage();
  for (const [name, grades, want] of cases) {
    await runWith(page, { value: result({ grades }) });
    for (const [id, expected] of Object.entries(want)) {
      assert.deepEqual(await grade(page, id), expected, `${name}: ${id}`);
    }
  }
  await page.context().close();
});

test("summary: the quick-check row", async () => {
  const entry = (url, status, extra = {}) => ({
    url, overall_status: status, dns_lookup_status: "✅ Bom", tcp_connection_status: "✅ Bom",
    tls_handshake_status: "✅ Bom", ttfb_status: "✅ Bom", ...extra,
  });
  const sanity = (status) => entry("https://teste-sanidade.kavrilo.invalid", status);
  const healthy = (n) => Array.from({ length: n }, (_, i) => entry(`https://s${i}.example`, "200 OK"));
  const cases = [
    ["no list", null, INFO],
    ["empty list", [], INFO],
    ["only the sanity check", [sanity("DOWN")], INFO],
    ["all answer, sanity down", [sanity("DOWN"), ...healthy(24)], GOOD],
    ["one down of 24 needs attention", [sanity("DOWN"), entry("https://d.example", "DOWN", { error: "timeout" }), ...healthy(23)], ATTENTION],
    ["3 down of 24 is bad", [sanity("DOWN"), ...["a", "b", "c"].map((h) => entry(`https://${h}.example`, "DOWN")), ...healthy(21)], BAD],
    ["a bad phase fails the entry", [entry("https://x.example", "200 OK", { ttfb_status: "❌ Ruim" }), ...healthy(4)], BAD],
    ["a fifth in attention", [entry("https://x.example", "200 OK", { dns_lookup_status: "⚠️ Atenção" }), ...healthy(4)], ATTENTION],
    ["under a fifth in attention", [entry("https://x.example", "200 OK", { dns_lookup_status: "⚠️ Atenção" }), ...healthy(5)], GOOD],
    ["sanity check answered", [sanity("200 OK"), ...healthy(5)], ATTENTION],
  ];
  const page = await openPage();
  for (const [name, list, want] of cases) {
    await runWith(page, { value: result({ grades: { app_health_analysis: list } }) });
    assert.deepEqual(await grade(page, "summary-app-health"), want, name);
  }
  await page.context().close();
});

test("upload lamp and upload_status events", async () => {
  const cases = [
    ["✅ Relatório enviado com sucesso!", "led-green", "fas fa-check-circle", "rgb(40, 167, 69)", "Enviado com sucesso"],
    ["✅ [STUB] Relatório carregado do disco!", "led-green", "fas fa-check-circle", "rgb(40, 167, 69)", "Enviado com sucesso"],
    ["❌ Falha no envio: erro de conexão", "led-red", "fas fa-times-circle", "rgb(220, 53, 69)", "Falha no envio"],
    ["", "led-gray", "far fa-circle", "rgb(108, 117, 125)", "Envio não realizado"],
  ];
  const page = await openPage();
  for (const [uploadStatus, led, icon, color, words] of cases) {
    await runWith(page, { value: result({ uploadStatus }) }, { stub: uploadStatus.includes("STUB") });
    assert.equal(await classes(page, "upload-led"), led, uploadStatus);
    const i = page.locator("#upload-text i");
    assert.equal(await i.getAttribute("class"), icon);
    assert.equal(await i.evaluate((e) => getComputedStyle(e).color), color);
    assert.equal(await i.evaluate((e) => e.style.marginRight), "6px");
    assert.equal(await text(page, "upload-text"), " " + words);
  }
  await page.evaluate(() => window.__emit("upload_status", "Tentativa 2 de 4 falhou. Tentando novamente em 2s..."));
  assert.equal(await page.locator("#upload-text i").getAttribute("class"), "fas fa-spinner fa-spin");
  assert.equal(await page.locator("#upload-text i").evaluate((e) => e.style.color), "rgb(255, 193, 7)");
  assert.equal(await text(page, "upload-text"), " Tentativa 2 de 4 falhou. Tentando novamente em 2s...");
  await page.context().close();
});

test("a failed run shows ERRO GERAL in red and keeps the other rows", async () => {
  const page = await openPage();
  await runWith(page, { value: result() });
  await runWith(page, { error: "falha crítica ao gerar ID de sessão: sem entropia" });
  assert.equal(await page.locator("#report-summary").isVisible(), true);
  const g = await grade(page, "summary-status");
  assert.deepEqual(g, { cls: "status-ruim", icon: "fas fa-times-circle", text: "ERRO GERAL: falha crítica ao gerar ID de sessão: sem entropia" });
  assert.equal(await page.locator("#summary-status .status-text-content").evaluate((e) => getComputedStyle(e).color), "rgb(220, 53, 69)");
  assert.equal(await text(page, "summary-public-id"), "ABC-123");
  assert.equal(await text(page, "status-text"), "Pronto");
  assert.equal(await page.locator("#runButton").isEnabled(), true);
  await page.context().close();
});

test("details: asked anew at each opening; failures shown in the panel", async () => {
  const page = await openPage();
  const doc = result();
  await runWith(page, { value: doc });
  await page.evaluate(() => window.__answer("FormatReportToString", { value: "RELATÓRIO\n<b>linha</b>" }));
  const formatCalls = () => page.evaluate(() => window.__calls.filter((c) => c.method === "FormatReportToString"));

  await page.click("#show-details-btn");
  assert.equal(await text(page, "show-details-btn"), "Esconder Relatório Detalhado");
  assert.equal(await text(page, "resultBox"), "RELATÓRIO\n<b>linha</b>");
  assert.equal(await page.locator("#resultBox b").count(), 0);
  await page.click("#show-details-btn");
  assert.equal(await page.locator("#resultBox").isHidden(), true);
  assert.equal(await text(page, "show-details-btn"), "Mostrar Relatório Detalhado");
  await page.evaluate(() => window.__answer("FormatReportToString", { error: "não está disponível" }));
  await page.click("#show-details-btn");
  assert.equal(await text(page, "resultBox"), "Erro ao formatar o relatório: não está disponível");
  const calls = await formatCalls();
  assert.equal(calls.length, 2);
  assert.deepEqual(calls[0].args, [doc.report]);
  await page.context().close();
});

test("details button does nothing before a successful run", async () => {
  const page = await openPage();
  await runWith(page, { error: "x" });
  await page.locator("#show-details-btn").evaluate((b) => b.click());
  assert.equal(await page.locator("#resultBox").isHidden(), true);
  assert.equal(await page.evaluate(() => window.__calls.some((c) => c.method === "FormatReportToString")), false);
  await page.context().close();
});

test("update banner and a failed ApplyUpdate", async () => {
  const page = await openPage();
  assert.equal(await page.locator("#update-notification").isHidden(), true);
  await page.evaluate(() => window.__emit("update_available", "1.2.0"));
  assert.equal(await page.locator("#update-notification").isVisible(), true);
  assert.equal(await text(page, "update-version"), "1.2.0");
  await page.evaluate(() => window.__answer("ApplyUpdate", { deferred: true }));
  await page.click("#update-button");
  assert.equal(await text(page, "update-button"), "Baixando... a aplicação irá reiniciar em instantes...");
  assert.equal(await page.locator("#update-progress").isHidden(), true);
  await page.evaluate(() => window.__emit("update_progress", 5 * 1024 * 1024 + 300 * 1024));
  assert.equal(await text(page, "update-progress"), "(5,3 MB baixados)");
  assert.equal(await page.locator("#update-progress").isVisible(), true);
  await page.evaluate(() => window.__settle("ApplyUpdate", { error: "soma SHA-256 não confere" }));
  await page.clock.runFor(1);
  assert.equal(await text(page, "update-button"), "Erro: soma SHA-256 não confere. Tente novamente.");
  assert.equal(await page.locator("#update-progress").isHidden(), true);
  assert.equal(new URL(page.url()).hash, "");
  await page.evaluate(() => window.__answer("ApplyUpdate", { error: "de novo" }));
  await page.click("#update-button");
  assert.equal(await text(page, "update-button"), "Erro: de novo. Tente novamente.");
  await page.context().close();
});

test("markup in report texts is shown as text", async () => {
  const page = await openPage();
  const evil = '<img src=x onerror="window.__pwned=1">';
  await runWith(page, {
    value: result({ report: { public_id: evil, id: evil, system_metrics: { HostID: evil } }, grades: { overall_status: "⚠️ " + evil } }),
  });
  await page.evaluate((e) => {
    window.__emit("upload_status", e);
    window.__emit("update_available", e);
  }, evil);
  await runWith(page, { error: evil });
  await page.clock.runFor(100);
  assert.equal(await page.locator("img[src=x]").count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.equal(await text(page, "summary-hostid"), evil);
  assert.equal(await text(page, "update-version"), evil);
  await page.context().close();
});

test("upload state in the running view, then the summary", async () => {
  const page = await openPage();
  await page.evaluate(() => window.__answer("RunFullDiagnostics", { deferred: true }));
  await page.click("#runButton");
  await page.clock.runFor(100);
  const emit = (name, data) => page.evaluate(([n, d]) => window.__emit(n, d), [name, data]);
  const messages = () => page.locator("#upload-progress-messages li").allTextContents();
  assert.equal(await page.locator("#upload-progress").isHidden(), true);

  await emit("progress_update", { StepID: "deephealth", Message: "", Status: "Executando...", DurationMs: 0 });
  assert.equal(await text(page, "announcer"), "Etapa 7: Inspeção Profunda de Aplicações: em execução");
  await emit("progress_update", { StepID: "deephealth", Message: "", Status: "OK", DurationMs: 1500 });
  assert.equal(await text(page, "announcer"), "Etapa 7: Inspeção Profunda de Aplicações: concluída (1.50s)");

  await emit("upload_started", null);
  assert.equal(await page.locator("#upload-progress").isVisible(), true);
  assert.match(await text(page, "upload-progress"), /Enviando relatório ao servidor\.\.\./);
  assert.deepEqual(await messages(), []);
  assert.equal(await text(page, "announcer"), "Enviando relatório ao servidor...");
  const retries = ["Tentativa 1 de 4 falhou. Tentando novamente em 1s...", "Tentativa 2 de 4 falhou. Tentando novamente em 2s..."];
  for (const retry of retries) await emit("upload_status", retry);
  assert.deepEqual(await messages(), retries);
  assert.equal(await text(page, "announcer"), retries[1]);
  assert.equal(await text(page, "status-text"), "Executando...");

  await page.evaluate((r) => window.__settle("RunFullDiagnostics", { value: r }), result());
  await page.clock.runFor(10);
  assert.equal(await page.locator("#upload-progress").isHidden(), true);
  assert.equal(await page.locator("#report-summary").isVisible(), true);
  assert.equal(await text(page, "announcer"), "Diagnóstico concluído. Status Geral: Bom");

  // A retry message outside a run's upload only reaches the summary's row.
  await emit("upload_status", "tarde demais");
  assert.equal(await page.locator("#upload-progress").isHidden(), true);
  await page.context().close();
});

test("summary: where the report was saved, or why not", async () => {
  const cases = [
    ["saved", { savedPath: "/home/u/report-0123456789abcdef0123456789abcdef.json" }, "Relatório salvo em:", "/home/u/report-0123456789abcdef0123456789abcdef.json", false],
    ["not saved", { saveError: "falha ao salvar o arquivo de relatório: permissão negada" }, "Não foi possível salvar o relatório:", "falha ao salvar o arquivo de relatório: permissão negada", true],
    ["stub mode saves nothing", {}, null, null, false],
  ];
  const page = await openPage();
  for (const [name, extra, label, value, red] of cases) {
    await runWith(page, { value: { ...result(), ...extra } });
    const row = page.locator("#saved-row");
    if (label === null) {
      assert.equal(await row.isHidden(), true, name);
      continue;
    }
    assert.equal(await row.isVisible(), true, name);
    assert.equal(await text(page, "saved-label"), label, name);
    assert.equal(await text(page, "saved-value"), value, name);
    assert.equal(await page.locator("#saved-value").evaluate((e) => e.classList.contains("status-ruim")), red, name);
    // It sits right below the upload row.
    assert.equal(await row.evaluate((r) => r.previousElementSibling.querySelector("#upload-text") !== null), true, name);
  }
  await page.context().close();
});

test("a refused copy of the locator is said on the page, with the locator selected", async () => {
  const page = await openPage();
  await runWith(page, { value: result() });
  const consoleErrors = [];
  page.on("console", (m) => m.type() === "error" && consoleErrors.push(m.text()));
  await page.evaluate(() => (navigator.clipboard.writeText = async () => { throw new Error("negado"); }));
  await page.click("#copy-public-id-btn");
  await page.waitForSelector("#copy-feedback:not(.hidden)");
  assert.equal(await text(page, "copy-feedback"), "Não foi possível copiar o Localizador. Ele foi selecionado: copie com Ctrl+C.");
  assert.equal(await page.evaluate(() => String(window.getSelection())), "ABC-123");
  assert.equal(await page.locator("#copy-public-id-btn i").getAttribute("class"), "far fa-copy");
  assert.ok(consoleErrors.some((t) => t.startsWith("Falha ao copiar Localizador:")), consoleErrors.join("\n"));
  await page.context().close();
});

test("keyboard: focus is visible and Tab reaches the run button", async () => {
  const page = await openPage();
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "runButton");
  const outline = await page.locator("#runButton").evaluate((b) => getComputedStyle(b).outlineStyle);
  assert.notEqual(outline, "none");
  await page.context().close();
});

// axe-core's rules (WCAG 2.1 A and AA, and its best practices) over the
// page as it stands, in the page's own origin and under its own policy.
const AXE_SOURCE = fs.readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

async function axeViolations(page) {
  await page.evaluate(AXE_SOURCE);
  const found = await page.evaluate(async () => (await window.axe.run(document)).violations);
  return found.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ") + " " + n.failureSummary).join(" | ")}`);
}

test("accessibility: no axe-core violation in any state of the page", async () => {
  const page = await openPage();
  // axe waits on timers of its own; from here the clock runs as a real one.
  await page.clock.resume();
  const states = [];
  const check = async (state) => states.push([state, await axeViolations(page)]);
  const emit = (name, data) => page.evaluate(([n, d]) => window.__emit(n, d), [name, data]);

  await check("ready");
  await emit("update_available", "1.2.0");
  await check("update banner");

  await page.evaluate(() => {
    window.__answer("IsStubMode", { value: false });
    window.__answer("RunFullDiagnostics", { deferred: true });
  });
  await page.click("#runButton");
  await emit("progress_update", { StepID: "preflight", Message: "", Status: "Executando...", DurationMs: 0 });
  await emit("progress_update", { StepID: "preflight", Message: "", Status: "OK", DurationMs: 1500 });
  await emit("progress_update", { StepID: "sysmetrics", Message: "", Status: "Executando...", DurationMs: 0 });
  await page.waitForSelector("#step-sysmetrics .duration");
  await check("running");
  await emit("upload_started", null);
  await emit("upload_status", "Tentativa 1 de 4 falhou. Tentando novamente em 1s...");
  await check("uploading");

  const graded = result({
    grades: {
      cpu_status: "⚠️ Atenção",
      public_latency_status: "❌ Ruim",
      estadual_connectivity_status: "⚪️ Inacessível",
      deep_health_status: "ℹ️ Info",
      diagnosis: DIAGNOSIS,
    },
  });
  await page.waitForFunction(() => window.__calls.some((c) => c.method === "RunFullDiagnostics"));
  await page.evaluate((r) => window.__settle("RunFullDiagnostics", { value: r }), { ...graded, savedPath: "/home/u/report.json" });
  await page.waitForSelector("#report-summary:not(.hidden)");
  await check("summary");
  await page.click("#verdict-details summary");
  await check("summary with the verdict's evidence");

  await page.evaluate(() => window.__answer("FormatReportToString", { value: "RELATÓRIO\n✅ Bom ⚠️ Atenção ❌ Ruim" }));
  await page.click("#show-details-btn");
  await page.waitForSelector("#resultBox:not(.hidden)");
  await check("detailed report");

  const failedUpload = result({ uploadStatus: "❌ Falha no envio: erro de conexão" });
  await page.evaluate((r) => window.__answer("RunFullDiagnostics", { value: r }), { ...failedUpload, saveError: "permissão negada" });
  await page.click("#runButton");
  await page.waitForFunction(() => document.getElementById("status-text").textContent === "Pronto");
  await check("upload failed");

  await page.evaluate(() => window.__answer("RunFullDiagnostics", { error: "falha crítica ao gerar ID de sessão" }));
  await page.click("#runButton");
  await page.waitForFunction(() => document.getElementById("status-text").textContent === "Pronto");
  await check("run failed");
  await emit("update_installed", null);
  await check("restart offer");

  assert.deepEqual(states.filter(([, v]) => v.length), []);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("long unbroken texts wrap instead of widening the page", async () => {
  const page = await openPage();
  await page.setViewportSize({ width: 920, height: 680 });
  const host = "h".repeat(200) + ".example";
  await runWith(page, {
    value: { ...result({ report: { system_metrics: { HostID: "x".repeat(500) }, public_id: "L".repeat(300) } }), savedPath: "/" + "d".repeat(400) },
  });
  await page.evaluate((h) => window.__emit("upload_status", `Tentativa 1 de 4 falhou (${h}). Tentando novamente em 1s...`), host);
  await page.evaluate(() => window.__answer("FormatReportToString", { value: "y".repeat(2000) }));
  await page.click("#show-details-btn");
  const widths = await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
  assert.ok(widths[0] <= widths[1], `the page is ${widths[0]} px wide in a ${widths[1]} px view`);
  await page.context().close();
});

test("a second click on the update link while it downloads shows the progress, not an error", async () => {
  const page = await openPage();
  await page.evaluate(() => {
    window.__emit("update_available", "1.2.0");
    window.__answer("ApplyUpdate", { deferred: true });
  });
  await page.click("#update-button");
  await page.evaluate(() => window.__emit("update_progress", 2 * 1024 * 1024));
  await page.click("#update-button");
  await page.locator("#update-button").press(" ");
  assert.equal(await page.evaluate(() => window.__calls.filter((c) => c.method === "ApplyUpdate").length), 1);
  assert.equal(await text(page, "update-button"), "Baixando... a aplicação irá reiniciar em instantes...");
  assert.equal(await text(page, "update-progress"), "(2,0 MB baixados)");
  assert.equal(await page.locator("#update-progress").isVisible(), true);
  // After a failure the link tries again.
  await page.evaluate(() => window.__settle("ApplyUpdate", { error: "falhou" }));
  await page.clock.runFor(1);
  await page.evaluate(() => window.__answer("ApplyUpdate", { value: null }));
  await page.click("#update-button");
  assert.equal(await page.evaluate(() => window.__calls.filter((c) => c.method === "ApplyUpdate").length), 2);
  await page.context().close();
});

test("an update installed during a run is offered for a restart once the summary shows", async () => {
  const page = await openPage();
  await page.evaluate(() => {
    window.__emit("update_available", "1.2.0");
    window.__answer("IsStubMode", { value: false });
    window.__answer("RunFullDiagnostics", { deferred: true });
  });
  await page.focus("#runButton");
  await page.keyboard.press("Enter");
  await page.clock.runFor(100);
  await page.evaluate(() => window.__emit("update_installed", null));
  assert.equal(await page.locator("#restart-notification").isHidden(), true, "not while the run goes on");
  assert.equal(await page.locator("#update-notification").isHidden(), true);

  await page.evaluate((r) => window.__settle("RunFullDiagnostics", { value: r }), result());
  await page.clock.runFor(10);
  assert.equal(await page.locator("#report-summary").isVisible(), true);
  assert.equal(await page.locator("#restart-notification").isVisible(), true);
  assert.equal(await page.locator("#runButton").isDisabled(), true, "no run on the old version");
  assert.equal(await page.evaluate(() => document.activeElement.id), "summary-heading");
  assert.match(await text(page, "announcer"), /Diagnóstico concluído\. .*A nova versão foi instalada/);

  await page.evaluate(() => window.__answer("RestartNow", { error: "ainda não" }));
  await page.click("#restart-button");
  assert.equal(await text(page, "restart-error"), "Erro: ainda não");
  assert.equal(await page.locator("#restart-button").isEnabled(), true);
  await page.evaluate(() => window.__answer("RestartNow", { value: null }));
  await page.click("#restart-button");
  assert.equal(await page.evaluate(() => window.__calls.filter((c) => c.method === "RestartNow").length), 2);
  assert.equal(await page.locator("#restart-error").isHidden(), true);
  await page.context().close();
});

test("an update installed with no run going is offered at once", async () => {
  const page = await openPage();
  await page.evaluate(() => window.__emit("update_installed", null));
  assert.equal(await page.locator("#restart-notification").isVisible(), true);
  assert.equal(await page.locator("#runButton").isDisabled(), true);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
