// The pieces an end-to-end run of the window needs: a virtual X display, the
// window process with its remote inspector on a loopback port, a
// WebKitWebDriver attached to it, and a plain-HTTP WebDriver client. Every
// socket here is on 127.0.0.1.
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import { setTimeout as sleep } from "node:timers/promises";

const LOOPBACK = "127.0.0.1";
const UBSAN_SUPPRESSIONS = new URL("./ubsan.supp", import.meta.url).pathname;

// Settings of every window process the tests start: nothing leaves loopback
// (port 9 refuses at once) unless a test points a setting at its own server.
export const LOOPBACK_SETTINGS = {
  STATUS_PAGE_API_URL: "http://127.0.0.1:9",
  KAVRILO_SERVER_API: "http://127.0.0.1:9",
  KAVRILO_PUBLIC_URL: "http://127.0.0.1:9",
  KAVRILO_ESTADUAL_URL: "http://127.0.0.1:9",
};

function onPath(command) {
  try {
    execFileSync("sh", ["-c", `command -v ${command}`], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

// Why the window cannot be driven on this machine, or "" when it can.
export function missingTools() {
  const missing = ["Xvfb", "WebKitWebDriver", "xdotool"].filter((c) => !onPath(c));
  return missing.length ? `ausentes: ${missing.join(", ")}` : "";
}

export async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, LOOPBACK, resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

async function until(what, probe, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`tempo esgotado esperando ${what}`);
    await sleep(25);
  }
}

function portOpen(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, LOOPBACK);
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("error", () => resolve(false));
  });
}

function exited(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve(child.exitCode);
    else child.once("exit", (code) => resolve(code));
  });
}

async function stop(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  child.kill("SIGTERM");
  const done = await Promise.race([exited(child).then(() => true), sleep(3000).then(() => false)]);
  if (!done) child.kill("SIGKILL");
}

// Xvfb on the first free display number, which it writes on a pipe. No
// window manager runs there: windows stay where and as large as their
// programs put them.
export async function startDisplay({ width = 1280, height = 800 } = {}) {
  const child = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  let text = "";
  child.stdio[3].on("data", (chunk) => (text += chunk));
  await until("o display virtual", () => text.includes("\n") || child.exitCode !== null, 10000);
  if (!text.trim()) throw new Error("Xvfb terminou sem abrir um display");
  const display = ":" + text.trim();
  // Answering clients, not only announced.
  await until("o display virtual aceitando clientes", () => {
    if (child.exitCode !== null) throw new Error(`Xvfb terminou (${child.exitCode})`);
    try {
      xtool(display, "xdotool", ["getdisplaygeometry"]);
      return true;
    } catch {
      return false;
    }
  }, 10000);
  return { display, stop: () => stop(child) };
}

// The window's X tools on the virtual display.
export function xtool(display, command, args) {
  return execFileSync(command, args, { env: { ...process.env, DISPLAY: display }, encoding: "utf8" });
}

// The mapped X windows of a process, oldest first.
export function visibleWindows(display, pid) {
  try {
    return xtool(display, "xdotool", ["search", "--onlyvisible", "--pid", String(pid)])
      .split("\n")
      .filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

// The first place and size in which a mapped window of `pid` is seen,
// watched from before it maps.
export async function firstGeometry(display, pid, timeoutMs = 20000) {
  return until("a janela visível", () => {
    const [id] = visibleWindows(display, pid);
    if (!id) return null;
    let shell;
    try {
      shell = xtool(display, "xdotool", ["getwindowgeometry", "--shell", id]);
    } catch {
      return null; // gone again, or not yet a window of its own
    }
    const value = (name) => Number(shell.match(new RegExp(`^${name}=(-?\\d+)$`, "m"))[1]);
    return { x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
  }, timeoutMs);
}

export function windowName(display, id) {
  return xtool(display, "xdotool", ["getwindowname", id]).replace(/\n$/, "");
}

export class WebDriver {
  constructor(port) {
    this.base = `http://${LOOPBACK}:${port}`;
  }

  async request(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }

  async newSession() {
    const { sessionId } = await this.request("POST", "/session", { capabilities: { alwaysMatch: {} } });
    this.session = `/session/${sessionId}`;
  }

  deleteSession() {
    return this.session ? this.request("DELETE", this.session).catch(() => {}) : undefined;
  }

  // Runs `fn` in the page; its arguments and result travel as JSON.
  execute(fn, ...args) {
    return this.request("POST", `${this.session}/execute/sync`, { script: `return (${fn})(...arguments);`, args });
  }

  // Clicks the element as a user would. After a run the page scrolls
  // smoothly (from 200 ms on); a click dispatched while its element moves
  // lands beside it and is lost, so it waits until the element has held
  // still for longer than that.
  async click(selector) {
    await this.waitFor(
      `${selector} parado`,
      (sel) =>
        new Promise((resolve) => {
          const top = () => document.querySelector(sel)?.getBoundingClientRect().top;
          const before = top();
          setTimeout(() => resolve(before !== undefined && top() === before), 300);
        }),
      15000,
      selector,
    );
    const found = await this.request("POST", `${this.session}/element`, { using: "css selector", value: selector });
    await this.request("POST", `${this.session}/element/${Object.values(found)[0]}/click`, {});
  }

  // Polls `fn` in the page until it returns something truthy.
  waitFor(what, fn, timeoutMs = 15000, ...args) {
    return until(what, () => this.execute(fn, ...args), timeoutMs);
  }
}

// One window process under the display, with a driver attached to it. Its
// standard output and error are kept for the test to read.
export async function openWindow({ binary, args = [], display, cwd, env = {} }) {
  const inspectorPort = await freePort();
  // Wall-clock milliseconds, comparable with the page's performance.timeOrigin.
  const startedAt = performance.timeOrigin + performance.now();
  const child = spawn(binary, args, {
    cwd,
    env: {
      ...process.env,
      ...LOOPBACK_SETTINGS,
      ...env,
      DISPLAY: display,
      // Under AddressSanitizer the toolkit's process-lifetime allocations
      // (fonts, GLib, the script engine) would fail every exit as leaks.
      ASAN_OPTIONS: [process.env.ASAN_OPTIONS, "detect_leaks=0"].filter(Boolean).join(":"),
      UBSAN_OPTIONS: [process.env.UBSAN_OPTIONS, `suppressions=${UBSAN_SUPPRESSIONS}`].filter(Boolean).join(":"),
      WEBKIT_INSPECTOR_SERVER: `${LOOPBACK}:${inspectorPort}`,
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const output = { stdout: "", stderr: "" };
  child.stdout.on("data", (chunk) => (output.stdout += chunk));
  child.stderr.on("data", (chunk) => (output.stderr += chunk));
  const window = { child, output, startedAt, inspectorPort, exited: exited(child), driver: null, driverProcess: null };
  // Watched from the start: where the window first appears.
  window.firstGeometry = firstGeometry(display, child.pid).catch((err) => err);
  window.close = async () => {
    await window.driver?.deleteSession();
    await stop(window.driverProcess);
    await stop(child);
  };
  try {
    await attachDriver(window);
  } catch (err) {
    await window.close();
    throw err;
  }
  return window;
}

// (Re)attaches a WebKitWebDriver to the window's inspector and opens a
// session once the page is ready: after a restart in place the process keeps
// its id and its inspector's port, but the page and the inspector are new.
export async function attachDriver(window) {
  const { child, output, inspectorPort } = window;
  await window.driver?.deleteSession();
  await stop(window.driverProcess);
  window.driver = null;
  await until("o inspetor remoto da janela", async () => {
    if (child.exitCode !== null) throw new Error(`a janela terminou: ${output.stderr}`);
    return portOpen(inspectorPort);
  }, 20000);
  const driverPort = await freePort();
  window.driverProcess = spawn(
    "WebKitWebDriver",
    [`--host=${LOOPBACK}`, `--port=${driverPort}`, `--target=${LOOPBACK}:${inspectorPort}`],
    { stdio: ["ignore", "ignore", "ignore"] },
  );
  await until("o WebKitWebDriver", () => portOpen(driverPort), 10000);
  window.driver = new WebDriver(driverPort);
  await window.driver.newSession();
  await window.driver.waitFor("a página pronta", () => document.readyState === "complete" && !!window.kavrilo);
}

// A directory of its own for one window: the process runs in work/, so
// stub mode reads report files from the directory above it.
export function scratchDirectory(prefix) {
  const root = fs.mkdtempSync(`${process.env.TMPDIR || "/tmp"}/${prefix}-`);
  fs.mkdirSync(`${root}/work`);
  return root;
}

export { sleep, until };
