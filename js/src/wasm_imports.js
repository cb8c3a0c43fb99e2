// The functions the WebAssembly module imports from the package
// (js_imports.hpp), declared for emscripten's link, which refuses any
// symbol nobody defines. Nothing here runs: the package's index.js gives
// the real ones when it instantiates the module.
mergeInto(LibraryManager.library, {
  vjs_source_read: function () {},
  vjs_sink_take: function () {},
});
