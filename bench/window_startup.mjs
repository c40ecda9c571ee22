// The window's start-up time and memory, several runs in a row under a
// virtual display; times run from just before the process is spawned:
//   - visible window: until the X server maps the window (an xev on the root
//     window reports it as it happens); the window draws its native picture
//     of the page on its next frame;
//   - interactive page: until the page's load event has ended (its script
//     has run and every resource has loaded), which is when the window
//     takes the native picture away;
//   - first paint: until the page's first contentful paint
//     (performance.timeOrigin plus the paint entry's start time; both are
//     wall-clock milliseconds);
//   - resident memory after one stub run with the detailed report opened:
//     VmRSS and VmHWM of the window process and, separately, of each WebKit
//     helper process it started, and the private (anonymous) part of the
//     window's, since its RSS also counts library pages the helpers share.
// The window runs with --automation and its remote inspector on loopback,
// which is how the figures are read; a plain start does slightly less.
//
// Usage: node bench/window_startup.mjs [path/to/kavrilo] [runs]
//        (default build/default/src/main/kavrilo, 5 runs)
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { spawn, spawnSync } from "node:child_process";
import { missingTools, openWindow, scratchDirectory, sleep, startDisplay } from "../tests/window/harness.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const binary = path.resolve(process.argv[2] || path.join(root, "build/default/src/main/kavrilo"));
const runs = Number(process.argv[3] || 5);
const fixture = path.join(root, "tests/testdata/full_run.json");

function status(pid) {
  const text = fs.readFileSync(`/proc/${pid}/status`, "utf8");
  const kb = (key) => Number(text.match(new RegExp(`^${key}:\\s+(\\d+) kB`, "m"))?.[1] ?? NaN);
  return { name: text.match(/^Name:\s+(.*)$/m)[1], rss: kb("VmRSS") / 1024, hwm: kb("VmHWM") / 1024, anon: kb("RssAnon") / 1024 };
}

function children(pid) {
  const out = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch {
      // the process ended meanwhile
    }
  }
  return out;
}

const summary = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return `median ${median.toFixed(1)}  min ${sorted[0].toFixed(1)}  max ${sorted.at(-1).toFixed(1)}`;
};

// Resolves with the wall-clock time of the first top-level window mapped on
// the display; nothing else maps windows there during a run.
async function watchMaps(display) {
  const xev = spawn("xev", ["-root", "-event", "substructure"], { env: { ...process.env, DISPLAY: display }, stdio: ["ignore", "pipe", "ignore"] });
  const mapped = new Promise((resolve) => {
    let text = "";
    xev.stdout.on("data", (chunk) => {
      text += chunk;
      if (/^MapNotify event/m.test(text)) resolve(performance.timeOrigin + performance.now());
    });
  });
  // xev prints nothing until an event arrives: give it a moment to select
  // its events before the window starts.
  await sleep(200);
  return { mapped, stop: () => xev.kill() };
}

async function measureOnce(display) {
  const dir = scratchDirectory("kavrilo-bench");
  fs.copyFileSync(fixture, path.join(dir, "report-bench.json"));
  const maps = await watchMaps(display);
  const w = await openWindow({ binary, args: ["--automation"], display, cwd: path.join(dir, "work"), env: { KAVRILO_STUB_MODE: "true" } }).catch((err) => {
    maps.stop();
    throw err;
  });
  try {
    const { driver } = w;
    const visible = (await maps.mapped) - w.startedAt;
    maps.stop();
    const paint = await driver.waitFor("a primeira pintura", () => {
      const entry = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
      const load = performance.getEntriesByType("navigation")[0];
      return entry && load?.loadEventEnd > 0 && { origin: performance.timeOrigin, at: entry.startTime, loaded: load.loadEventEnd };
    });
    const firstPaint = paint.origin + paint.at - w.startedAt;
    const interactive = paint.origin + paint.loaded - w.startedAt;
    const navigation = paint.origin - w.startedAt;

    await driver.click("#runButton");
    await driver.waitFor("o resumo", () => document.getElementById("status-text").textContent === "Pronto" && !document.getElementById("report-summary").classList.contains("hidden"));
    await driver.click("#show-details-btn");
    await driver.waitFor("o relatório detalhado", () => document.getElementById("resultBox").textContent !== "");
    await sleep(500);
    const window = status(w.child.pid);
    const helpers = children(w.child.pid).map(status);
    return { visible, interactive, firstPaint, navigation, window, helpers };
  } finally {
    await w.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const unavailable = missingTools() || (spawnSync("sh", ["-c", "command -v xev"]).status ? "ausente: xev" : "");
if (unavailable) {
  console.error(`window_startup: ${unavailable}`);
  process.exit(1);
}
const { display, stop } = await startDisplay();
const results = [];
try {
  for (let i = 0; i < runs; i++) {
    const r = await measureOnce(display);
    results.push(r);
    const helpers = r.helpers.map((h) => `${h.name} ${h.rss.toFixed(1)}/${h.hwm.toFixed(1)}`).join(", ");
    console.log(
      `run ${i + 1}: visible window ${r.visible.toFixed(1)} ms, interactive page ${r.interactive.toFixed(1)} ms, ` +
        `first paint ${r.firstPaint.toFixed(1)} ms (navigation at ${r.navigation.toFixed(1)} ms); ` +
        `window RSS/HWM ${r.window.rss.toFixed(1)}/${r.window.hwm.toFixed(1)} MB; ${helpers}`,
    );
  }
} finally {
  await stop();
}
console.log(`\n${binary}, ${runs} runs`);
console.log(`start to visible window (ms):     ${summary(results.map((r) => r.visible))}`);
console.log(`start to interactive page (ms):   ${summary(results.map((r) => r.interactive))}`);
console.log(`start to first paint (ms):        ${summary(results.map((r) => r.firstPaint))}`);
console.log(`window process VmRSS (MB):        ${summary(results.map((r) => r.window.rss))}`);
console.log(`window process VmHWM (MB):        ${summary(results.map((r) => r.window.hwm))}`);
console.log(`window process RssAnon (MB):      ${summary(results.map((r) => r.window.anon))}`);
for (const name of [...new Set(results.flatMap((r) => r.helpers.map((h) => h.name)))]) {
  const of = results.map((r) => r.helpers.find((h) => h.name === name)).filter(Boolean);
  console.log(`${(name + " VmRSS (MB):").padEnd(33)} ${summary(of.map((h) => h.rss))}`);
  console.log(`${(name + " VmHWM (MB):").padEnd(33)} ${summary(of.map((h) => h.hwm))}`);
}
const total = results.map((r) => r.window.rss + r.helpers.reduce((sum, h) => sum + h.rss, 0));
// A sum of RSS counts the library pages the processes share more than once.
console.log(`sum of the VmRSS above (MB):      ${summary(total)}`);
