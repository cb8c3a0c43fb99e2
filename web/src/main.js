// The page: takes the file chosen or dropped, hands it to a worker (made
// from the worker's code inside this page, so that it starts from file://
// too), and shows what the worker finds: the trailer's facts, a row per
// member with a link that saves it once decoded, progress, and problems.
/* global WORKER_SOURCE */

const $ = (id) => document.getElementById(id);
const chooser = $("chooser");
const input = $("file");
const codePage = $("code-page");
const problem = $("problem");
const status = $("status");
const progress = $("progress");
const rows = $("members").tBodies[0];
const zipButton = $("zip");
const zipLink = $("zip-link");

const OPTION_WORDS = [
  [0x02, "quiet"], [0x04, "relative directories"], [0x08, "absolute directories"],
  [0x20, "volume label"], [0x40, "list only"],
];

let worker = null;
let chosen = null;  // the File shown
let urls = [];      // object URLs to let go when another file is shown
let members = [];

const workerUrl = URL.createObjectURL(new Blob([WORKER_SOURCE], { type: "text/javascript" }));

function say(text) {
  status.textContent = text;
}

function alarm(text) {
  problem.textContent = text;
  problem.hidden = text === "";
}

function showProgress(value) {
  progress.hidden = value === null;
  if (value !== null) progress.value = value;
}

function keep(url) {
  urls.push(url);
  return url;
}

function presetWords(bits) {
  if (bits === 0) return "none";
  const named = OPTION_WORDS.filter(([bit]) => bits & bit).map(([, words]) => words);
  const rest = bits & ~OPTION_WORDS.reduce((all, [bit]) => all | bit, 0);
  if (rest) named.push(`unknown bits 0x${rest.toString(16).toUpperCase()}`);
  return `0x${bits.toString(16).toUpperCase().padStart(2, "0")}: ${named.join(", ")}`;
}

function modifiedText(time) {
  if (time === null) return "–";
  const when = new Date(time);
  const two = (n) => String(n).padStart(2, "0");
  return `${when.getFullYear()}-${two(when.getMonth() + 1)}-${two(when.getDate())} ` +
    `${two(when.getHours())}:${two(when.getMinutes())}:${two(when.getSeconds())}`;
}

const fileName = (name) => name.slice(name.lastIndexOf("/") + 1);

function cell(row, text, className) {
  const td = row.insertCell();
  td.textContent = text;
  if (className) td.className = className;
  return td;
}

function showArchive(name, { label, presetOptions, members: listed }) {
  members = listed;
  $("archive-name").textContent = name;
  $("label").textContent = label === "" ? "none" : label;
  $("preset-options").textContent = presetWords(presetOptions);
  $("member-count").textContent = String(listed.length);
  rows.replaceChildren();
  for (const member of listed) {
    const row = rows.insertRow();
    row.dataset.member = String(member.index);
    cell(row, String(member.index), "number");
    cell(row, member.name === "" ? member.storedName : member.name, "name");
    cell(row, member.compressedSize.toLocaleString("en"), "number");
    cell(row, modifiedText(member.modified), "when");
    cell(row, member.literalMode ?? "?");
    cell(row, member.dictionarySize === null ? "?" : String(member.dictionarySize), "number");
    cell(row, "waiting", "file");
  }
  $("archive").hidden = false;
}

function rowOf(index) {
  return rows.querySelector(`tr[data-member="${index}"]`);
}

function memberDecoded(index, blob) {
  const member = members.find((m) => m.index === index);
  const link = document.createElement("a");
  link.href = keep(URL.createObjectURL(blob));
  link.download = fileName(member.name);
  link.textContent = "Save";
  const hidden = document.createElement("span");
  hidden.className = "visually-hidden";
  hidden.textContent = ` ${member.name} (${blob.size.toLocaleString("en")} bytes)`;
  link.append(hidden);
  const saved = document.createElement("span");
  saved.className = "saved";
  saved.append(link, ` ${blob.size.toLocaleString("en")} bytes`);
  rowOf(index).cells[6].replaceChildren(saved);
}

const failures = [];

function memberFailed(index, message) {
  const row = rowOf(index);
  row.classList.add("damaged");
  row.cells[6].textContent = message.slice(message.indexOf(": ") + 2);
  failures.push(message);
  alarm(failures.length === 1 ? message : `${failures.length} members cannot be saved: ${failures.join("; ")}`);
}

function reset() {
  worker?.terminate();
  worker = null;
  for (const url of urls) URL.revokeObjectURL(url);
  urls = [];
  members = [];
  failures.length = 0;
  alarm("");
  showProgress(null);
  zipButton.disabled = true;
  zipLink.hidden = true;
  $("archive").hidden = true;
}

function onMessage(name, message) {
  switch (message.type) {
    case "failed":
      say("");
      alarm(`${name} cannot be opened: ${message.message}`);
      break;
    case "opened":
      showArchive(name, message);
      say(message.members.length === 0 ? "The archive holds no members." : "Decoding the members…");
      break;
    case "progress": {
      const member = members.find((m) => m.index === message.index);
      rowOf(message.index).cells[6].textContent = "decoding";
      const part = message.total === 0 ? 1 : message.read / message.total;
      say(`Decoding ${member.name || `member ${member.index}`}: ${Math.floor(part * 100)}%`);
      showProgress(part);
      break;
    }
    case "member":
      memberDecoded(message.index, message.blob);
      break;
    case "member-failed":
      memberFailed(message.index, message.message);
      break;
    case "done": {
      showProgress(null);
      const saved = members.length - failures.length;
      say(`${saved} of ${members.length} members decoded${saved === 0 ? "" : ": each can be saved"}.`);
      zipButton.disabled = saved === 0;
      break;
    }
    case "zip-progress":
      say(`Making the ZIP file: ${message.done} of ${message.total} members`);
      showProgress(message.done / message.total);
      break;
    case "zip": {
      showProgress(null);
      zipLink.href = keep(URL.createObjectURL(message.blob));
      zipLink.download = `${name.replace(/\.[^.]*$/, "") || "members"}.zip`;
      zipLink.textContent = `Save ${zipLink.download} again`;
      zipLink.hidden = false;
      zipButton.disabled = false;
      say(`${zipLink.download} is made (${message.blob.size.toLocaleString("en")} bytes).`);
      zipLink.click();
      break;
    }
    case "zip-failed":
      zipButton.disabled = false;
      alarm(`The ZIP file cannot be made: ${message.message}`);
      break;
  }
}

async function show(file) {
  reset();
  chosen = file;
  if (!file) return;
  say(`Reading ${file.name}…`);
  let bytes;
  try {
    bytes = await file.arrayBuffer();
  } catch (error) {
    alarm(`${file.name} cannot be read: ${error.message}`);
    return;
  }
  try {
    worker = new Worker(workerUrl);
  } catch (error) {
    alarm(`This browser does not let the page start its decoder here: ${error.message}`);
    return;
  }
  const name = file.name;
  worker.onmessage = ({ data }) => onMessage(name, data);
  worker.onerror = (event) => alarm(`The decoder stopped: ${event.message}`);
  worker.postMessage({ type: "open", file: bytes, codePage: codePage.value }, [bytes]);
}

input.addEventListener("change", () => show(input.files[0] ?? null));
codePage.addEventListener("change", () => show(chosen));
zipButton.addEventListener("click", () => {
  zipButton.disabled = true;
  worker.postMessage({ type: "zip" });
});

// Dropped files: anywhere on the chooser's box.
chooser.addEventListener("dragover", (event) => {
  event.preventDefault();
  chooser.classList.add("dragging");
});
chooser.addEventListener("dragleave", () => chooser.classList.remove("dragging"));
chooser.addEventListener("drop", (event) => {
  event.preventDefault();
  chooser.classList.remove("dragging");
  const [file] = event.dataTransfer.files;
  if (file) show(file);
});
chooser.addEventListener("submit", (event) => event.preventDefault());
