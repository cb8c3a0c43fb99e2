// voderi: the DCL implode codec and self-extracting archives.

/** How implode writes its stream; every field has its default. */
export interface ImplodeOptions {
  /** "fast" is a greedy parse; "normal" (the default) and "best" search every position. */
  level?: "fast" | "normal" | "best";
  /** "binary" (the default) stores literals as bytes, "ascii" in a code that favours text, "auto" whichever is smaller. */
  literals?: "binary" | "ascii" | "auto";
  /** The dictionary in bytes; 4096 by default. */
  dictionary?: 1024 | 2048 | 4096;
}

/**
 * Implodes `input` into one whole stream (its two header bytes and its end
 * code included). Options out of range throw a RangeError.
 */
export function implode(input: Uint8Array, options?: ImplodeOptions): Uint8Array;

/**
 * Explodes the stream in `input`; bytes after its end code are ignored. A
 * damaged stream throws a VoderiError, never a short result.
 */
export function explode(input: Uint8Array): Uint8Array;

/**
 * Implodes the bytes written to it into one stream, pushed through the
 * encoder a piece at a time: its memory stays bounded whatever the length.
 */
export class ImplodeStream extends TransformStream<Uint8Array, Uint8Array> {
  constructor(options?: ImplodeOptions);
}

/**
 * Explodes the stream written to it, a piece at a time. A damaged stream,
 * or one that ends before its end code, errors it with a VoderiError; bytes
 * after the end code are ignored.
 */
export class ExplodeStream extends TransformStream<Uint8Array, Uint8Array> {
  constructor();
}

/**
 * A damaged stream or archive. `code` is the library's result (1 a bad
 * dictionary byte, 2 a bad literal-mode byte, 3 fewer than 4 bytes, 4 a
 * broken stream, 8 no memory) or the archive's: 100 not an archive, 101
 * the archive breaks off (the walk, or a read of its bytes), 102 a member
 * refused for its name (a `..`, no file name, bytes the code page lacks).
 */
export class VoderiError extends Error {
  code: number;
}

export interface OpenArchiveOptions {
  /** The code page of the stored names and the label: "cp437" by default, "cp850" or any iconv name, or "raw". */
  codePage?: string;
}

/**
 * Opens a self-extracting file or a bare archive (any bytes that end with
 * the 44-byte trailer) and walks its members. Throws a VoderiError when the
 * bytes are no archive or the walk breaks off, a RangeError for a code page
 * iconv does not know. The archive reads `file` where it is: keep it as it
 * is while the archive is used.
 */
export function openArchive(file: Uint8Array, options?: OpenArchiveOptions): Archive;

export interface Archive {
  /** In the order they are stored. */
  readonly members: readonly Member[];
  /** The volume label, in UTF-8. */
  readonly label: string;
  /** The option bits the packer preset (0x02 quiet, 0x04 relative directories, 0x08 absolute, 0x20 volume label, 0x40 list). */
  readonly presetOptions: number;
  /** The member's bytes, decoded whole; a VoderiError when it is refused or damaged. */
  read(member: Member): Uint8Array;
  /**
   * The member's bytes, decoded as they are read (memory stays bounded).
   * A refused member throws a VoderiError at once, a damaged one errors the
   * stream. `onProgress` is told how many of the member's compressed bytes
   * have been read, of how many, as it goes.
   */
  stream(member: Member, options?: { onProgress?: (read: number, total: number) => void }): ReadableStream<Uint8Array>;
}

export interface Member {
  /** 1 for the first member. */
  readonly index: number;
  /**
   * The path `voderi extract` writes the member to, below its base path, in
   * UTF-8 with "/" between the parts: never with a `..` part or a leading
   * "/". Empty for a member that extract refuses (read and stream say why).
   */
  readonly name: string;
  /** The stored name's bytes, as the archive holds them. */
  readonly storedName: Uint8Array;
  readonly compressedSize: number;
  /** The stored date and time as local time, null when there is none or it is no valid time. */
  readonly modified: Date | null;
  /** From the stream's header; null when that byte is neither (a damaged stream) or the stream is too short. */
  readonly literalMode: "binary" | "ascii" | null;
  /** 1024, 2048 or 4096, from the stream's header; null likewise. */
  readonly dictionarySize: number | null;
}
