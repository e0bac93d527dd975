// The page of sheetnest serve: parts from dropped files, a job's options, its progress and
// layout as it runs, its results and the list of jobs. Talks only to this server's API.
"use strict";

const token = new URLSearchParams(location.search).get("token");
const files = new Map();      // name -> File, the files of the next job
let listing = null;           // the server's listing of those files
let current = null;           // id of the job shown
let shownLayouts = -1;        // the progress's layout count last drawn
let shownState = null;

const $ = (id) => document.getElementById(id);

function api(path, options = {}) {
  options.headers = Object.assign({}, options.headers || {});
  if (token) options.headers["Authorization"] = "Bearer " + token;
  return fetch(path, options).then(async (response) => {
    const text = await response.text();
    let body = null;
    try { body = text ? JSON.parse(text) : null; } catch (e) { body = { error: text }; }
    if (!response.ok) throw new Error((body && body.error) || response.statusText);
    return body;
  });
}

function withToken(path) {
  return token ? path + (path.includes("?") ? "&" : "?") + "token=" + encodeURIComponent(token) : path;
}

function svgElement(name, attributes, text) {
  const e = document.createElementNS("http://www.w3.org/2000/svg", name);
  for (const [k, v] of Object.entries(attributes || {})) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  return e;
}

function fmt(value, digits) {
  return value === null || value === undefined || Number.isNaN(value) ? "-" : Number(value).toFixed(digits);
}

function clock(seconds) {
  if (seconds === null || seconds === undefined) return "-";
  const s = Math.max(0, Math.floor(seconds));
  return Math.floor(s / 60) + ":" + String(s % 60).padStart(2, "0");
}

// ---- parts ----

function loopPath(loop, map) {
  return loop.map((p, i) => (i ? "L" : "M") + map(p).map((v) => v.toFixed(2)).join(" ")).join(" ") + " Z";
}

function preview(part) {
  const xs = part.outline.map((p) => p[0]), ys = part.outline.map((p) => p[1]);
  const x0 = Math.min(...xs), x1 = Math.max(...xs), y0 = Math.min(...ys), y1 = Math.max(...ys);
  const scale = Math.min(56 / Math.max(x1 - x0, 1e-9), 32 / Math.max(y1 - y0, 1e-9));
  const map = (p) => [2 + (p[0] - x0) * scale, 34 - (p[1] - y0) * scale];
  const svg = svgElement("svg", { class: "preview", viewBox: "0 0 60 36" });
  svg.appendChild(svgElement("path", { d: [part.outline, ...part.holes].map((l) => loopPath(l, map)).join(" ") }));
  return svg;
}

function baseName(path) {
  return path.split("/").pop();
}

function renderParts() {
  const body = $("parts-table").querySelector("tbody");
  body.innerHTML = "";
  $("parts-note").textContent = files.size ? "" : "No drawings yet.";
  if (!listing) return;
  if (listing.error) {
    const row = body.insertRow();
    const cell = row.insertCell();
    cell.colSpan = 6;
    cell.className = "drawing-error";
    cell.textContent = listing.error;
  }
  const countable = [...files.keys()].every((name) => name.toLowerCase().endsWith(".dxf"));
  for (const drawing of listing.drawings) {
    const name = baseName(drawing.file);
    const head = body.insertRow();
    head.className = "drawing";
    head.dataset.file = name;
    head.insertCell().textContent = name;
    const info = head.insertCell();
    info.colSpan = 2;
    info.className = "muted";
    info.textContent = drawing.error ? "" : drawing.parts.length + (drawing.parts.length === 1 ? " part" : " parts");
    const countCell = head.insertCell();
    const count = document.createElement("input");
    count.type = "number"; count.min = "0"; count.step = "1"; count.className = "count";
    count.value = drawing.count; count.dataset.file = name; count.disabled = !countable;
    countCell.appendChild(count);
    head.insertCell().textContent = $("rotations").value;
    const removeCell = head.insertCell();
    if (files.has(name)) {
      const remove = document.createElement("button");
      remove.className = "remove"; remove.textContent = "\u00d7"; remove.title = "remove " + name;
      remove.onclick = () => { files.delete(name); readParts(); };
      removeCell.appendChild(remove);
    }
    if (drawing.error) {
      const row = body.insertRow();
      row.className = "error-row";
      const cell = row.insertCell();
      cell.colSpan = 6;
      cell.className = "drawing-error";
      cell.textContent = drawing.error;
      continue;
    }
    for (const part of drawing.parts) {
      const row = body.insertRow();
      row.className = "part-row";
      row.insertCell().textContent = "\u2003" + part.name;
      row.insertCell().appendChild(preview(part));
      const area = row.insertCell();
      area.className = "num";
      area.textContent = fmt(part.area, 1);
      row.insertCell();
      row.insertCell();
      row.insertCell();
    }
  }
}

function readParts() {
  listing = null;
  renderParts();
  if (!files.size) return;
  const form = new FormData();
  for (const file of files.values()) form.append("files", file, file.name);
  const units = $("units").value;
  form.append("options", JSON.stringify(units ? { units } : {}));
  api("/api/parts", { method: "POST", body: form })
    .then((body) => {
      listing = body;
      // A part list or part file brings its sheet: the fields start from it.
      const drawingsOnly = [...files.keys()].every((name) => name.toLowerCase().endsWith(".dxf"));
      if (!drawingsOnly && body.sheet) {
        $("sheet-length").value = body.sheet.length;
        $("sheet-width").value = body.sheet.width;
      }
      renderParts();
    })
    .catch((error) => { listing = { drawings: [], error: error.message }; renderParts(); });
}

function addFiles(list) {
  for (const file of list) files.set(file.name, file);
  readParts();
}

// ---- a job ----

function options() {
  const o = {};
  o.sheet = { length: Number($("sheet-length").value), width: Number($("sheet-width").value) };
  const sheets = $("sheet-count").value.trim();
  if (sheets === "auto") o.sheets = "auto";
  else if (sheets && sheets !== "1") o.sheets = Number(sheets);
  const stock = $("stock").value.trim();
  if (stock) o.stock = stock.split("\n").filter((l) => l.trim()).map((l) => l.trim().split(/[\s,]+/).map(Number));
  if ($("units").value) o.units = $("units").value;
  o.spacing = Number($("spacing").value || 0);
  o.margin = Number($("margin").value || 0);
  // Curves as polygons within this distance, outlines from outside; empty: the program's chords.
  const arcTolerance = $("arc-tolerance").value.trim();
  if (arcTolerance) o.arc_tolerance = Number(arcTolerance);
  o.rotations = Number($("rotations").value || 1);
  o.search = $("search").value;
  if (o.search === "strip") {
    o.time = Number($("time").value || 30);
    // Processes that work together on one chain, and their groups (the defaults left out: an
    // empty team is the program's choice by the process count).
    const teamText = $("team").value.trim();
    const team = teamText === "" ? 0 : Number(teamText);
    const groups = Number($("team-groups").value || 0);
    if (team >= 1) o.team = team;
    if (team !== 1 && groups > 0) o.team_groups = groups;
  } else {
    o.iterations = Number($("iterations").value || 50);
  }
  const counts = [...document.querySelectorAll("input.count:not(:disabled)")];
  if (counts.length) o.parts = counts.map((c) => ({ file: c.dataset.file, count: Number(c.value) }));
  return o;
}

function start() {
  $("request-error").textContent = "";
  if (!files.size) { $("request-error").textContent = "Drop drawings first."; return; }
  const form = new FormData();
  for (const file of files.values()) form.append("files", file, file.name);
  form.append("options", JSON.stringify(options()));
  $("start").disabled = true;
  api("/api/jobs", { method: "POST", body: form })
    .then((body) => { show(body.id); refreshJobs(); })
    .catch((error) => { $("request-error").textContent = error.message; })
    .finally(() => { $("start").disabled = false; });
}

function stop() {
  if (current) api("/api/jobs/" + current + "/stop", { method: "POST" }).then(poll).catch(() => {});
}

function show(id) {
  current = id;
  shownLayouts = -1;
  shownState = null;
  $("layout").innerHTML = "";
  $("downloads").innerHTML = "";
  $("messages").innerHTML = "";
  $("job-title").textContent = id;
  poll();
}

function drawLayout(result) {
  const box = $("layout");
  box.innerHTML = "";
  if (!result || !result.sheets) return;
  const gap = 0.06 * Math.max(...result.sheets.map((s) => s.width), 1);
  const length = Math.max(...result.sheets.map((s) => s.sheet_length), 1);
  let height = 0;
  for (const s of result.sheets) height += s.width + gap;
  const svg = svgElement("svg", { viewBox: `${-gap} ${-gap} ${length + 2 * gap} ${height + gap}` });
  const stroke = length / 800;
  let top = 0;
  const types = new Map();
  for (const sheet of result.sheets) {
    const map = (p) => [p[0], top + sheet.width - p[1]];
    svg.appendChild(svgElement("rect", { class: "sheet", x: 0, y: top, width: sheet.sheet_length, height: sheet.width, "stroke-width": stroke * 1.5 }));
    for (const part of sheet.parts) {
      if (!types.has(part.type)) types.set(part.type, types.size);
      const hue = (types.get(part.type) * 137.5) % 360;
      const d = [part.outline, ...part.holes].map((l) => loopPath(l, map)).join(" ");
      const path = svgElement("path", { class: "part", d, fill: `hsl(${hue} 55% 72%)`, "stroke-width": stroke });
      path.appendChild(svgElement("title", {}, part.name));
      svg.appendChild(path);
      const xs = part.outline.map((p) => p[0]), ys = part.outline.map((p) => p[1]);
      const w = Math.max(...xs) - Math.min(...xs), h = Math.max(...ys) - Math.min(...ys);
      const size = Math.min(h * 0.35, (w / Math.max(part.name.length, 1)) * 1.4);
      if (size > length / 400) {
        const [cx, cy] = map([(Math.max(...xs) + Math.min(...xs)) / 2, (Math.max(...ys) + Math.min(...ys)) / 2]);
        svg.appendChild(svgElement("text", { x: cx, y: cy, "font-size": size }, part.name));
      }
    }
    svg.appendChild(svgElement("line", { class: "used", x1: sheet.length, x2: sheet.length, y1: top, y2: top + sheet.width, "stroke-width": stroke * 1.5 }));
    top += sheet.width + gap;
  }
  box.appendChild(svg);
  if (result.unplaced && result.unplaced.length) {
    const p = document.createElement("p");
    p.className = "error";
    p.textContent = result.unplaced.length + " parts left off: " + result.unplaced.map((u) => u.name).join(", ");
    box.appendChild(p);
  }
}

function setFigures(job) {
  const p = job.progress || {};
  const state = $("state");
  state.textContent = job.state;
  state.className = "state-" + job.state;
  const finished = job.state !== "running" && job.state !== "queued";
  $("elapsed").textContent = clock(p.elapsed);
  $("remaining").textContent = finished ? "-" : clock(p.remaining);
  const r = job.result;
  $("length").textContent = fmt(r ? r.length : p.length, 2);
  $("efficiency").textContent = (r || p.efficiency !== undefined) ? fmt(100 * (r ? r.efficiency : p.efficiency), 2) + " %" : "-";
  $("sheets").textContent = r ? r.sheets.filter((s) => s.parts.length).length : (p.sheets || "-");
  $("stop").disabled = finished;
}

function setDownloads(job) {
  const box = $("downloads");
  box.innerHTML = "";
  const names = { "layout.dxf": "DXF (lines)", "layout-polylines.dxf": "DXF (polylines)", "result.json": "JSON", "layout.svg": "SVG" };
  if (job.state !== "done") return;
  for (const name of job.downloads || []) {
    if (!names[name]) continue;
    const a = document.createElement("a");
    a.href = withToken("/api/jobs/" + job.id + "/files/" + name + "?download=1");
    a.textContent = names[name];
    a.dataset.file = name;
    a.setAttribute("download", name);
    box.appendChild(a);
  }
}

function poll() {
  if (!current) return Promise.resolve();
  const id = current;
  return api("/api/jobs/" + id).then((job) => {
    if (id !== current) return;
    setFigures(job);
    const messages = $("messages");
    messages.innerHTML = "";
    for (const m of job.messages || []) {
      const li = document.createElement("li");
      li.textContent = m;
      messages.appendChild(li);
    }
    if (job.state === "done" && shownState !== "done") {
      drawLayout(job.result);
      setDownloads(job);
      refreshJobs();
    } else if (job.state !== "done") {
      const layouts = job.progress ? job.progress.layouts : 0;
      if (layouts > 0 && layouts !== shownLayouts) {
        shownLayouts = layouts;
        api("/api/jobs/" + id + "/files/snapshot.json").then((r) => { if (id === current && shownState !== "done") drawLayout(r); }).catch(() => {});
      }
      if (shownState !== job.state && shownState) refreshJobs();
    }
    shownState = job.state;
  }).catch((error) => { $("connection").textContent = error.message; });
}

function refreshJobs() {
  return api("/api/jobs").then((body) => {
    $("connection").textContent = "";
    const tbody = $("jobs").querySelector("tbody");
    tbody.innerHTML = "";
    for (const job of body.jobs.slice().reverse()) {
      const row = tbody.insertRow();
      row.dataset.id = job.id;
      row.dataset.state = job.state;
      if (job.id === current) row.className = "current";
      row.insertCell().textContent = job.id;
      const state = row.insertCell();
      state.textContent = job.state;
      state.className = "state-" + job.state;
      row.insertCell().textContent = job.files.join(", ");
      const e = row.insertCell();
      e.className = "num";
      e.textContent = job.efficiency !== undefined && job.efficiency !== null ? fmt(100 * job.efficiency, 2) + " %" : "";
      const s = row.insertCell();
      s.className = "num";
      s.textContent = job.sheets !== undefined ? job.sheets : "";
      row.onclick = () => { show(job.id); refreshJobs(); };
    }
  }).catch((error) => { $("connection").textContent = error.message; });
}

// ---- wiring ----

const drop = $("drop");
drop.addEventListener("dragover", (e) => { e.preventDefault(); drop.classList.add("over"); });
drop.addEventListener("dragleave", () => drop.classList.remove("over"));
drop.addEventListener("drop", (e) => { e.preventDefault(); drop.classList.remove("over"); addFiles(e.dataTransfer.files); });
$("files").addEventListener("change", (e) => { addFiles(e.target.files); e.target.value = ""; });
$("units").addEventListener("change", readParts);
$("rotations").addEventListener("change", renderParts);
// Each search shows the budget it takes.
function showBudget() {
  const strip = $("search").value === "strip";
  $("time").parentElement.style.display = strip ? "" : "none";
  $("iterations").parentElement.style.display = strip ? "none" : "";
  $("team").parentElement.style.display = strip ? "" : "none";
  $("team-groups").parentElement.style.display = strip ? "" : "none";
}
$("search").addEventListener("change", showBudget);
showBudget();
$("start").addEventListener("click", start);
$("stop").addEventListener("click", stop);
setInterval(poll, 500);
setInterval(refreshJobs, 3000);
refreshJobs();
