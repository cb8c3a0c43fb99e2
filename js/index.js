// voderi: the DCL implode codec and self-extracting archives, from the C++
// library compiled to WebAssembly. The module is inside the package (in
// voderi-wasm.js, as base64) and is instantiated here, synchronously, so
// that every export works right after import, in Node and in browsers,
// with nothing fetched. Everything below talks to it through the calls of
// js/src/*_exports.cpp; their C declarations say what each does.
import wasmBase64 from "./voderi-wasm.js";

// Results of voderi.h, and the archive's own beside them
// (js/src/archive_exports.cpp).
const OK = 0;
const BAD_ARGUMENT = 6;
const NO_MEMORY = 8;
const MORE = 9;
const MEMBER_REFUSED = 102;
const UNKNOWN_CODE_PAGE = 103;

// Bytes handed to the module a piece at a time, and room for what comes
// back: the module's memory stays this small whatever the size of the data.
const ONE_SHOT_PIECE = 1 << 20;
const STREAM_PIECE = 1 << 16;
const STREAM_ROOM = 1 << 17;

/** A damaged stream or archive, or a failure of the codec; `code` says which. */
export class VoderiError extends Error {
  constructor(message, code) {
    super(message);
    this.name = "VoderiError";
    this.code = code;
  }
}

// Bytes JavaScript holds for the module's calls, by number: archives it
// reads (vjs_source_read) and arrays that take decoded bytes (vjs_sink_take).
const sources = new Map();
const sinks = new Map();
let nextHandle = 1;

let memory;  // the module's, and a view of it made again whenever it grows
let heap;
const wasm = instantiate();

function instantiate() {
  const binary = atob(wasmBase64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  const imports = {
    env: {
      vjs_source_read(source, offset, pointer, size) {
        const bytes = sources.get(source);
        if (bytes === undefined || offset + size > bytes.length) return 0;
        heap.set(bytes.subarray(offset, offset + size), pointer);
        return 1;
      },
      vjs_sink_take(sink, pointer, size) {
        sinks.get(sink).push(heap.slice(pointer, pointer + size));
        return 1;
      },
      // The memory grew: every view of it must be made again.
      emscripten_notify_memory_growth() {
        heap = new Uint8Array(memory.buffer);
      },
    },
    wasi_snapshot_preview1: {
      proc_exit(status) {
        throw new WebAssembly.RuntimeError(`voderi: the WebAssembly module stopped (${status})`);
      },
    },
  };
  // Synchronous: browsers allow it on the main thread for a module this size.
  const instance = new WebAssembly.Instance(new WebAssembly.Module(bytes), imports);
  memory = instance.exports.memory;
  heap = new Uint8Array(memory.buffer);
  instance.exports._initialize();
  return instance.exports;
}

function allocate(size) {
  const pointer = wasm.malloc(size);
  if (pointer === 0) throw new VoderiError("voderi: out of memory", NO_MEMORY);
  return pointer;
}

function cString(pointer) {
  const end = heap.indexOf(0, pointer);
  return new TextDecoder().decode(heap.subarray(pointer, end));
}

function withCString(text, use) {
  const bytes = new TextEncoder().encode(text);
  const pointer = allocate(bytes.length + 1);
  heap.set(bytes, pointer);
  heap[pointer + bytes.length] = 0;
  try {
    return use(pointer);
  } finally {
    wasm.free(pointer);
  }
}

function checkBytes(value, what) {
  if (!(value instanceof Uint8Array)) throw new TypeError(`voderi: ${what} must be a Uint8Array`);
}

function concat(chunks) {
  if (chunks.length === 1) return chunks[0];
  if (chunks.length === 0) return new Uint8Array(0);
  let size = 0;
  for (const chunk of chunks) size += chunk.length;
  const whole = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    whole.set(chunk, at);
    at += chunk.length;
  }
  return whole;
}

// The two directions' push calls, and what their failures say.
const decoding = {
  create: () => wasm.vjs_decoder_new(),
  free: (object) => wasm.vjs_decoder_free(object),
  push: (...args) => wasm.vjs_decoder_push(...args),
  consumed: (object) => wasm.vjs_decoder_consumed(object),
  produced: (object) => wasm.vjs_decoder_produced(object),
  failure: (object, result) => new VoderiError(cString(wasm.vjs_decoder_failure(object, result)), result),
};
const encoding = {
  create: () => wasm.vjs_encoder_new(),
  free: (object) => wasm.vjs_encoder_free(object),
  push: (...args) => wasm.vjs_encoder_push(...args),
  consumed: (object) => wasm.vjs_encoder_consumed(object),
  produced: (object) => wasm.vjs_encoder_produced(object),
  failure: (object, result) => new VoderiError(cString(wasm.voderi_result_text(result)), result),
};

// A codec object with its two buffers in the module's memory.
function codecObject(codec, pieceSize, roomSize) {
  const object = codec.create();
  if (object === 0) throw new VoderiError("voderi: out of memory", NO_MEMORY);
  try {
    return { codec, object, input: allocate(pieceSize), pieceSize, output: allocate(roomSize), roomSize };
  } catch (error) {
    codec.free(object);
    throw error;
  }
}

function freeCodecObject(held) {
  wasm.free(held.input);
  wasm.free(held.output);
  held.codec.free(held.object);
}

// Pushes all of `input` through the object, `last` if no input follows,
// and hands each piece of output to `emit`. True when the stream has ended
// (the encoder wrote its end code, the decoder read it: bytes after it are
// ignored, as the library's one-shot call ignores them).
function pump(held, input, last, emit) {
  const { codec, object } = held;
  let offset = 0;
  do {
    const size = Math.min(input.length - offset, held.pieceSize);
    heap.set(input.subarray(offset, offset + size), held.input);
    offset += size;
    const final = last && offset === input.length;
    let taken = 0;
    for (;;) {
      const result = codec.push(object, held.input + taken, size - taken, held.output, held.roomSize, final ? 1 : 0);
      const consumed = codec.consumed(object);
      const produced = codec.produced(object);
      taken += consumed;
      if (produced > 0) emit(heap.slice(held.output, held.output + produced));
      if (result === OK) return true;
      if (result !== MORE) throw codec.failure(object, result);
      if (taken === size && !final) break;
      // The library leaves input only while output waits for room, and with
      // all input given and room it ends the stream: no call can stall.
      if (consumed === 0 && produced === 0 && taken === size) throw codec.failure(object, BAD_ARGUMENT);
    }
  } while (offset < input.length);
  return false;
}

// The objects of the one-shot calls, made at the first call and kept: one
// work area each for every call.
let oneShotDecoder = null;
let oneShotEncoder = null;

const LEVELS = new Map([["fast", 1], ["normal", 2], ["best", 3]]);
const LITERALS = new Map([["binary", 0], ["ascii", 1], ["auto", 2]]);
const DICTIONARIES = new Set([1024, 2048, 4096]);

function implodeSettings(options) {
  if (options === undefined) options = {};
  if (options === null || typeof options !== "object") throw new TypeError("voderi: options must be an object");
  const { level = "normal", literals = "binary", dictionary = 4096 } = options;
  if (!LEVELS.has(level)) throw new RangeError(`voderi: level must be "fast", "normal" or "best", not ${String(level)}`);
  if (!LITERALS.has(literals))
    throw new RangeError(`voderi: literals must be "binary", "ascii" or "auto", not ${String(literals)}`);
  if (!DICTIONARIES.has(dictionary))
    throw new RangeError(`voderi: dictionary must be 1024, 2048 or 4096, not ${String(dictionary)}`);
  return [LITERALS.get(literals), dictionary, LEVELS.get(level)];
}

function startEncoder(held, settings) {
  const result = wasm.vjs_encoder_start(held.object, ...settings);
  if (result !== OK) throw encoding.failure(held.object, result);
}

/** Implodes `input` into one whole stream, header and end code included. */
export function implode(input, options) {
  const settings = implodeSettings(options);
  checkBytes(input, "input");
  oneShotEncoder ??= codecObject(encoding, ONE_SHOT_PIECE, ONE_SHOT_PIECE);
  startEncoder(oneShotEncoder, settings);
  const chunks = [];
  pump(oneShotEncoder, input, true, (chunk) => chunks.push(chunk));
  return concat(chunks);
}

/** Explodes the stream in `input`; bytes after its end code are ignored. */
export function explode(input) {
  checkBytes(input, "input");
  oneShotDecoder ??= codecObject(decoding, ONE_SHOT_PIECE, ONE_SHOT_PIECE);
  wasm.vjs_decoder_start(oneShotDecoder.object);
  const chunks = [];
  pump(oneShotDecoder, input, true, (chunk) => chunks.push(chunk));
  return concat(chunks);
}

// A stream's object is freed when the stream ends or fails, or, for one
// dropped half way, once the stream is collected.
const abandoned = new FinalizationRegistry((free) => free());

function codecTransformer(held) {
  let ended = false;
  let freed = false;
  const release = () => {
    if (freed) return;
    freed = true;
    abandoned.unregister(release);
    freeCodecObject(held);
  };
  return {
    release,
    transform(chunk, controller) {
      if (ended) return;
      try {
        checkBytes(chunk, "each chunk");
        ended = pump(held, chunk, false, (piece) => controller.enqueue(piece));
      } catch (error) {
        release();
        throw error;
      }
    },
    flush(controller) {
      try {
        if (!ended) pump(held, new Uint8Array(0), true, (piece) => controller.enqueue(piece));
      } finally {
        release();
      }
    },
  };
}

function startedObject(codec, start) {
  const held = codecObject(codec, STREAM_PIECE, STREAM_ROOM);
  try {
    start(held);
  } catch (error) {
    freeCodecObject(held);
    throw error;
  }
  return held;
}

/** Implodes the bytes written to it into one stream, a piece at a time. */
export class ImplodeStream extends TransformStream {
  constructor(options) {
    const settings = implodeSettings(options);
    const transformer = codecTransformer(startedObject(encoding, (held) => startEncoder(held, settings)));
    super(transformer);
    abandoned.register(this, transformer.release, transformer.release);
  }
}

/** Explodes the stream written to it; a damaged stream errors it with a VoderiError. */
export class ExplodeStream extends TransformStream {
  constructor() {
    const transformer = codecTransformer(startedObject(decoding, (held) => wasm.vjs_decoder_start(held.object)));
    super(transformer);
    abandoned.register(this, transformer.release, transformer.release);
  }
}

// Archives

// vjs_member_facts, 32-bit fields in this order.
const FACT = {
  index: 0,
  compressedSize: 1,
  year: 2,
  literalMode: 8,
  dictionarySize: 9,
  storedName: 10,
  storedNameSize: 11,
  name: 12,
  nameSize: 13,
};

function memberFacts(pointer) {
  const words = new Uint32Array(memory.buffer, pointer, 14);
  const signed = new Int32Array(memory.buffer, pointer, 14);
  const [year, month, day, hour, minute, second] = signed.subarray(FACT.year, FACT.year + 6);
  const mode = signed[FACT.literalMode];
  const storedName = heap.slice(words[FACT.storedName], words[FACT.storedName] + words[FACT.storedNameSize]);
  const name = new TextDecoder().decode(heap.subarray(words[FACT.name], words[FACT.name] + words[FACT.nameSize]));
  return Object.freeze({
    index: words[FACT.index],
    name,
    storedName,
    compressedSize: words[FACT.compressedSize],
    modified: year === 0 ? null : new Date(year, month - 1, day, hour, minute, second),
    literalMode: mode === -1 ? null : mode === 1 ? "ascii" : "binary",
    dictionarySize: words[FACT.dictionarySize] || null,
  });
}

// An archive's module object and the bytes it reads are let go together.
const closed = new FinalizationRegistry(({ pointer, source }) => {
  wasm.vjs_archive_free(pointer);
  sources.delete(source);
});

class Archive {
  #pointer;
  #positions = new Map();  // member -> its place in the walk

  constructor(pointer, source) {
    this.#pointer = pointer;
    closed.register(this, { pointer, source });
    this.label = cString(wasm.vjs_archive_label(pointer));
    this.presetOptions = wasm.vjs_archive_preset_options(pointer);
    const members = [];
    const count = wasm.vjs_archive_member_count(pointer);
    for (let position = 0; position < count; position++) {
      const member = memberFacts(wasm.vjs_archive_member(pointer, position));
      this.#positions.set(member, position);
      members.push(member);
    }
    this.members = Object.freeze(members);
    Object.freeze(this);
  }

  #position(member) {
    const position = this.#positions.get(member);
    if (position === undefined) throw new TypeError("voderi: not a member of this archive");
    return position;
  }

  read(member) {
    const position = this.#position(member);
    oneShotDecoder ??= codecObject(decoding, ONE_SHOT_PIECE, ONE_SHOT_PIECE);
    const sink = nextHandle++;
    const chunks = [];
    sinks.set(sink, chunks);
    try {
      const result = wasm.vjs_archive_read(this.#pointer, position, oneShotDecoder.object, sink);
      if (result !== OK) throw new VoderiError(cString(wasm.vjs_archive_problem(this.#pointer)), result);
    } finally {
      sinks.delete(sink);
    }
    return concat(chunks);
  }

  stream(member, options) {
    const position = this.#position(member);
    const onProgress = options?.onProgress;
    if (onProgress !== undefined && typeof onProgress !== "function")
      throw new TypeError("voderi: onProgress must be a function");
    const pulled = wasm.vjs_member_stream_open(this.#pointer, position);
    if (pulled === 0) {
      const text = cString(wasm.vjs_archive_problem(this.#pointer));
      throw text === "" ? new VoderiError("voderi: out of memory", NO_MEMORY) : new VoderiError(text, MEMBER_REFUSED);
    }
    let room;
    try {
      room = allocate(STREAM_ROOM);
    } catch (error) {
      wasm.vjs_member_stream_free(pulled);
      throw error;
    }
    let open = true;
    const release = () => {
      if (!open) return;
      open = false;
      abandoned.unregister(release);
      wasm.free(room);
      wasm.vjs_member_stream_free(pulled);
    };
    const stream = new ReadableStream({
      archive: this,  // the module's stream reads through the archive's object: it must stay
      pull(controller) {
        let result;
        try {
          result = wasm.vjs_member_stream_pull(pulled, room, STREAM_ROOM);
          const produced = wasm.vjs_member_stream_produced(pulled);
          if (produced > 0) controller.enqueue(heap.slice(room, room + produced));
          if (onProgress) onProgress(wasm.vjs_member_stream_read(pulled), member.compressedSize);
        } catch (error) {
          release();
          throw error;
        }
        if (result === MORE) return;
        const failure = result === OK ? null : new VoderiError(cString(wasm.vjs_member_stream_problem(pulled)), result);
        release();
        if (failure) controller.error(failure);
        else controller.close();
      },
      cancel: release,
    });
    abandoned.register(stream, release, release);
    return stream;
  }
}

/** Opens a self-extracting file or bare archive held in `file`. */
export function openArchive(file, options) {
  checkBytes(file, "file");
  if (options === undefined) options = {};
  if (options === null || typeof options !== "object") throw new TypeError("voderi: options must be an object");
  const { codePage = "cp437" } = options;
  if (typeof codePage !== "string") throw new TypeError("voderi: codePage must be a string");
  const source = nextHandle++;
  sources.set(source, file);
  const pointer = withCString(codePage, (name) => wasm.vjs_archive_open(source, file.length, name));
  if (pointer === 0) {
    sources.delete(source);
    throw new VoderiError("voderi: out of memory", NO_MEMORY);
  }
  const status = wasm.vjs_archive_status(pointer);
  if (status !== OK) {
    const text = cString(wasm.vjs_archive_problem(pointer));
    wasm.vjs_archive_free(pointer);
    sources.delete(source);
    if (status === UNKNOWN_CODE_PAGE) throw new RangeError(`voderi: ${text}`);
    throw new VoderiError(text, status);
  }
  return new Archive(pointer, source);
}
