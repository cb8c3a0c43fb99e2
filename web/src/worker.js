// The page's worker: opens the archive it is handed with the voderi package,
// tells the page its facts, then decodes every member in turn into a Blob,
// telling its progress; on request it makes a ZIP file of them with fflate.
// One worker serves one file: the page ends it to open another.
import { Zip, ZipDeflate } from "fflate";
import { openArchive } from "voderi";

// Progress goes out at most this often, in compressed bytes read.
const PROGRESS_STEP = 1 << 18;

const decoded = new Map();  // index -> { name, modified, blob }

function shownStoredName(bytes) {
  let text = "";
  for (const byte of bytes)
    text += byte >= 0x20 && byte < 0x7F ? String.fromCharCode(byte) : `\\x${byte.toString(16).padStart(2, "0")}`;
  return text;
}

function facts(member) {
  return {
    index: member.index,
    name: member.name,
    storedName: shownStoredName(member.storedName),
    compressedSize: member.compressedSize,
    modified: member.modified?.getTime() ?? null,
    literalMode: member.literalMode,
    dictionarySize: member.dictionarySize,
  };
}

async function decodeMember(archive, member) {
  let told = 0;
  const onProgress = (read, total) => {
    if (read - told < PROGRESS_STEP && read < total) return;
    told = read;
    postMessage({ type: "progress", index: member.index, read, total });
  };
  const chunks = [];
  const reader = archive.stream(member, { onProgress }).getReader();
  for (let read = await reader.read(); !read.done; read = await reader.read()) chunks.push(read.value);
  return new Blob(chunks, { type: "application/octet-stream" });
}

async function open({ file, codePage }) {
  let archive;
  try {
    archive = openArchive(new Uint8Array(file), { codePage });
  } catch (error) {
    postMessage({ type: "failed", message: error.message });
    return;
  }
  postMessage({
    type: "opened",
    label: archive.label,
    presetOptions: archive.presetOptions,
    members: archive.members.map(facts),
  });
  for (const member of archive.members) {
    try {
      const blob = await decodeMember(archive, member);
      decoded.set(member.index, { name: member.name, modified: member.modified, blob });
      postMessage({ type: "member", index: member.index, blob });
    } catch (error) {
      postMessage({ type: "member-failed", index: member.index, message: error.message });
    }
  }
  postMessage({ type: "done" });
}

// ZIP stamps run from 1980 to 2107, but the writer takes no year past 2099.
function zipTime(modified) {
  return modified && modified.getFullYear() <= 2099 ? modified : undefined;
}

async function makeZip() {
  const parts = [];
  let failure = null;
  const zip = new Zip((error, data) => {
    if (error) failure = error;
    else parts.push(data);
  });
  let done = 0;
  for (const { name, modified, blob } of decoded.values()) {
    const entry = new ZipDeflate(name, { level: 6 });
    entry.mtime = zipTime(modified);  // the stamp is the entry's own field, not the deflate options'
    zip.add(entry);
    const reader = blob.stream().getReader();
    for (let read = await reader.read(); !read.done; read = await reader.read()) entry.push(read.value);
    entry.push(new Uint8Array(0), true);
    postMessage({ type: "zip-progress", done: ++done, total: decoded.size });
  }
  zip.end();
  if (failure) throw failure;
  return new Blob(parts, { type: "application/zip" });
}

self.onmessage = async ({ data }) => {
  if (data.type === "open") await open(data);
  if (data.type === "zip") {
    try {
      postMessage({ type: "zip", blob: await makeZip() });
    } catch (error) {
      postMessage({ type: "zip-failed", message: error.message });
    }
  }
};
