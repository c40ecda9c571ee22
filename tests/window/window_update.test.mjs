// The window updating itself, under a virtual display and against a loopback
// stand-in of the central server: it installs its own build over a copy of
// itself and restarts into it, and an update that completes during a run
// waits for the user before restarting. Every copy lives in a directory of
// the test's own.
//
// Run directly with node (not `node --test`), so that a machine without the
// virtual display or the driver can report the test as skipped (status 77).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { attachDriver, missingTools, openWindow, scratchDirectory, startDisplay, until, visibleWindows, xtool } from "./harness.mjs";

const KAVRILO = process.env.KAVRILO_BINARY;
const KAVRILO_WINDOW = process.env.KAVRILO_WINDOW_BINARY;
const FAKE_PROBES_WINDOW = process.env.KAVRILO_FAKE_PROBES_WINDOW;
const TESTDATA = process.env.KAVRILO_TESTDATA;

const unavailable = missingTools();
if (unavailable) {
  console.log(`window_update_test ignorado: ${unavailable}`);
  process.exit(77);
}
for (const [name, value] of Object.entries({ KAVRILO, KAVRILO_WINDOW, FAKE_PROBES_WINDOW, TESTDATA })) {
  assert.ok(value && fs.existsSync(value), `${name} must name a built file`);
}

const VERSION = execFileSync(KAVRILO, ["version"], { encoding: "utf8" }).trim();
const ARTEFACT = `kavrilo-gui-linux-${process.arch === "arm64" ? "arm64" : "amd64"}`;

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

// A failing test shows what its windows wrote on standard error.
function windowTest(name, fn) {
  test(name, async () => {
    const first = windows.length;
    try {
      await fn();
    } catch (err) {
      err.message += `\n--- saída de erro da janela ---\n${windows.slice(first).map((w) => w.output.stderr).join("\n")}`;
      throw err;
    }
  });
}

// `file` copied into `dir` with a few bytes more, so that its replacement by
// the pristine build shows.
function oldCopy(file, dir, name = path.basename(file)) {
  const copy = path.join(dir, name);
  fs.writeFileSync(copy, Buffer.concat([fs.readFileSync(file), Buffer.from("\0versão antiga\0")]), { mode: 0o755 });
  return copy;
}

// The central server's stand-in: /version answers `versionInfo()`, the
// window's artefact is `artefact` with its digest, reports are handed to
// `onReport` (which answers them when it likes).
async function startServer({ versionInfo, artefact, onReport = (req, res) => res.writeHead(404).end() }) {
  const served = { artefact: 0 };
  const server = http.createServer((req, res) => {
    if (req.method === "POST" && req.url === "/report") return onReport(req, res);
    if (req.url === "/version") {
      res.writeHead(200, { "Content-Type": "application/json" });
      return res.end(JSON.stringify(versionInfo(served)));
    }
    if (req.url === `/download/${ARTEFACT}`) {
      served.artefact++;
      return res.writeHead(200, { "Content-Type": "application/octet-stream" }).end(artefact);
    }
    if (req.url === `/download/${ARTEFACT}.sha256`) {
      return res.writeHead(200).end(createHash("sha256").update(artefact).digest("hex"));
    }
    res.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, served, url: `http://127.0.0.1:${server.address().port}` };
}

const count = (text, what) => text.split(what).length - 1;

// After "Reiniciando", the same process runs the new file: its start-up
// check logs again and its page comes up anew.
async function awaitRestart(w, copy) {
  await until("o reinício", () => w.output.stderr.includes("GUI: Reiniciando com a versão instalada..."), 30000);
  await until("a nova verificação de atualização", () => count(w.output.stderr, "GUI: Verificando atualizações...") === 2, 30000);
  await attachDriver(w);
  assert.equal(w.child.exitCode, null);
  assert.equal(fs.readlinkSync(`/proc/${w.child.pid}/exe`), fs.realpathSync(copy), "the running image is the installed file");
}

windowTest("a mandatory update installs the window's own build over a copy of itself and restarts into it", async () => {
  const root = scratchDirectory("kavrilo-window-self-update");
  scratch.push(root);
  const bin = path.join(root, "bin");
  fs.mkdirSync(bin);
  const pristine = fs.readFileSync(KAVRILO_WINDOW);
  // `kavrilo` opens the window executable beside it: both are copies here.
  const launcher = path.join(bin, "kavrilo");
  fs.copyFileSync(KAVRILO, launcher);
  const windowCopy = oldCopy(KAVRILO_WINDOW, bin, "kavrilo-window");
  fs.copyFileSync(path.join(TESTDATA, "full_run.json"), path.join(root, "report-e2e.json"));
  // Mandatory until the new client has been fetched; then the server accepts it.
  const central = await startServer({
    artefact: pristine,
    versionInfo: (served) => ({ latest_client_version: VERSION, min_client_version: served.artefact ? "" : "99.0.0" }),
  });
  try {
    const w = await openWindow({
      binary: launcher, args: ["--automation"], display: display.display, cwd: path.join(root, "work"),
      env: { KAVRILO_SERVER_API: central.url, KAVRILO_STUB_MODE: "true" },
    });
    windows.push(w);
    const pid = w.child.pid;
    const [main] = await until("a janela", () => visibleWindows(display.display, pid), 10000);
    const dialog = await until("o diálogo da atualização obrigatória", () => visibleWindows(display.display, pid).find((id) => id !== main), 20000);
    xtool(display.display, "xdotool", ["windowfocus", "--sync", dialog]);
    xtool(display.display, "xdotool", ["key", "Return"]);

    await awaitRestart(w, windowCopy);
    assert.ok(fs.readFileSync(windowCopy).equals(pristine), "the copy now holds the new build");
    assert.equal(central.served.artefact, 1);
    assert.match(w.output.stderr, /INFO: Atualização aplicada com sucesso\./);
    assert.doesNotMatch(w.output.stderr, /não é um executável válido/);
    // The restarted window is the whole application again, with nothing left to install.
    await w.driver.click("#runButton");
    await w.driver.waitFor("o resumo", () =>
      !document.getElementById("report-summary").classList.contains("hidden") &&
      document.getElementById("status-text").textContent === "Pronto");
    assert.equal(central.served.artefact, 1);
    assert.equal(fs.readdirSync(bin).sort().join(" "), "kavrilo kavrilo-window", "no temporary file is left");
    assert.doesNotMatch(w.output.stderr, /runtime error|AddressSanitizer/);
  } finally {
    central.server.close();
  }
});

windowTest("an update that completes during a run waits for the summary and offers the restart", async () => {
  const root = scratchDirectory("kavrilo-window-update-in-run");
  scratch.push(root);
  const bin = path.join(root, "bin");
  fs.mkdirSync(bin);
  const pristine = fs.readFileSync(FAKE_PROBES_WINDOW);
  const windowCopy = oldCopy(FAKE_PROBES_WINDOW, bin);
  const held = [];
  // An optional update until the new client has been fetched.
  const central = await startServer({
    artefact: pristine,
    versionInfo: (served) => ({ latest_client_version: served.artefact ? VERSION : "9.9.9", min_client_version: "" }),
    onReport: (req, res) => {
      req.resume();
      held.push(res);
    },
  });
  try {
    const w = await openWindow({
      binary: windowCopy, display: display.display, cwd: path.join(root, "work"),
      env: { KAVRILO_SERVER_API: central.url, STATUS_PAGE_API_URL: central.url, KAVRILO_STUB_MODE: "" },
    });
    windows.push(w);
    const { driver } = w;
    await driver.waitFor("o aviso de atualização", () => !document.getElementById("update-notification").classList.contains("hidden"));
    await driver.click("#runButton");
    await until("o envio do relatório", () => held.length > 0, 20000);

    // The update completes while the run waits for the server.
    await driver.click("#update-button");
    await until("a atualização instalada", () => w.output.stderr.includes("INFO: Atualização aplicada com sucesso."), 30000);
    await driver.waitFor("o aviso de atualização recolhido", () => document.getElementById("update-notification").classList.contains("hidden"));
    assert.equal(await driver.execute(() => document.getElementById("restart-notification").classList.contains("hidden")), true);
    assert.equal(await driver.execute(() => document.getElementById("status-text").textContent), "Executando...");

    held[0].writeHead(201, { "Content-Type": "application/json" }).end(JSON.stringify({ success: true, message: "ok", public_id: "LOC-UPD" }));
    await driver.waitFor("o resumo com a oferta de reinício", () =>
      !document.getElementById("report-summary").classList.contains("hidden") &&
      !document.getElementById("restart-notification").classList.contains("hidden"));
    assert.equal(await driver.execute(() => document.getElementById("summary-public-id").textContent), "LOC-UPD");
    assert.equal(await driver.execute(() => document.getElementById("runButton").disabled), true);
    // The summary stays until the user asks for the restart.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.doesNotMatch(w.output.stderr, /Reiniciando/);
    assert.equal(await driver.execute(() => document.getElementById("summary-public-id").textContent), "LOC-UPD");

    // Clicked after the script has returned: the restart ends this driver's
    // session, which may not even get to answer.
    await driver.execute(() => void setTimeout(() => document.getElementById("restart-button").click(), 200)).catch(() => {});
    await awaitRestart(w, windowCopy);
    assert.ok(fs.readFileSync(windowCopy).equals(pristine), "the copy now holds the new build");
    assert.equal(await w.driver.execute(() => document.getElementById("status-text").textContent), "Pronto");
    assert.equal(await w.driver.execute(() => document.getElementById("update-notification").classList.contains("hidden")), true);
    assert.doesNotMatch(w.output.stderr, /runtime error|AddressSanitizer/);
  } finally {
    for (const res of held) res.destroy();
    central.server.close();
  }
});
