// The window itself under a virtual display, driven through WebKitWebDriver:
// the shipped executable in stub mode, and the same window with fake probes
// for a whole run in real mode. Native dialogs are outside WebDriver; they are
// answered with X keyboard events, and closing is asked for with the same
// client message a window manager sends.
//
// Run directly with node (not `node --test`), so that a machine without the
// virtual display or the driver can report the test as skipped (status 77).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import {
  missingTools,
  openWindow,
  scratchDirectory,
  startDisplay,
  until,
  visibleWindows,
  windowName,
  sleep,
  xtool,
} from "./harness.mjs";

const KAVRILO = process.env.KAVRILO_BINARY;
const FAKE_PROBES_WINDOW = process.env.KAVRILO_FAKE_PROBES_WINDOW;
const X_CLOSE_REQUEST = process.env.KAVRILO_X_CLOSE_REQUEST;
const TESTDATA = process.env.KAVRILO_TESTDATA;

const unavailable = missingTools();
if (unavailable) {
  console.log(`window_test ignorado: ${unavailable}`);
  process.exit(77);
}
for (const [name, value] of Object.entries({ KAVRILO, FAKE_PROBES_WINDOW, X_CLOSE_REQUEST, TESTDATA })) {
  assert.ok(value && fs.existsSync(value), `${name} must name a built file`);
}

let display;
const windows = [];
const scratch = [];

before(async () => {
  display = await startDisplay();
});

after(async () => {
  for (const w of windows) await w.close();
  await display?.stop();
  for (const dir of scratch) fs.rmSync(dir, { recursive: true, force: true });
});

async function open(options) {
  const w = await openWindow({ display: display.display, ...options });
  windows.push(w);
  return w;
}

// A failing test shows what its windows wrote on standard error.
function windowTest(name, fn) {
  test(name, async () => {
    const first = windows.length;
    try {
      await fn();
    } catch (err) {
      const logs = windows.slice(first).map((w) => w.output.stderr).join("\n");
      err.message += `\n--- saída de erro da janela ---\n${logs}`;
      throw err;
    }
  });
}

const textOf = (driver, id) => driver.execute((id) => document.getElementById(id).textContent, id);

// Asks the window to close, waits for the confirmation dialog and answers it
// with `keys`; returns the log line with the answer.
async function closeAndAnswer(w, keys) {
  const pid = w.child.pid;
  const [main] = visibleWindows(display.display, pid);
  const before = w.output.stderr.length;
  execFileSync(X_CLOSE_REQUEST, [main], { env: { ...process.env, DISPLAY: display.display } });
  const dialog = await until("o diálogo de confirmação", () => visibleWindows(display.display, pid).find((id) => id !== main), 10000);
  xtool(display.display, "xdotool", ["windowfocus", "--sync", dialog]);
  xtool(display.display, "xdotool", ["key", ...keys]);
  return until("a resposta do diálogo", () => w.output.stderr.slice(before).match(/DEBUG: Dialogo de fechamento retornou: '.*'/)?.[0], 10000);
}

windowTest("kavrilo in stub mode: title, placement, summary, detailed report, close confirmation", async () => {
  const root = scratchDirectory("kavrilo-window");
  scratch.push(root);
  const fixture = path.join(TESTDATA, "full_run.json");
  fs.copyFileSync(fixture, path.join(root, "report-e2e.json"));
  fs.mkdirSync(path.join(root, "report-0.json")); // a directory comes first by name and is skipped
  const w = await open({ binary: KAVRILO, args: ["--automation"], cwd: path.join(root, "work"), env: { KAVRILO_STUB_MODE: "true" } });
  const { driver } = w;

  const version = execFileSync(KAVRILO, ["version"], { encoding: "utf8" }).trim();
  const native = visibleWindows(display.display, w.child.pid);
  assert.equal(native.length, 1);
  assert.equal(windowName(display.display, native[0]), `Kavrilo ORVANTE (GUI) - Versão ${version} (Linux)`);
  assert.equal(await driver.execute(() => document.title), "Kavrilo GUI");
  // The virtual screen is 1280 wide: x = (1280 - 920) / 2.
  const rect = await until("a janela posicionada", async () => {
    const r = await driver.request("GET", `${driver.session}/window/rect`);
    return r.y === 100 && r;
  }, 10000);
  assert.deepEqual(rect, { x: 180, y: 100, width: 920, height: 680 });
  // It appeared there, not at the corner first.
  assert.deepEqual(await w.firstGeometry, { x: 180, y: 100, width: 920, height: 680 });

  await driver.click("#runButton");
  await driver.waitFor("o resumo", () =>
    !document.getElementById("report-summary").classList.contains("hidden") &&
    document.getElementById("status-text").textContent === "Pronto");
  const expected = JSON.parse(fs.readFileSync(fixture, "utf8")).report;
  assert.equal(await textOf(driver, "summary-public-id"), expected.public_id);
  assert.equal(await textOf(driver, "chamado-public-id-copy"), expected.public_id);
  assert.equal(await textOf(driver, "summary-id"), expected.id);
  assert.equal(await textOf(driver, "upload-text"), " Enviado com sucesso");
  assert.equal(await driver.execute(() => document.getElementById("upload-led").className), "led-green");
  assert.match(w.output.stdout, /INFO: \[STUB\] Carregando relatório do arquivo: \.\.\/report-e2e\.json\n/);

  // The detailed report is the controller's text of the report the page kept.
  await driver.click("#show-details-btn");
  const shown = await driver.waitFor("o relatório detalhado", () => {
    const box = document.getElementById("resultBox");
    return !box.classList.contains("hidden") && box.textContent !== "" && box.textContent;
  });
  const rendered = execFileSync(KAVRILO, ["render", fixture], { encoding: "utf8" });
  assert.equal(shown, rendered);
  // The grades' emoji are drawn in colour with the panel's fonts, not as
  // empty boxes or black outlines.
  const colouredPixels = await driver.execute(() => {
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = 64;
    const g = canvas.getContext("2d");
    g.font = "48px " + getComputedStyle(document.getElementById("resultBox")).fontFamily;
    g.fillText("✅", 4, 52);
    const data = g.getImageData(0, 0, 64, 64).data;
    let n = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] > 128 && Math.max(data[i], data[i + 1], data[i + 2]) - Math.min(data[i], data[i + 1], data[i + 2]) > 80) n++;
    }
    return n;
  });
  assert.ok(colouredPixels > 200, `${colouredPixels} coloured pixels in the check mark`);

  // Closing asks first; "Não, Cancelar" (the default button) keeps the window.
  assert.equal(await closeAndAnswer(w, ["Return"]), "DEBUG: Dialogo de fechamento retornou: 'Não, Cancelar'");
  await until("o diálogo fechado", () => visibleWindows(display.display, w.child.pid).length === 1, 10000);
  assert.equal(w.child.exitCode, null);
  assert.equal(await textOf(driver, "summary-public-id"), expected.public_id);

  // Escape is the cancel answer too.
  assert.equal(await closeAndAnswer(w, ["Escape"]), "DEBUG: Dialogo de fechamento retornou: 'Não, Cancelar'");
  await until("o diálogo fechado", () => visibleWindows(display.display, w.child.pid).length === 1, 10000);
  assert.equal(w.child.exitCode, null);

  // The second button closes the window and ends the process.
  assert.equal(await closeAndAnswer(w, ["Tab", "space"]), "DEBUG: Dialogo de fechamento retornou: 'Sim, Fechar'");
  assert.equal(await w.exited, 0);
  assert.doesNotMatch(w.output.stderr, /runtime error|AddressSanitizer/);
});

windowTest("a 1024x600 screen without a window manager: the window fits and every part of the page is reachable", async () => {
  const small = await startDisplay({ width: 1024, height: 600 });
  const root = scratchDirectory("kavrilo-window-small");
  scratch.push(root);
  const fixture = JSON.parse(fs.readFileSync(path.join(TESTDATA, "full_run.json"), "utf8"));
  fixture.report.system_metrics.HostID = "h".repeat(500);
  fs.writeFileSync(path.join(root, "report-e2e.json"), JSON.stringify(fixture));
  try {
    const w = await openWindow({ binary: KAVRILO, args: ["--automation"], display: small.display, cwd: path.join(root, "work"), env: { KAVRILO_STUB_MODE: "true" } });
    windows.push(w);
    const { driver } = w;
    const rect = await w.firstGeometry;
    assert.ok(rect.x >= 0 && rect.y >= 0 && rect.x + rect.width <= 1024 && rect.y + rect.height <= 600, JSON.stringify(rect));
    await driver.click("#runButton");
    await driver.waitFor("o resumo", () => document.getElementById("status-text").textContent === "Pronto" &&
      !document.getElementById("report-summary").classList.contains("hidden"));
    await driver.click("#show-details-btn");
    await driver.waitFor("o relatório detalhado", () => document.getElementById("resultBox").textContent !== "");
    const view = await driver.execute(() => {
      const end = document.getElementById("end-of-report-marker");
      end.scrollIntoView({ block: "end" });
      const root = document.documentElement;
      return { bottom: end.getBoundingClientRect().bottom, height: innerHeight, scrollWidth: root.scrollWidth, width: root.clientWidth };
    });
    // (the marker may end a fraction of a pixel below a whole-pixel view)
    assert.ok(view.height <= 600 && view.bottom < view.height + 1, JSON.stringify(view));
    assert.ok(view.scrollWidth <= view.width, `the page is ${view.scrollWidth} px wide in ${view.width}`);
    await w.close();
  } finally {
    await small.stop();
  }
});

// The central server's stand-in: an optional update at /version, an upload
// refused once and then stored, nothing else.
async function startServer() {
  const uploads = [];
  const server = http.createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
      if (req.method === "GET" && req.url === "/version") {
        res.writeHead(200, { "Content-Type": "application/json" });
        res.end(JSON.stringify({ latest_client_version: "9.9.9", min_client_version: "" }));
      } else if (req.method === "POST" && req.url === "/report") {
        uploads.push(body);
        const stored = uploads.length > 1;
        res.writeHead(stored ? 201 : 503, { "Content-Type": "application/json" });
        res.end(JSON.stringify(stored ? { success: true, message: "ok", public_id: "E2E-LOC" } : { message: "ocupado" }));
      } else {
        res.writeHead(404).end();
      }
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, uploads, url: `http://127.0.0.1:${server.address().port}` };
}

const REPORT_NAME = /^report-[0-9a-f]{32}\.json$/;

const STEP_IDS = ["preflight", "sysmetrics", "nethealth", "apphealth", "velocimetro_internet", "velocimetro_estadual", "public_speedtest", "deephealth"];

windowTest("a run in real mode crosses the bridge: progress, upload retry, result, saved report", async () => {
  const root = scratchDirectory("kavrilo-window-run");
  scratch.push(root);
  const central = await startServer();
  try {
    const w = await open({
      binary: FAKE_PROBES_WINDOW,
      cwd: path.join(root, "work"),
      env: { KAVRILO_SERVER_API: central.url, STATUS_PAGE_API_URL: central.url, KAVRILO_STUB_MODE: "" },
    });
    const { driver } = w;

    // The start-up check found an optional update; its event waited for the page.
    await driver.waitFor("o aviso de atualização", () => !document.getElementById("update-notification").classList.contains("hidden"));
    assert.equal(await textOf(driver, "update-version"), "9.9.9");

    // A user's own file with a name like the reports' must survive every run.
    const work = path.join(root, "work");
    fs.writeFileSync(path.join(work, "report-final.json"), "{}");

    await driver.execute(() => {
      window.__events = [];
      for (const name of ["progress_update", "upload_status"]) window.kavrilo.on(name, (data) => window.__events.push([name, data]));
    });
    // Started from the keyboard: the disabled button drops the focus while
    // the run goes on, and gets it back at the end.
    await driver.execute(() => {
      const button = document.getElementById("runButton");
      button.focus();
      setTimeout(() => button.click(), 0);
    });
    await driver.waitFor("o fim da execução", () =>
      !document.getElementById("report-summary").classList.contains("hidden") &&
      document.getElementById("status-text").textContent === "Pronto");
    assert.equal(await driver.execute(() => document.activeElement.id), "runButton");

    const events = await driver.execute(() => window.__events);
    const steps = events.filter(([name, p]) => name === "progress_update" && STEP_IDS.includes(p.StepID));
    assert.deepEqual(steps.map(([, p]) => [p.StepID, p.Status]), STEP_IDS.flatMap((id) => [[id, "Executando..."], [id, "OK"]]));
    for (const [, p] of steps.filter(([, p]) => p.Status === "OK")) assert.ok(p.DurationMs >= 40, JSON.stringify(p));
    const retries = events.filter(([name]) => name === "upload_status");
    assert.equal(retries.length, 1);
    assert.equal(typeof retries[0][1], "string");
    assert.notEqual(retries[0][1], "");

    const checklist = await driver.execute(() => [...document.querySelectorAll("#checklist .checklist-item")].map((item) => [item.id, item.className, item.querySelector(".duration")?.textContent]));
    assert.equal(checklist.length, STEP_IDS.length);
    for (const [id, className, note] of checklist) {
      assert.equal(className, "checklist-item completed", id);
      assert.match(note, /^\(\d+ms\)$/, id);
    }

    const id = await textOf(driver, "summary-id");
    assert.match(id, /^[0-9a-f]{32}$/);
    assert.equal(await textOf(driver, "summary-public-id"), "E2E-LOC");
    assert.equal(await textOf(driver, "summary-hostid"), "host-e2e");
    assert.equal(await textOf(driver, "upload-text"), " Enviado com sucesso");
    assert.equal(central.uploads.length, 2);
    assert.equal(JSON.parse(central.uploads[1]).report.id, id);
    const saved = JSON.parse(fs.readFileSync(path.join(root, "work", `report-${id}.json`), "utf8"));
    assert.equal(saved.report.public_id, "E2E-LOC");
    assert.equal(await textOf(driver, "saved-label"), "Relatório salvo em:");
    assert.equal(await textOf(driver, "saved-value"), path.join(fs.realpathSync(work), `report-${id}.json`));
    assert.match(w.output.stdout, /INFO: Enviando relatório para o servidor central\.\.\.\n/);
    assert.match(w.output.stdout, /SUCESSO: ok \(PublicID: E2E-LOC - ID: [0-9a-f]{32}\)\n/);

    // An event sent before anyone listens waits for the first subscriber.
    const heard = await driver.execute(() => {
      window.__kavriloEmit("e2e_early", 1);
      window.__kavriloEmit("e2e_early", 2);
      const got = [];
      window.kavrilo.on("e2e_early", (n) => got.push(n));
      window.__kavriloEmit("e2e_early", 3);
      return got;
    });
    assert.deepEqual(heard, [1, 2, 3]);

    // A method's error rejects the page's promise with its text.
    const rejections = await driver.execute(() =>
      Promise.all([
        window.kavrilo.call("FormatReportToString").then(() => "resolvida", (e) => e.message),
        window.kavrilo.call("NaoExiste").then(() => "resolvida", (e) => e.message),
      ]));
    assert.deepEqual(rejections, ["esperado um relatório como argumento, recebidos 0", "método desconhecido: NaoExiste"]);

    // Two more runs: the clean-up keeps the two newest reports and nothing else.
    for (let i = 0; i < 2; i++) {
      const previous = await textOf(driver, "summary-id");
      await driver.click("#runButton");
      await driver.waitFor("mais uma execução", (previous) =>
        document.getElementById("summary-id").textContent !== previous &&
        document.getElementById("status-text").textContent === "Pronto", 30000, previous);
    }
    const names = fs.readdirSync(work);
    assert.ok(names.includes("report-final.json"), names.join(" "));
    assert.equal(names.filter((n) => REPORT_NAME.test(n)).length, 2, names.join(" "));
    assert.doesNotMatch(w.output.stderr, /runtime error|AddressSanitizer/);
  } finally {
    central.server.close();
  }
});

// The live members of a process group (zombies waiting for their reaper are
// already dead).
function groupMembers(pgid) {
  const members = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
    } catch {
      continue; // gone meanwhile
    }
    const [state, , group] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    if (Number(group) === pgid && state !== "Z") members.push(Number(entry));
  }
  return members;
}

const endings = [
  ["SIGTERM", (w) => w.child.kill("SIGTERM"), null],
  ["a confirmed close", (w) => closeAndAnswer(w, ["Tab", "space"]), 0],
];
for (const [how, end, wantExit] of endings) {
  windowTest(`${how} during a run leaves none of the probes' processes behind`, async () => {
    const root = scratchDirectory("kavrilo-window-end");
    scratch.push(root);
    const groupFile = path.join(root, "group");
    const w = await open({
      binary: FAKE_PROBES_WINDOW,
      cwd: path.join(root, "work"),
      env: { KAVRILO_E2E_CHILD_GROUP_FILE: groupFile, KAVRILO_STUB_MODE: "" },
    });
    await w.driver.click("#runButton");
    await until("o grupo de processos do passo de rede", () => fs.existsSync(groupFile), 20000);
    const pgid = Number(fs.readFileSync(groupFile, "utf8"));
    assert.ok(groupMembers(pgid).length >= 2, "the shell and its sleep run");

    await end(w);
    assert.equal(await w.exited, wantExit);
    await sleep(2000);
    assert.deepEqual(groupMembers(pgid), []);
    assert.doesNotMatch(w.output.stderr, /runtime error|AddressSanitizer/);
  });
}

windowTest("saved before the upload: closing while the upload hangs keeps the report; no second run, no reload", async () => {
  const root = scratchDirectory("kavrilo-window-hang");
  scratch.push(root);
  const work = path.join(root, "work");
  // An upload peer that takes the report and never answers.
  const held = [];
  const server = http.createServer((req, res) => {
    if (req.method === "POST" && req.url === "/report") {
      req.resume();
      held.push(res);
      return;
    }
    res.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const url = `http://127.0.0.1:${server.address().port}`;
  try {
    const w = await open({ binary: FAKE_PROBES_WINDOW, cwd: work, env: { KAVRILO_SERVER_API: url, KAVRILO_STUB_MODE: "" } });
    const { driver } = w;
    await driver.click("#runButton");
    await until("o envio do relatório", () => held.length > 0, 20000);

    const saved = fs.readdirSync(work).filter((n) => REPORT_NAME.test(n));
    assert.equal(saved.length, 1);
    const doc = JSON.parse(fs.readFileSync(path.join(work, saved[0]), "utf8"));
    assert.equal(`report-${doc.report.id}.json`, saved[0]);
    assert.equal(doc.report.public_id, undefined);
    assert.equal(doc.report.system_metrics.HostID, "host-e2e");

    await driver.waitFor("o estado de envio na tela de execução", () =>
      !document.getElementById("upload-progress").classList.contains("hidden"));
    const refusal = await driver.execute(() =>
      window.kavrilo.call("RunFullDiagnostics").then(() => "aceita", (e) => e.message));
    assert.equal(refusal, "Um diagnóstico já está em andamento. Aguarde o término para iniciar outro.");

    // A reload would throw the run's page away; the window refuses it.
    await driver.execute(() => {
      window.__samePage = true;
      location.reload();
    });
    await driver.execute(() => window.kavrilo.call("IsStubMode"));
    assert.equal(await driver.execute(() => window.__samePage === true && document.getElementById("status-text").textContent), "Executando...");
    assert.match(w.output.stderr, /GUI AVISO: Navegação para fora da página recusada\./);

    assert.equal(await closeAndAnswer(w, ["Tab", "space"]), "DEBUG: Dialogo de fechamento retornou: 'Sim, Fechar'");
    assert.equal(await w.exited, 0);
    assert.deepEqual(fs.readdirSync(work), saved, "the report stays, and no temporary file");
    assert.equal(JSON.parse(fs.readFileSync(path.join(work, saved[0]), "utf8")).report.id, doc.report.id);
  } finally {
    for (const res of held) res.destroy();
    server.close();
  }
});
